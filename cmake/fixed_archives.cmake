# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack writes a .tar.gz or .zip with its members in the order the file
# system lists them, which differs from one file system to the next, and
# with the owner of the files, who differs from one builder to the next; a
# .deb's outer members get the modes of the umask, and its Installed-Size
# counts the bytes that the file system gives each directory. Each package
# is written again here with its members in the order of their names, owned
# by root (the .zip records no owner), with modes that do not depend on the
# umask, all with the time of the commit (SOURCE_DATE_EPOCH,
# cmake/cpack_project_config.cmake), and a .deb by dpkg-deb with the
# Installed-Size that Debian's own tools count, so that every machine makes
# the same bytes.
set(time $ENV{SOURCE_DATE_EPOCH})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.(tar\\.gz|zip|deb)$")
    continue()
  endif()
  set(unpacked "${package}.members")
  file(REMOVE_RECURSE "${unpacked}")
  file(MAKE_DIRECTORY "${unpacked}")
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND dpkg-deb -R "${package}" "${unpacked}" COMMAND_ERROR_IS_FATAL ANY)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${package}" WORKING_DIRECTORY "${unpacked}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(GLOB_RECURSE members RELATIVE "${unpacked}" LIST_DIRECTORIES true "${unpacked}/*")
  list(SORT members)
  list(JOIN members "\n" listed)
  file(WRITE "${unpacked}.list" "${listed}\n")
  # Everyone reads, only the owner writes, and who may run the owner's
  # programs may run them; the top (the root of a .deb) too.
  execute_process(COMMAND chmod u+rw,go=u-w . ${members} WORKING_DIRECTORY "${unpacked}"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND touch -h -d @${time} . ${members} WORKING_DIRECTORY "${unpacked}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${package}")
  if(package MATCHES "\\.deb$")
    # As dpkg-gencontrol counts: a file its size in KiB rounded up, anything
    # else 1.
    set(kib 0)
    foreach(member IN LISTS members)
      if(member MATCHES "^DEBIAN(/|$)")
        continue()
      elseif(IS_DIRECTORY "${unpacked}/${member}" OR IS_SYMLINK "${unpacked}/${member}")
        math(EXPR kib "${kib} + 1")
      else()
        file(SIZE "${unpacked}/${member}" bytes)
        math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
      endif()
    endforeach()
    file(READ "${unpacked}/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+" "\nInstalled-Size: ${kib}" control "${control}")
    file(WRITE "${unpacked}/DEBIAN/control" "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9 --build "${unpacked}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "\\.tar\\.gz$")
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
