# The hardening a distribution builds its programs with, for the program
# itself (musters and musters_core link musters_hardening): each flag where
# the compiler and linker in use take it, so that every toolchain gets what
# it can give. hardening-check (ELF) and objdump -p (Windows) check the
# result on the built binary (.ci/run, stage "hardening").
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(MUSTERS_HARDEN "Build the program with stack protection, fortified calls, PIE and full RELRO" ON)
add_library(musters_hardening INTERFACE)
# The sanitizers and libFuzzer bring checks of their own that fortified calls
# only get in the way of; WebAssembly has none of these mechanisms.
if(NOT MUSTERS_HARDEN OR MUSTERS_SANITIZE OR MUSTERS_FUZZ OR EMSCRIPTEN
   OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  return()
endif()

# Compiler flags, each kept only where this compiler takes it for this target
# (-fcf-protection is x86's, -mbranch-protection arm64's). Windows probes
# every large stack frame itself (___chkstk_ms), and mingw-w64's GCC 12 fails
# on -fstack-clash-protection; its linker cannot mark an image as compatible
# with control-flow protection, so -fcf-protection would give nothing there.
set(musters_hardening_flags -fstack-protector-strong)
if(NOT WIN32)
  list(APPEND musters_hardening_flags -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
endif()
foreach(flag IN LISTS musters_hardening_flags)
  string(MAKE_C_IDENTIFIER "MUSTERS_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    target_compile_options(musters_hardening INTERFACE ${flag})
  endif()
endforeach()
# At the link too: mingw-w64 then links the guard and the checked copies
# (libssp), which its C library lacks.
if(MUSTERS_HAS_fstack_protector_strong)
  target_link_options(musters_hardening INTERFACE -fstack-protector-strong)
endif()

# Fortified C library calls: level 3 where the compiler and C library give it
# (GCC 12 with glibc 2.34 or later), else 2. The level the headers actually
# took is asked of them, since an unknown level quietly falls back. The
# macros need optimisation, so a Debug build goes without.
foreach(level 3 2)
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level}")
  check_cxx_source_compiles("
#include <cstring>
#if defined(__USE_FORTIFY_LEVEL)
#define TAKEN __USE_FORTIFY_LEVEL
#elif defined(__MINGW_FORTIFY_LEVEL)
#define TAKEN __MINGW_FORTIFY_LEVEL
#else
#define TAKEN 0
#endif
#if TAKEN < ${level}
#error fortify level not taken
#endif
int main() { return 0; }" MUSTERS_FORTIFY_${level})
  unset(CMAKE_REQUIRED_FLAGS)
  if(MUSTERS_FORTIFY_${level})
    # -U first: some compilers (Ubuntu's) define a level of their own.
    target_compile_options(musters_hardening INTERFACE
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${level}>")
    break()
  endif()
endforeach()

# A position-independent executable (ELF; a Windows image is relocated by
# --dynamicbase below), its library compiled as such too: -fPIE, not the
# -fPIC that CMake gives a library, with which the compiler keeps every call
# of an exported function open to interposition instead of inlining it
# (doc/benchmarks.md, "What the hardening costs": 1.6% of a run's instructions).
if(NOT WIN32)
  check_pie_supported(OUTPUT_VARIABLE musters_pie_message LANGUAGES CXX)
  if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    target_compile_options(musters_hardening INTERFACE -fPIE)
    target_link_options(musters_hardening INTERFACE -pie)
  endif()
endif()

# Linker flags: relocations read-only after loading and every symbol bound at
# start (ELF); on Windows, a relocatable image at a random 64-bit address
# with non-executable data (PE).
if(WIN32)
  set(musters_hardening_links -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
else()
  set(musters_hardening_links -Wl,-z,relro -Wl,-z,now)
endif()
foreach(flag IN LISTS musters_hardening_links)
  string(MAKE_C_IDENTIFIER "MUSTERS_LINKS${flag}" known)
  check_linker_flag(CXX ${flag} ${known})
  if(${known})
    target_link_options(musters_hardening INTERFACE ${flag})
  endif()
endforeach()
