# Installation and the Debian package.
#
# The installed layout mirrors the build tree, so the program finds its data the same way in
# both: bin/tessellon, bin/tessellon-cli and share/tessellon/ beside each other. The desktop
# files (entry, icons, AppStream metainfo, man pages) are made in the build tree's share/ too,
# then installed from there.

include(GNUInstallDirs)

set(TESSELLON_APP_ID org.korvane.Tessellon)
set(TESSELLON_DESKTOP_SOURCE ${PROJECT_SOURCE_DIR}/data/desktop)
set(TESSELLON_SHARE_ROOT ${CMAKE_BINARY_DIR}/share)

# The icon is drawn once as SVG; the PNG sizes desktops look for are rendered from it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)

set(TESSELLON_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_outputs)
set(icon_svg ${TESSELLON_DESKTOP_SOURCE}/tessellon.svg)
foreach(size ${TESSELLON_ICON_SIZES})
    set(dir ${TESSELLON_SHARE_ROOT}/icons/hicolor/${size}x${size}/apps)
    set(png ${dir}/${TESSELLON_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png
                --output ${png} ${icon_svg}
        DEPENDS ${icon_svg}
        COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
    list(APPEND icon_outputs ${png})
endforeach()
set(scalable ${TESSELLON_SHARE_ROOT}/icons/hicolor/scalable/apps/${TESSELLON_APP_ID}.svg)
add_custom_command(OUTPUT ${scalable}
    COMMAND ${CMAKE_COMMAND} -E copy ${icon_svg} ${scalable}
    DEPENDS ${icon_svg} VERBATIM)
list(APPEND icon_outputs ${scalable})

# Man pages: the IDE's is written by hand; the command line's is made from its own --help,
# so it never falls behind the commands it has.
set(man_dir ${TESSELLON_SHARE_ROOT}/man/man1)
configure_file(${TESSELLON_DESKTOP_SOURCE}/tessellon.1.in ${CMAKE_BINARY_DIR}/man/tessellon.1
               @ONLY)
add_custom_command(OUTPUT ${man_dir}/tessellon.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_BINARY_DIR}/man/tessellon.1
            -DOUTPUT=${man_dir}/tessellon.1.gz -DGZIP=${GZIP_PROGRAM}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/man/tessellon.1 ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Compressing the tessellon man page" VERBATIM)
add_custom_command(OUTPUT ${man_dir}/tessellon-cli.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    # Sanitizer builds run the CLI here too; a leak report must not fail the build.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:tessellon-cli>
            -DOUTPUT=${man_dir}/tessellon-cli.1.gz -DGZIP=${GZIP_PROGRAM}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS tessellon-cli ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Writing the tessellon-cli man page from its --help" VERBATIM)

add_custom_target(desktop_files ALL
    DEPENDS ${icon_outputs} ${man_dir}/tessellon.1.gz ${man_dir}/tessellon-cli.1.gz)

install(TARGETS tessellon tessellon-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Program data as the build tree holds it (copied and generated files alike); the desktop
# files under data/desktop have their own places below.
install(DIRECTORY ${TESSELLON_SHARE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tessellon
        PATTERN desktop EXCLUDE)
install(FILES ${TESSELLON_DESKTOP_SOURCE}/${TESSELLON_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TESSELLON_DESKTOP_SOURCE}/${TESSELLON_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${TESSELLON_SHARE_ROOT}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${man_dir}/tessellon.1.gz ${man_dir}/tessellon-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian package: `make package` (or `cmake --build build --target package`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessellon)
set(CPACK_PACKAGE_VENDOR KORVANE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IDE for PHP and web pages")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessellon edits PHP, HTML, CSS, JavaScript, XML, SQL and other languages in tabbed
editors with syntax highlighting, PHP code insight, a live syntax check through the PHP
interpreter, an Xdebug debugger, local and FTP projects, search and replace in files,
code templates and a PHP code beautifier.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessellon developers <tessellon@korvane.invalid>")
# Libraries (Qt 6, QScintilla, libcurl, the C++ runtime) come from dpkg-shlibdeps. Qt's SVG
# plug-ins are loaded at run time, so no linker sees them: icon themes drawn in SVG need
# them. The Wayland plug-in is only recommended: without it Qt runs through XWayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "php-cli, php-xdebug, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "php-cgi")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
