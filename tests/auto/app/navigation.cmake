# Jumps to declarations and the jump history in the real main window (offscreen).
tessellon_test(NAME tst_navigationcontroller SOURCES tst_navigationcontroller.cpp
               LIBS tessellon_app_ui)
add_dependencies(tst_navigationcontroller share_data)
