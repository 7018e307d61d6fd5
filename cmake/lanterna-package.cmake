# The Debian package: `cpack -G DEB` in the build folder writes
# lanterna_VERSION_ARCH.deb with the files `cmake --install` installs (the
# command, stripped, its manual page and its bash completion), under /usr.
# dpkg-shlibdeps (Debian package dpkg-dev) works out the Depends field from
# the libraries the command links.
#
# Like `cmake --install`, cpack packages what the last build made and builds
# nothing itself (its preinstall step would otherwise build all first, and a
# test that packages would relink the command under the tests running it).
# SPDX-License-Identifier: GPL-3.0-or-later
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(LANTERNA_PACKAGE_MAINTAINER "Lanterna Works <lanterna@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanterna)
set(CPACK_PACKAGE_VENDOR "Lanterna Works")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "The lanterna command builds show files for MS-DOS PCs with VGA from a show\n"
    "script and its pictures: each one a DOS program that shows 320x200\n"
    "256-colour slides with fades, wipes and dissolves until a key is pressed.\n"
    "It also inspects show files, plays them on a virtual PC (headless or in a\n"
    "window) and exports their slides as PNG pictures and animated GIFs.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LANTERNA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosbox")

# The copyright file, the changelog and the compressed manual page that a
# Debian package carries (cmake/lanterna-package-docs.cmake).
set(CPACK_LANTERNA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/lanterna-package-docs.cmake)

include(CPack)
