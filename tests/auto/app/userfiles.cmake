# The program's own files in the user data folder (templates, lists, recent files) and how
# documents are written: full disks, damaged files, hard links.
tessellon_test(NAME tst_userfiles SOURCES tst_userfiles.cpp LIBS tessellon_app_ui)
