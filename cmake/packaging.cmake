# A Debian package of the two programs and their manual pages:
#   cmake --build build && cpack --config build/CPackConfig.cmake -B build/package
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
set(PACKAGE_MAINTAINER "pc_text_programs developers <root@localhost>" CACHE STRING
  "The package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies come from the libraries the programs load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
