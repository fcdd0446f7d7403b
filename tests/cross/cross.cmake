# tablica_add_cross_tests(PROGRAM_TARGET <target> [PACKAGE <file>]
#                         [ARCHITECTURE <arch>] [EMULATOR_PACKAGE <name>]
#                         [WINESERVER <path>] EMULATOR <command>...)
#
# The program built by PROGRAM_TARGET is cross-built for another host; the
# tests stay native.  They are built as a project of their own for this
# machine (driver/) and run the program through EMULATOR: a command with
# its arguments, such as qemu-aarch64 -L / (cmake/linux_cross.cmake).  For
# Windows (the build's CMAKE_SYSTEM_NAME) they expect its CR LF line ends
# and its own PAUSE, and PACKAGE is the zip; for Linux, PACKAGE is the
# Debian package of Debian's ARCHITECTURE, when the build makes one.
# Without an emulator, EMULATOR_PACKAGE is what to install.
function(tablica_add_cross_tests)
	cmake_parse_arguments(PARSE_ARGV 0 arg ""
	    "PROGRAM_TARGET;PACKAGE;ARCHITECTURE;EMULATOR_PACKAGE;WINESERVER"
	    EMULATOR)
	if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
		set(windows ON)
	else()
		set(windows OFF)
	endif()

	# With no emulator nothing can be tested.  Under CI, where .ci/run
	# installs it, that fails the configure; elsewhere the test command
	# fails with one test that says what to install.
	if(NOT arg_EMULATOR)
		if(NOT arg_EMULATOR_PACKAGE)
			set(arg_EMULATOR_PACKAGE "an emulator")
		endif()
		string(CONCAT why "no emulator to run programs built for "
		    "${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR}: install "
		    "${arg_EMULATOR_PACKAGE} to run the tests")
		if(DEFINED ENV{CI})
			message(FATAL_ERROR "${why}")
		endif()
		message(WARNING "${why}")
		add_test(NAME emulator_missing COMMAND sh -c "echo '${why}'; exit 1")
		if(windows)
			set_tests_properties(emulator_missing PROPERTIES
			    LABELS windows)
		endif()
		return()
	endif()

	set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
	set(harness ${CMAKE_CURRENT_BINARY_DIR}/harness)
	set(deb)
	set(program $<TARGET_FILE:${arg_PROGRAM_TARGET}>)
	set(fixture "")
	if(NOT windows AND arg_PACKAGE)
		# The tests run the program as packaged, unpacked from the .deb.
		set(deb ${CMAKE_CURRENT_BINARY_DIR}/deb/${arg_PACKAGE})
		set(program ${CMAKE_CURRENT_BINARY_DIR}/deb/unpacked/usr/bin/tablica)
		set(fixture deb_unpacked)
	endif()
	# The emulator's list goes through ExternalProject with | for ;.
	string(REPLACE ";" "|" emulator "${arg_EMULATOR}")
	include(ExternalProject)
	ExternalProject_Add(tablica_harness
	    SOURCE_DIR ${dir}/driver
	    BINARY_DIR ${harness}
	    LIST_SEPARATOR |
	    CMAKE_ARGS
		-DCMAKE_BUILD_TYPE=Release
		-DTABLICA_PROGRAM=${program}
		-DTABLICA_EMULATOR=${emulator}
		-DTABLICA_HOST_WINDOWS=${windows}
		-DTABLICA_HARNESS_FIXTURE=${fixture}
	    BUILD_ALWAYS ON
	    INSTALL_COMMAND ""
	    DEPENDS ${arg_PROGRAM_TARGET})

	if(windows)
		include(${dir}/windows.cmake)
		tablica_add_windows_tests(PROGRAM_TARGET ${arg_PROGRAM_TARGET}
		    HARNESS ${harness}
		    ZIP ${CMAKE_CURRENT_BINARY_DIR}/zip/${arg_PACKAGE}
		    WINESERVER ${arg_WINESERVER} WINE ${arg_EMULATOR})
	else()
		include(${dir}/cross_linux.cmake)
		tablica_add_cross_linux_tests(HARNESS ${harness} DEB ${deb}
		    ARCHITECTURE ${arg_ARCHITECTURE} EMULATOR ${arg_EMULATOR})
	endif()
endfunction()
