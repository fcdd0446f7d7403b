# The program is cross-built for another host here; the tests stay native.
# They are built as a project of their own for this machine and run the
# program through the emulator, CMAKE_CROSSCOMPILING_EMULATOR: a command
# with its arguments, such as qemu-aarch64 -L / (cmake/linux_cross.cmake).
# For Windows they expect its CR LF line ends and its own PAUSE.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
	set(host_windows ON)
else()
	set(host_windows OFF)
endif()

# With no emulator nothing can be tested.  Under CI, where .ci/run installs
# it, that fails the configure; elsewhere the test command fails with one
# test that says what to install.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
	if(NOT TABLICA_EMULATOR_PACKAGE)
		set(TABLICA_EMULATOR_PACKAGE "an emulator")
	endif()
	string(CONCAT why "no emulator to run programs built for "
	    "${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR}: install "
	    "${TABLICA_EMULATOR_PACKAGE} to run the tests")
	if(DEFINED ENV{CI})
		message(FATAL_ERROR "${why}")
	endif()
	message(WARNING "${why}")
	add_test(NAME emulator_missing COMMAND sh -c "echo '${why}'; exit 1")
	return()
endif()

include(ExternalProject)
if(NOT host_windows AND TABLICA_DEB)
	# Linux on another processor, packaged: the tests run the program as
	# packaged, unpacked from the .deb (cross_linux.cmake).
	set(harness_program ${CMAKE_CURRENT_BINARY_DIR}/deb/unpacked/usr/bin/tablica)
	set(harness_fixture deb_unpacked)
else()
	set(harness_program $<TARGET_FILE:tablica>)
	set(harness_fixture "")
endif()
# The emulator's list goes through ExternalProject with | for ;.
string(REPLACE ";" "|" harness_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
ExternalProject_Add(tablica_harness
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/harness
    LIST_SEPARATOR |
    CMAKE_ARGS
	-DCMAKE_BUILD_TYPE=Release
	-DTABLICA_PROGRAM=${harness_program}
	-DTABLICA_EMULATOR=${harness_emulator}
	-DTABLICA_HOST_WINDOWS=${host_windows}
	-DTABLICA_HARNESS_FIXTURE=${harness_fixture}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS tablica)

if(NOT host_windows)
	include(${CMAKE_CURRENT_SOURCE_DIR}/cross/cross_linux.cmake)
	return()
endif()

# Wine keeps its state in a prefix of the tests' own, made on first start;
# no display, no debug channels, no offer to install Mono or Gecko.
set(wine_environment
    WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wineprefix
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=)

# The first start makes the prefix.  Then one wine server, with the
# service processes Wine starts beside it, stays up for the whole run
# instead of being started and stopped for every program, which is slow
# and can race with the next start.  They are started here with their
# output on /dev/null: started by a program under test, they would keep
# its pipes and die writing to them once the test has closed them.
# Debian's Wine keeps wineserver beside its loader: in /usr/lib/wine up
# to Debian 13, in /usr/lib/x86_64-linux-gnu/wine after.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine)
get_filename_component(wine_dir ${wine} DIRECTORY)
find_program(TABLICA_WINESERVER NAMES wineserver wineserver64
    PATHS ${wine_dir} /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine
    NO_CMAKE_FIND_ROOT_PATH)
add_test(NAME wine_prefix
    COMMAND sh -c "server=$1; shift; \"$@\" cmd /c exit && \"$server\" -w && { \"$server\" -p60 && \"$@\" cmd /c exit; } </dev/null >/dev/null 2>&1" sh
	${TABLICA_WINESERVER} ${CMAKE_CROSSCOMPILING_EMULATOR})
add_test(NAME wine_server_stop COMMAND ${TABLICA_WINESERVER} -k)
add_test(NAME windows_cases
    COMMAND ${CMAKE_CURRENT_BINARY_DIR}/harness/tablica_pipe_tests)
# At a console: Wine's, on a pseudo-terminal.
add_test(NAME windows_console
    COMMAND ${CMAKE_CURRENT_BINARY_DIR}/harness/tablica_windows_console_tests)
# The deadlines are some four times what the tests take on a loaded
# machine; with the windows preset's second try, the whole workflow's tests
# still end within half an hour.
set_tests_properties(wine_prefix PROPERTIES
    FIXTURES_SETUP wine TIMEOUT 120)
set_tests_properties(wine_server_stop PROPERTIES
    FIXTURES_CLEANUP wine TIMEOUT 60)
set_tests_properties(windows_cases PROPERTIES
    FIXTURES_REQUIRED wine TIMEOUT 240)
set_tests_properties(windows_console PROPERTIES
    FIXTURES_REQUIRED wine TIMEOUT 120)
set_tests_properties(wine_prefix windows_cases windows_console
    wine_server_stop PROPERTIES
    ENVIRONMENT "${wine_environment}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")

# tablica.exe runs on its own: it imports only what every Windows has, no
# C++ or GCC runtime DLL.
if(CMAKE_OBJDUMP)
	add_test(NAME windows_imports_system_dlls_only
	    COMMAND ${CMAKE_OBJDUMP} -p $<TARGET_FILE:tablica>)
	set_tests_properties(windows_imports_system_dlls_only PROPERTIES
	    PASS_REGULAR_EXPRESSION "DLL Name: KERNEL32.dll"
	    FAIL_REGULAR_EXPRESSION "DLL Name: lib" TIMEOUT 60)
endif()

# The zip users unpack, made here by the same CPack configuration as the
# package step, which runs after the tests; unpacked into an empty folder,
# its program runs the worked example under Wine.
set(zip_dir ${CMAKE_CURRENT_BINARY_DIR}/zip)
add_test(NAME windows_zip_package COMMAND ${CMAKE_CPACK_COMMAND}
    --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${zip_dir})
add_test(NAME windows_zip
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/package_test.sh zip
	${zip_dir}/${tablica_zip_file} ${PROJECT_VERSION}
	${CMAKE_OBJDUMP} ${CMAKE_RC_COMPILER} ${PROJECT_SOURCE_DIR}
	${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows_zip_package PROPERTIES
    FIXTURES_SETUP windows_zip TIMEOUT 120)
set_tests_properties(windows_zip PROPERTIES
    FIXTURES_REQUIRED "wine;windows_zip" TIMEOUT 120
    ENVIRONMENT "${wine_environment}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
