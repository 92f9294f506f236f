# Settings registry, settings file, program detection and the Options / first-run dialogs.
tessellon_test(NAME tst_settings SOURCES tst_settings.cpp LIBS tessellon_app)
tessellon_test(NAME tst_settings_detect SOURCES tst_settings_detect.cpp LIBS tessellon_app)
tessellon_test(NAME tst_settings_lists SOURCES tst_settings_lists.cpp LIBS tessellon_app)
tessellon_test(NAME tst_options SOURCES tst_options.cpp LIBS tessellon_app_ui)
tessellon_test(NAME tst_welcome SOURCES tst_welcome.cpp LIBS tessellon_app_ui)

# Settings applied to the real editor documents and the main window's start and stop.
tessellon_test(NAME tst_settings_documents SOURCES tst_settings_documents.cpp
               LIBS tessellon_app_ui)
tessellon_test(NAME tst_settings_mainform SOURCES tst_settings_mainform.cpp
               LIBS tessellon_app_ui)
add_dependencies(tst_settings_mainform share_data)
