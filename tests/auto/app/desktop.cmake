# Following the desktop: fixed-width font, dark palette, icon theme, the program's own icon.
tessellon_test(NAME tst_desktopintegration SOURCES tst_desktopintegration.cpp
               LIBS tessellon_app_ui)
# The program icon is looked up in the build tree's share/icons, as in an installed prefix.
add_dependencies(tst_desktopintegration desktop_files)
