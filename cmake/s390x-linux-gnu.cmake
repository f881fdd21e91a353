# Cross build for IBM Z Linux (s390x), a big-endian processor, with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(MUSTERS_CROSS_TRIPLET s390x-linux-gnu)
set(MUSTERS_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
