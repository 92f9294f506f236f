# Highlighter colours and editor settings reaching the open documents.
tessellon_test(NAME tst_syntaxcolours SOURCES tst_syntaxcolours.cpp LIBS tessellon_app_ui)
add_dependencies(tst_syntaxcolours share_data)
