# Shared by the toolchain files for Linux on other processors: set
# tablica_triple (the GNU triple of Debian's cross compiler),
# tablica_multiarch (the folder of Debian's libraries for that machine,
# lib/<multiarch>) and tablica_qemu (qemu-user's program for that
# processor), then include this.  The program is built with the cross
# compiler against the cross libc in /usr/<triple>, and run under qemu-user
# with the root it loads its libraries from (-L) given, so the emulator is
# a command with arguments.  No binfmt handler is needed: every run names
# qemu.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${tablica_triple}-gcc)
set(CMAKE_CXX_COMPILER ${tablica_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${tablica_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's qemu-user; qemu-user-static installs the same under -static.
find_program(TABLICA_QEMU NAMES ${tablica_qemu} ${tablica_qemu}-static
    NO_CMAKE_FIND_ROOT_PATH)
# The dynamic loader and libc must be one build of the C library.  With
# that machine's libc6 installed beside this one's (Debian's multiarch, as
# the package's Depends needs), both come from it, through this machine's
# root; the root /usr/<triple> would give the cross libc's loader, which
# then loads the multiarch libc.  Otherwise both are the cross libc's.
if(EXISTS /usr/lib/${tablica_multiarch}/libc.so.6
    OR EXISTS /lib/${tablica_multiarch}/libc.so.6)
	set(tablica_qemu_root /)
else()
	set(tablica_qemu_root /usr/${tablica_triple})
endif()
if(TABLICA_QEMU)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLICA_QEMU} -L ${tablica_qemu_root})
endif()
# Said by tests/cross/cross.cmake when no emulator is found.
set(TABLICA_EMULATOR_PACKAGE qemu-user)
