# A program that does not depend on where or when it was built: file names
# in its debug information and in __FILE__ are relative to the source tree,
# and a Windows image carries no link time. (Linked to musters and
# musters_core only: the tests find the tree from __FILE__.) Together with the
# packages' fixed times (SOURCE_DATE_EPOCH, cmake/cpack_project_config.cmake), two
# builds of one commit give the same bytes.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

add_library(musters_reproducible INTERFACE)
check_cxx_compiler_flag(-ffile-prefix-map=/a=b MUSTERS_HAS_FILE_PREFIX_MAP)
if(MUSTERS_HAS_FILE_PREFIX_MAP)
  # The last map given is tried first: the build tree may lie inside the
  # source tree.
  set(musters_prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  target_compile_options(musters_reproducible INTERFACE ${musters_prefix_maps})
  # Optimised over the whole program, the debug information is written at
  # the link, in the link's directory.
  target_link_options(musters_reproducible INTERFACE ${musters_prefix_maps})
endif()
if(WIN32)
  check_linker_flag(CXX -Wl,--no-insert-timestamp MUSTERS_LINKS_WITHOUT_TIMESTAMP)
  if(MUSTERS_LINKS_WITHOUT_TIMESTAMP)
    target_link_options(musters_reproducible INTERFACE -Wl,--no-insert-timestamp)
  endif()
endif()
