# The live syntax check with the real interpreter, and `tessellon-cli lint`.
tessellon_test(NAME tst_syntaxcheck
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_syntaxcheck.cpp
    LIBS tessellon_insight)
add_dependencies(tst_syntaxcheck tessellon-cli)
