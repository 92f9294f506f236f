# Typing aids, auto-correct, web search and Ctrl+click of the editor documents.
tessellon_test(NAME tst_typingaids SOURCES tst_typingaids.cpp LIBS tessellon_app_ui)
