# Cross build for 64-bit ARM Linux (arm64) with Debian's g++-aarch64-linux-gnu;
# the tests run under qemu-aarch64 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MUSTERS_CROSS_TRIPLET aarch64-linux-gnu)
set(MUSTERS_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
