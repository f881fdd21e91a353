# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack writes a .tar.gz or .zip with its members in the order the file
# system lists them, which differs from one file system to the next, and
# with the owner of the files, who differs from one builder to the next.
# Each is written again here with its members in the order of their names,
# owned by root (the .zip records no owner), modes that do not depend on the
# umask, all with the time of the commit (SOURCE_DATE_EPOCH,
# cmake/cpack_project_config.cmake), so that every machine makes the same
# bytes. CPack makes the .deb that way already.
set(time $ENV{SOURCE_DATE_EPOCH})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.(tar\\.gz|zip)$")
    continue()
  endif()
  set(unpacked "${package}.members")
  file(REMOVE_RECURSE "${unpacked}")
  file(MAKE_DIRECTORY "${unpacked}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${package}" WORKING_DIRECTORY "${unpacked}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE members RELATIVE "${unpacked}" LIST_DIRECTORIES true "${unpacked}/*")
  list(SORT members)
  list(JOIN members "\n" listed)
  file(WRITE "${unpacked}.list" "${listed}\n")
  # Everyone reads, only the owner writes, and who may run the owner's
  # programs may run them.
  execute_process(COMMAND chmod u+rw,go=u-w ${members} WORKING_DIRECTORY "${unpacked}"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND touch -h -d @${time} ${members} WORKING_DIRECTORY "${unpacked}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${package}")
  if(package MATCHES "\\.tar\\.gz$")
    execute_process(COMMAND tar --no-recursion --format=gnu --owner=0 --group=0 --numeric-owner
                            -T "${unpacked}.list" -cf -
                    COMMAND gzip -9n
                    WORKING_DIRECTORY "${unpacked}" OUTPUT_FILE "${package}" COMMAND_ERROR_IS_FATAL ANY)
  else()
    # -X: no owner and no extra times; a .zip keeps local times, so the time
    # zone is fixed too.
    find_program(MUSTERS_ZIP zip)
    if(NOT MUSTERS_ZIP)
      message(FATAL_ERROR "zip is needed to write ${package} in a fixed order (Debian: zip)")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${MUSTERS_ZIP} -X -q -9 "${package}" -@
                    INPUT_FILE "${unpacked}.list" WORKING_DIRECTORY "${unpacked}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE "${unpacked}.list")
  file(REMOVE_RECURSE "${unpacked}")
endforeach()
