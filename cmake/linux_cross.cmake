# Shared by the toolchain files for Linux on other processors: set
# tablica_triple (the GNU triple of Debian's cross compiler) and
# tablica_qemu (qemu-user's program for that processor), then include this.
# The program is built with the cross compiler against the cross libc in
# /usr/<triple>, and run under qemu-user with that folder as the root it
# loads libraries from (-L), so the emulator is a command with arguments.
# No binfmt handler is needed: every run names qemu.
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
if(TABLICA_QEMU)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLICA_QEMU} -L /usr/${tablica_triple})
endif()
# Said by tests/cross.cmake when no emulator is found.
set(TABLICA_EMULATOR_PACKAGE qemu-user)
