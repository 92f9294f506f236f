# New-document commands (New... dialog, start page tree, file dialogs) and printing.
tessellon_test(NAME tst_newdocuments SOURCES tst_newdocuments.cpp LIBS tessellon_app_ui)
tessellon_test(NAME tst_print SOURCES tst_print.cpp LIBS tessellon_app_ui)
