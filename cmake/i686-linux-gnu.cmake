# Cross-builds tablica for Linux on 32-bit x86 (i386) with Debian's
# g++-i686-linux-gnu, and runs what it builds under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(tablica_triple i686-linux-gnu)
set(tablica_multiarch i386-linux-gnu)
set(tablica_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
