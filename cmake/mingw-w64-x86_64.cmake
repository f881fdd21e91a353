# Cross build for 64-bit Windows with Debian's mingw-w64, the win32 thread
# model: the program has one thread, and the posix model links its threading
# runtime whole (SuspendThread, GetThreadContext, OpenProcess and more among
# the imports). Everything is linked statically, so musters.exe needs no DLL
# beside it; the tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The PE header names the oldest Windows the program can start on: 6.0
# (Vista) is what its imports need (GetTickCount64, CompareStringOrdinal);
# the linker's default, 5.2 (XP), would let it start where they are missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,0,--major-os-version,6,--minor-os-version,0")

# Test programs run through wine; its own diagnostics stay off standard error.
# Wine maps file names through the locale's character set: a UTF-8 one keeps
# every name whole.
find_program(MUSTERS_WINE wine)
if(MUSTERS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all LC_ALL=C.UTF-8 ${MUSTERS_WINE})
endif()
