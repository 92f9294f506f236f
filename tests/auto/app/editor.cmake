# Editor documents and the main window's document management.
tessellon_test(NAME tst_encoding SOURCES tst_encoding.cpp LIBS tessellon_app)
tessellon_test(NAME tst_filetypes SOURCES tst_filetypes.cpp LIBS tessellon_app)
add_dependencies(tst_encoding tessellon-cli)
tessellon_test(NAME tst_weblexeradapter SOURCES tst_weblexeradapter.cpp LIBS tessellon_app_ui)
tessellon_test(NAME tst_mainwindow SOURCES tst_mainwindow.cpp LIBS tessellon_app_ui)
