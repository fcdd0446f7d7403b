# A toolchain file, read by the configure of the windows preset.
#
# Cross-builds tablica.exe for 64-bit Windows with Debian's MinGW-w64, and
# runs what it builds under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
if(TABLICA_WINE)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLICA_WINE})
endif()
# Said by tests/cross/cross.cmake when no emulator is found.
set(TABLICA_EMULATOR_PACKAGE wine64)
