# Open documents and the code manager and breakpoint list.
tessellon_test(NAME tst_documentinsight SOURCES tst_documentinsight.cpp LIBS tessellon_app_ui)
