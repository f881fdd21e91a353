# Packages of an installed musters: a .tar.gz of the install tree and a .deb;
# from the Windows build, a .zip.

# Who publishes the packages and where: the one place of both. A .deb must
# name its Maintainer: a placeholder (example.org is reserved for examples)
# until someone publishes, and CPack warns while it is left. The Homepage
# may be left out, and is until there is one. A publisher gives both when
# configuring, as HACKING.md says ("Publishing").
set(MUSTERS_PACKAGE_MAINTAINER "The musters developers <musters@example.org>" CACHE STRING
  "Name and address of who publishes the packages (the .deb's Maintainer)")
set(MUSTERS_PACKAGE_HOMEPAGE "" CACHE STRING
  "Where the program and its packages are published (the .deb's Homepage); empty: none")

set(CPACK_PACKAGE_NAME musters)
set(CPACK_PACKAGE_VENDOR "The musters developers")
set(CPACK_PACKAGE_CONTACT "${MUSTERS_PACKAGE_MAINTAINER}")
if(MUSTERS_PACKAGE_HOMEPAGE)
  set(CPACK_PACKAGE_HOMEPAGE_URL "${MUSTERS_PACKAGE_HOMEPAGE}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MUSTERS_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_MUSTERS_PLACEHOLDER_DOMAIN example.org)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert a binary soldier roster into a text report and a CSV export")
# What `apt show musters` says: a paragraph per line here, each folded by
# CPack.
set(CPACK_PACKAGE_DESCRIPTION
  "musters converts a roster of soldiers kept in a binary file into two text
files: a report for people to read and a comma-delimited export for
spreadsheets and scripts.
.
Started in a directory, it reads soldier.dat there (fixed 68-byte records,
one per soldier), writes soldier.txt (sixteen lines for every living
soldier) and soldier.cdf (a header and one row for every living soldier)
beside it, and lists every record it reads on the console. It takes no
arguments, reads no settings and asks nothing. A run that fails says in one
line what failed, keeps what was written, and ends with the error number as
its exit status.
.
The package holds the program, its manual page and documentation, an
example roster and, in a release, the same converter as a web page.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/" "__pycache__")
# Directories that the install creates are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The processor is in the name of each Linux package, so that the packages
# of every processor can lie side by side.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

# This version's release: the moment of its entry in CHANGELOG.md, which the
# Debian changelog carries as a date and a package built outside a git
# checkout as the time of its files.
set(CPACK_MUSTERS_RELEASE_EPOCH 1798027200)
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_MUSTERS_RELEASE_EPOCH})
string(TIMESTAMP CPACK_MUSTERS_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
unset(ENV{SOURCE_DATE_EPOCH})
set(CPACK_MUSTERS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# Read by CPack for each package: the time of every file in it, and the
# placeholder warning.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project_config.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_layout.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/fixed_archives.cmake)
# A cross build's package is for the processor it was built for, not for the
# build machine's (CPack would ask dpkg).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(musters_debian_arch_aarch64 arm64)
  set(musters_debian_arch_s390x s390x)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${musters_debian_arch_${CMAKE_SYSTEM_PROCESSOR}})
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: add it in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  # Its dependencies are found by cmake/debian_layout.cmake.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_MUSTERS_CROSS_LIBRARIES ${CMAKE_FIND_ROOT_PATH}/lib)
endif()

include(CPack)
