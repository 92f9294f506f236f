# Code model, PHP parser and code manager.
tessellon_test(NAME tst_codecontainer SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codecontainer.cpp
    LIBS tessellon_insight)
tessellon_test(NAME tst_codeparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codeparser.cpp
    LIBS tessellon_insight)
tessellon_test(NAME tst_codeoracle SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codeoracle.cpp
    LIBS tessellon_insight)
tessellon_test(NAME tst_codemanager SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codemanager.cpp
    LIBS tessellon_insight)
tessellon_test(NAME tst_codemodeloracle
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codemodeloracle.cpp LIBS tessellon_insight)
