# Declaration look-ups, jump history and code navigator over a small fixture project.
tessellon_test(NAME tst_navigation SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_navigation.cpp
    LIBS tessellon_insight)
target_compile_definitions(tst_navigation PRIVATE
    TESSELLON_NAVIGATION_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/navigation")
# The "declaration" command line is checked beside the engine.
add_dependencies(tst_navigation tessellon-cli)
# The code explorer's model under a real tree view (offscreen).
tessellon_test(NAME tst_codeexplorer SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codeexplorer.cpp
    LIBS tessellon_insight_ui)
