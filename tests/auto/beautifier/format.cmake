tessellon_test(NAME tst_codeformat SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codeformat.cpp
    LIBS tessellon_beautifier)
# Runs the real command line, so it needs tessellon-cli built.
tessellon_test(NAME tst_formatcli SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_formatcli.cpp
    LIBS Qt6::Core)
add_dependencies(tst_formatcli tessellon-cli)
