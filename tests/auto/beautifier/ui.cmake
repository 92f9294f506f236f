tessellon_test(NAME tst_formateditor SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_formateditor.cpp
    LIBS tessellon_beautifier_ui)
tessellon_test(NAME tst_beautifierdialog
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_beautifierdialog.cpp
    LIBS tessellon_beautifier_ui)
