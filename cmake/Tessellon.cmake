# Helpers shared by every subsystem's CMakeLists.

# tessellon_library(NAME <target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose headers are included as "<subsystem>/<header>.h" from src/.
function(tessellon_library)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    target_compile_options(${ARG_NAME} PRIVATE -Wall -Wextra)
endfunction()

# tessellon_test(NAME tst_x SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# A QtTest executable registered with CTest; GUI tests run on the offscreen platform.
function(tessellon_test)
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test ${ARG_LIBS})
    # Shared test helpers ("testfiles.h").
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/auto)
    target_compile_definitions(${ARG_NAME} PRIVATE
        TESSELLON_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        TESSELLON_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        TESSELLON_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen"
            "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/${ARG_NAME}")
    if(TESSELLON_TSAN)
        # Processes the tests start (tessellon, tessellon-cli, php) inherit these options.
        set(supp ${PROJECT_SOURCE_DIR}/tests/auto/tsan.supp)
        list(APPEND env "TSAN_OPTIONS=die_after_fork=0:suppressions=${supp}")
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES
        ENVIRONMENT "${env}"
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}")
endfunction()
