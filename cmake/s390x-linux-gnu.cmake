# Cross-builds tablica for Linux on IBM Z, big-endian (s390x) with Debian's
# g++-s390x-linux-gnu, and runs what it builds under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(tablica_triple s390x-linux-gnu)
set(tablica_multiarch s390x-linux-gnu)
set(tablica_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
