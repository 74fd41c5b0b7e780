# Install rules and the Debian package of the Linux build.

# chk-kep beside kep-check in the build tree too, so that it finds it there.
configure_file(scripts/chk-kep ${CMAKE_BINARY_DIR}/chk-kep COPYONLY)

set(KEP_PACKAGE_MAINTAINER "kep-check maintainers <kep-check@example.org>" CACHE STRING
  "The maintainer named in the Debian package and its changelog: Name <address>")

include(GNUInstallDirs)
install(TARGETS kep-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS scripts/chk-kep DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages and the changelog are installed compressed, as Debian has them
# (gzip -n: the same bytes on every build).
configure_file(doc/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
set(KEP_COMPRESSED_DOCS)
foreach(doc doc/kep-check.1 doc/chk-kep.1 ${CMAKE_BINARY_DIR}/doc/changelog)
  get_filename_component(name ${doc} NAME)
  if(NOT IS_ABSOLUTE ${doc})
    set(doc ${CMAKE_SOURCE_DIR}/${doc})
  endif()
  set(gz ${CMAKE_BINARY_DIR}/doc/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9 -n -c ${doc} > ${gz}
    DEPENDS ${doc}
    VERBATIM)
  list(APPEND KEP_COMPRESSED_DOCS ${gz})
endforeach()
add_custom_target(docs ALL DEPENDS ${KEP_COMPRESSED_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/doc/kep-check.1.gz ${CMAKE_BINARY_DIR}/doc/chk-kep.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kep-check)
set(CPACK_PACKAGE_CONTACT "${KEP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KEP_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "checks a translation text file against its screen bitmaps")
# The extended description, below the summary; CPack indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"kep-check reads a translator's text file kep-enu.txt (menus, screens,
prompts) and writes what it finds to the listing KEP-ENU.LST: remarks
marked ???, screen and menu names with a wrong prefix, screen bitmaps
missing from the list DIRLIST, items with unpaired double quotes, and
menu lines with too few fields.

The companion chk-kep writes DIRLIST from the bitmaps in the folder and
then runs kep-check.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
find_program(KEP_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KEP_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  if(KEP_STATIC_CXX_RUNTIME)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()
endif()
include(CPack)
