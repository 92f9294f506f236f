# Language data: PHP identifier table and catalogue, HTML and CSS tables.
tessellon_test(NAME tst_langdata SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_langdata.cpp
    LIBS tessellon_insight)
