# Web lexer and token cursor.
foreach(name tst_weblexer tst_weblexer_php tst_webtokenizer)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
        tessellon_test(NAME ${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
            LIBS tessellon_insight)
    endif()
endforeach()
