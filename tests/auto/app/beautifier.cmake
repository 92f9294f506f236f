# The beautifier inside the real main window.
tessellon_test(NAME tst_beautifiercontroller SOURCES tst_beautifiercontroller.cpp
               LIBS tessellon_app_ui)
add_dependencies(tst_beautifiercontroller share_data)
