# The interpreter command lines, run with the real interpreter. Only that source is compiled
# in, so these tests do not depend on the rest of code insight.
tessellon_test(NAME tst_phpinterpreter
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_phpinterpreter.cpp
            ${PROJECT_SOURCE_DIR}/src/insight/phpinterpreter.cpp
    LIBS Qt6::Core)
target_include_directories(tst_phpinterpreter PRIVATE ${PROJECT_SOURCE_DIR}/src)
