# Wine, which runs the Windows build on this machine: its loader,
# TABLICA_WINE, and its server, TABLICA_WINESERVER, as cache variables.
# The toolchain file for Windows includes this; the tests and bench/run
# (from build/windows's cache) take both from there.
function(tablica_find_wine)
	# Debian's wine64 package keeps the loader out of PATH, and the
	# server beside it: in /usr/lib/wine or, from Debian 13 on, in
	# /usr/lib/x86_64-linux-gnu/wine.
	set(dirs /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine)
	find_program(TABLICA_WINE NAMES wine64 wine PATHS ${dirs}
	    NO_CMAKE_FIND_ROOT_PATH DOC "Wine's loader")
	set(beside)
	if(TABLICA_WINE)
		cmake_path(GET TABLICA_WINE PARENT_PATH beside)
	endif()
	find_program(TABLICA_WINESERVER NAMES wineserver wineserver64
	    HINTS ${beside} PATHS ${dirs} NO_CMAKE_FIND_ROOT_PATH
	    DOC "Wine's server")
endfunction()
tablica_find_wine()
