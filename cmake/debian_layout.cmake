# Run by CPack in the staging tree of each package before it is packed: a
# Debian package keeps its manual page and changelog compressed and its
# licence in a copyright file. The other packages keep the plain install tree.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(path MATCHES "/doc/musters/LICENSE$")
    get_filename_component(doc "${path}" DIRECTORY)
    file(COPY_FILE "${path}" "${doc}/copyright")
    file(REMOVE "${path}")
  elseif(path MATCHES "/doc/musters/CHANGELOG.md$")
    # The Debian tools read a changelog of their own format; it points to ours.
    get_filename_component(doc "${path}" DIRECTORY)
    file(WRITE "${doc}/changelog"
      "musters (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
      "  * Release ${CPACK_PACKAGE_VERSION}; see CHANGELOG.md in this directory.\n\n"
      " -- ${CPACK_PACKAGE_CONTACT}  ${CPACK_MUSTERS_RELEASE_DATE}\n")
    # Its mode as the install's files have it, whatever the umask.
    file(CHMOD "${doc}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND gzip -9n "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
  elseif(path MATCHES "/man/man[1-9]/[^/]+\\.[1-9]$")
    execute_process(COMMAND gzip -9n "${path}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# A cross build's program needs the C library of its own processor, which
# dpkg-shlibdeps finds in the cross compiler's tree (its shlibs file names
# that processor's package, libc6:arm64); the package depends on it as every
# package of that processor does, without the qualifier.
if(CPACK_MUSTERS_CROSS_LIBRARIES)
  set(probe "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
  file(MAKE_DIRECTORY "${probe}/debian")
  file(TOUCH "${probe}/debian/control")
  file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
  execute_process(COMMAND dpkg-shlibdeps -O -l${CPACK_MUSTERS_CROSS_LIBRARIES} ${programs}
                  WORKING_DIRECTORY "${probe}" OUTPUT_VARIABLE found ERROR_VARIABLE warnings
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT found MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps named no dependency for ${programs}: ${found}${warnings}")
  endif()
  string(REGEX REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}( |,|$)" "\\1"
         CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
  message(STATUS "Dependencies of the ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} package: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
