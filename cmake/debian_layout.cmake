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
    execute_process(COMMAND gzip -9n "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
  elseif(path MATCHES "/man/man[1-9]/[^/]+\\.[1-9]$")
    execute_process(COMMAND gzip -9n "${path}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
