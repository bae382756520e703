# A Debian package of the two programs, their manual pages, the copyright
# file and the changelog:
#   cmake --build build && cpack --config build/CPackConfig.cmake -B build/package
# Built with the flags of `dpkg-buildflags` in the environment at the first
# configure, the programs are hardened as Debian's own packages are.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pc-text-programs)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Polish text-mode typing timer and text effects demo")
set(CPACK_PACKAGE_DESCRIPTION
  "typing_timer asks for up to ten characters, clicks the speaker for each one,
and shows what was typed and how long it took. effects_demo plays a script of
text effects: centred and right-aligned captions, captions sliding in and
rising from the bottom, and captions fading in and out. Both draw an 80x25 PC
text screen in a terminal.")
# The packager's name and address; the default's reserved .invalid domain
# says plainly that nobody is reachable there.
set(PACKAGE_MAINTAINER "pc_text_programs packager <packager@pc-text-programs.invalid>"
  CACHE STRING "The package's Maintainer field and changelog signature: Name <address>")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies come from the libraries the programs load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# strip_programs.cmake strips the staged programs instead of CPack's plain
# strip, which leaves the compiler's .comment section in.
set(CPACK_STRIP_FILES OFF)
set(CPACK_STRIP_PROGRAM ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_programs.cmake)
include(CPack)

# /usr/share/doc/<package>: the copyright file and a native package's
# changelog, filled in from the version and the maintainer and compressed
# with neither name nor time stamp, so that each build makes the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(package_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${changelog}
  DEPENDS ${changelog}
  COMMENT "Compressing the package's changelog")
add_custom_target(package_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${changelog}.gz
  DESTINATION ${package_docdir})
