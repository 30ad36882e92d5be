# The Debian package: `cpack -G DEB` in the build folder (scripts/kalvora.sh package)
# writes kalvora_<version>_<arch>.deb.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Mirelda)
set(CPACK_PACKAGE_CONTACT "${KALVORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "offline planner for a teacher's school week")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kalvora)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# Packaging installs what the target kalvora_install_files has built and does
# not first build the tests and benchmarks as well.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The build keeps debugging symbols for developers; the package needs none.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE KALVORA_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KALVORA_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALVORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links are found by dpkg-shlibdeps. Recommended,
# loaded at run time: German texts of the toolkit's standard buttons, and the
# Wayland platform plugin so it runs natively in a Wayland session.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
# The long description under the summary; CPack indents it for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kalvora keeps a teacher's school week in one place: the weekly timetable,
the plan of every lesson of every calendar week with its files, reusable
teaching sequences printable as a PDF, appointments and school-free days.
A dashboard shows the state of the week. Everything stays on the
computer and works without a network; ZIP backup archives protect the data
and carry it to another computer. The user interface is in German.")
# Control files with the permissions dpkg expects. No maintainer scripts: the
# menu and icon caches are refreshed by the triggers of the desktop's own packages.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
