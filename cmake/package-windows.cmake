# Install rules and the ZIP of the Windows build.

# A ZIP to unpack into a folder: kep-check.exe, CHK-KEP.BAT beside it and a
# README.TXT with CR LF line ends.
configure_file(scripts/CHK-KEP.BAT ${CMAKE_BINARY_DIR}/CHK-KEP.BAT COPYONLY)
configure_file(doc/README-windows.txt ${CMAKE_BINARY_DIR}/README.TXT @ONLY NEWLINE_STYLE CRLF)
install(TARGETS kep-check RUNTIME DESTINATION .)
install(FILES scripts/CHK-KEP.BAT ${CMAKE_BINARY_DIR}/README.TXT DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kep-check)
set(CPACK_PACKAGE_FILE_NAME kep-check-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)
# The files at the top of the ZIP: the folder it is unpacked into holds
# them, and that is the folder to put on the PATH.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
