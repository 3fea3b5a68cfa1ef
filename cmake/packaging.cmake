# The Debian package of the Linux build (cpack -G DEB; scripts/release.sh
# makes it into dist/): the executable in /usr/bin, the desktop entry and
# icon that put it in the desktop's menu, the manual page, the copyright and
# the changelog. Its dependencies are computed by dpkg-shlibdeps from the
# libraries the executable links.

include(GNUInstallDirs)

# The changelog's newest entry must be this version, so that the package's
# history names the release it ships with.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^mirelda \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: its newest entry (\"${changelog_head}\") is not for version "
                        "${PROJECT_VERSION} (CMakeLists.txt): add an entry for it at the top")
endif()

# Debian keeps the manual page and the changelog compressed, without a name
# or time stamp in the gzip header.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
foreach(file mirelda.1 changelog)
    add_custom_command(
        OUTPUT ${PACKAGING_DIR}/${file}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_DIR}
        COMMAND sh -c "${GZIP_EXECUTABLE} -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/packaging/${file}
                ${PACKAGING_DIR}/${file}.gz
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${file}
        VERBATIM)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${PACKAGING_DIR}/mirelda.1.gz ${PACKAGING_DIR}/changelog.gz)

install(TARGETS mirelda RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/mirelda.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/mirelda.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PACKAGING_DIR}/mirelda.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${PACKAGING_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirelda)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirelda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Mirelda developers")
set(CPACK_PACKAGE_CONTACT "The Mirelda developers <mirelda@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time ray-marched audiovisual show")
# The extended description: CPack indents it and marks the empty line.
set(CPACK_PACKAGE_DESCRIPTION "A 101-second demo: six ray-marched scenes in time with a soundtrack that a
fragment shader synthesizes on the GPU while the show loads. Every picture
and sample comes from GLSL built into the program.

It starts with a settings dialog (display mode, anti-aliasing, start
scene). It also renders still frames, the soundtrack, recordings and
videos without a display, for machines without a fast graphics card.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens the OpenGL libraries at run time (libGL for a window, libEGL for
# --headless), where dpkg-shlibdeps cannot see them; with them come the
# driver's (Mesa's, where no other is installed).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1")
# --video runs ffmpeg; everything else works without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
