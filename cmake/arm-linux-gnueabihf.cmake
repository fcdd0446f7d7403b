# Cross-builds tablica for Linux on 32-bit ARM with hardware floating
# point (armhf) with Debian's g++-arm-linux-gnueabihf, and runs what it
# builds under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(tablica_triple arm-linux-gnueabihf)
set(tablica_multiarch arm-linux-gnueabihf)
set(tablica_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
