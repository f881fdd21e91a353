# Cross build for another Linux processor with Debian's cross compiler
# (g++-TRIPLET, its C library in /usr/TRIPLET). The toolchain file of each
# processor sets MUSTERS_CROSS_TRIPLET, MUSTERS_QEMU_NAME and
# CMAKE_SYSTEM_PROCESSOR and includes this one. The tests run under
# qemu-user, as the Windows build's run under wine.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${MUSTERS_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MUSTERS_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${MUSTERS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu finds the program's C library and loader under -L.
find_program(MUSTERS_QEMU ${MUSTERS_QEMU_NAME})
if(MUSTERS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MUSTERS_QEMU} -L /usr/${MUSTERS_CROSS_TRIPLET})
endif()
