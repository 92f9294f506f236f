# Settings registry, settings file, program detection and the Options / first-run dialogs.
# The settings sources are compiled into a small library of their own here, so these tests
# only depend on the files they exercise.
file(GLOB TST_SETTINGS_LOGIC CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/app/settings*.cpp
     ${PROJECT_SOURCE_DIR}/src/app/programdetect*.cpp
     ${PROJECT_SOURCE_DIR}/src/app/autocorrect*.cpp
     ${PROJECT_SOURCE_DIR}/src/app/layouts*.cpp)
tessellon_library(NAME tst_settings_logic
    SOURCES ${TST_SETTINGS_LOGIC} ${PROJECT_SOURCE_DIR}/src/app/log.cpp
    PUBLIC_LIBS tessellon_common Qt6::Core Qt6::Xml)
tessellon_test(NAME tst_settings SOURCES tst_settings.cpp LIBS tst_settings_logic)
tessellon_test(NAME tst_settings_detect SOURCES tst_settings_detect.cpp LIBS tst_settings_logic)
tessellon_test(NAME tst_settings_lists SOURCES tst_settings_lists.cpp LIBS tst_settings_logic)

# The dialogs, compiled on their own for the same reason.
tessellon_library(NAME tst_settings_ui
    SOURCES ${PROJECT_SOURCE_DIR}/src/app/ui/dlgoptions.cpp
            ${PROJECT_SOURCE_DIR}/src/app/encoding.cpp
            ${PROJECT_SOURCE_DIR}/src/app/ui/dlgoptions.h
            ${PROJECT_SOURCE_DIR}/src/app/ui/dlgwelcome.cpp
            ${PROJECT_SOURCE_DIR}/src/app/ui/dlgwelcome.h
    PUBLIC_LIBS tst_settings_logic Qt6::Widgets)
tessellon_test(NAME tst_options SOURCES tst_options.cpp LIBS tst_settings_ui)
tessellon_test(NAME tst_welcome SOURCES tst_welcome.cpp LIBS tst_settings_ui)

# Settings applied to the real editor documents and the main window's start and stop.
if(EXISTS ${PROJECT_SOURCE_DIR}/src/app/ui/documentworkspace.h)
    tessellon_test(NAME tst_settings_documents SOURCES tst_settings_documents.cpp
                   LIBS tessellon_app_ui)
endif()
tessellon_test(NAME tst_settings_mainform SOURCES tst_settings_mainform.cpp
               LIBS tessellon_app_ui)
add_dependencies(tst_settings_mainform share_data)
