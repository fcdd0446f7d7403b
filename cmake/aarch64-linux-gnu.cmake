# Cross-builds tablica for Linux on 64-bit ARM (arm64) with Debian's
# g++-aarch64-linux-gnu, and runs what it builds under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tablica_triple aarch64-linux-gnu)
set(tablica_multiarch aarch64-linux-gnu)
set(tablica_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
