# Read by CPack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
#
# Every file in a package gets one time, that of the commit the package is
# built from (SOURCE_DATE_EPOCH, unless the caller has set it), so that two
# builds of one commit make the same bytes. Outside a git checkout, or
# without git, it is the time of this version's release.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_MUSTERS_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status STREQUAL "0" OR NOT commit_time MATCHES "^[0-9]+$")
    set(commit_time ${CPACK_MUSTERS_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()

if(CPACK_PACKAGE_CONTACT MATCHES "${CPACK_MUSTERS_PLACEHOLDER_DOMAIN}")
  message(WARNING "The packages name a placeholder maintainer (${CPACK_MUSTERS_PLACEHOLDER_DOMAIN}): "
                  "to publish them, configure with -DMUSTERS_PACKAGE_MAINTAINER=... and, where "
                  "there is one, -DMUSTERS_PACKAGE_HOMEPAGE=... (HACKING.md, \"Publishing\")")
endif()
