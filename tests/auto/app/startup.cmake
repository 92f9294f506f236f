# Start-up, single instance, start and stop sequences. The logic is compiled into a small
# library of its own here, so the unit tests only depend on the files they exercise; the
# process tests start the real tessellon binary.
tessellon_library(NAME tst_startup_logic
    SOURCES
        ${PROJECT_SOURCE_DIR}/src/app/commandline.cpp
        ${PROJECT_SOURCE_DIR}/src/app/handover.cpp
        ${PROJECT_SOURCE_DIR}/src/app/signalwatcher.cpp
        ${PROJECT_SOURCE_DIR}/src/app/singleinstance.cpp
        ${PROJECT_SOURCE_DIR}/src/app/startsequence.cpp
        ${PROJECT_SOURCE_DIR}/src/app/startup.cpp
        ${PROJECT_SOURCE_DIR}/src/app/startupfiles.cpp
        ${PROJECT_SOURCE_DIR}/src/app/templist.cpp
        ${PROJECT_SOURCE_DIR}/src/app/log.cpp
    PUBLIC_LIBS tessellon_common Qt6::Core Qt6::Network)
tessellon_test(NAME tst_startup SOURCES tst_startup.cpp LIBS tst_startup_logic)
tessellon_test(NAME tst_singleinstance SOURCES tst_singleinstance.cpp LIBS tessellon_common
               TIMEOUT 120)
add_dependencies(tst_singleinstance tessellon)
if(TESSELLON_TSAN)
    # The started process inherits these options.
    set_property(TEST tst_singleinstance APPEND PROPERTY ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/qt-tsan.supp")
endif()
