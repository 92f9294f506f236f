# Completion providers and parameter hints over a small fixture project.
tessellon_test(NAME tst_codeinsight SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codeinsight.cpp
    LIBS tessellon_insight)
target_compile_definitions(tst_codeinsight PRIVATE
    TESSELLON_COMPLETION_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/completion")
# The completion window and parameter hint on a real editor (offscreen).
tessellon_test(NAME tst_completionwindow
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_completionwindow.cpp
    LIBS tessellon_insight_ui)
# The command line over the same engine (runs the real tessellon-cli).
tessellon_test(NAME tst_completecli SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_completecli.cpp
    LIBS Qt6::Core)
add_dependencies(tst_completecli tessellon-cli)
target_compile_definitions(tst_completecli PRIVATE
    TESSELLON_COMPLETION_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/completion")
