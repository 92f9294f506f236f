tessellon_test(NAME tst_formatrealcode SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_formatrealcode.cpp
    LIBS tessellon_beautifier TIMEOUT 600)
