# The Debian package's own files, run by cpack (CPACK_PRE_BUILD_SCRIPTS)
# after it has installed the build into its staging folder and before it
# packs it: share/doc/lanterna/copyright (cmake/debian-copyright, in the
# machine-readable format), share/doc/lanterna/changelog.gz (the changelog
# of a native package, one entry for this version) and the manual page
# compressed, as Debian's policy asks.  `cmake --install` installs none of
# this.  The changelog's date is SOURCE_DATE_EPOCH's when it is set.
# SPDX-License-Identifier: GPL-3.0-or-later
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/lanterna")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_LANTERNA_SOURCE_DIR}/cmake/debian-copyright" "${doc}/copyright")

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
     "lanterna (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Lanterna ${CPACK_PACKAGE_VERSION}.\n\n"
     " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")

# gzip -9n: the best compression and no name or time stamp in the file.
set(man_page "${root}/share/man/man1/lanterna.1")
foreach(file IN ITEMS "${doc}/changelog" "${man_page}")
  if(EXISTS "${file}")
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip -9n ${file} failed")
    endif()
  endif()
endforeach()
