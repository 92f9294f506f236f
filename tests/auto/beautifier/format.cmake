tessellon_test(NAME tst_codeformat SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codeformat.cpp
    LIBS tessellon_beautifier)
