# Packages of an installed musters: a .tar.gz of the install tree and a .deb;
# from the Windows build, a .zip.
set(CPACK_PACKAGE_NAME musters)
set(CPACK_PACKAGE_VENDOR "The musters developers")
set(CPACK_PACKAGE_CONTACT "The musters developers <musters@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert a binary soldier roster into a text report and a CSV export")
set(CPACK_PACKAGE_DESCRIPTION
  "musters reads the roster soldier.dat (fixed 68-byte records, one per
soldier) in the directory it is started in, writes the report soldier.txt
and the comma-delimited export soldier.cdf beside it, and lists every
record it reads on the console. It takes no arguments and reads no
settings.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/" "__pycache__")
# Directories that the install creates are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The date of this version's entry in CHANGELOG.md, in the Debian form.
set(CPACK_MUSTERS_RELEASE_DATE "Wed, 23 Dec 2026 12:00:00 +0000")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/musters")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_layout.cmake)


include(CPack)
