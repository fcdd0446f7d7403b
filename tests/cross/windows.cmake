# The Windows build's tests, under Wine.

# tablica_add_windows_console_tests(PROGRAM <path> [LINT_ONLY])
#
# tablica_windows_console_tests: the Windows program at its console,
# Wine's on a pseudo-terminal.  Run only where the harness drives it
# through the emulator; LINT_ONLY defines it outside the default build,
# so that the native build's lint sees it.
function(tablica_add_windows_console_tests)
	cmake_parse_arguments(PARSE_ARGV 0 arg LINT_ONLY PROGRAM "")
	tablica_add_test_binary(tablica_windows_console_tests
	    PROGRAM ${arg_PROGRAM}
	    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows_console_test.cpp)
	if(arg_LINT_ONLY)
		set_target_properties(tablica_windows_console_tests PROPERTIES
		    EXCLUDE_FROM_ALL ON)
	endif()
endfunction()

# tablica_add_windows_tests(PROGRAM_TARGET <target> HARNESS <dir>
#                           ZIP <file> WINESERVER <path>
#                           WINE <command>...)
#
# The program built by PROGRAM_TARGET, run under WINE: by the harness
# built in HARNESS (its pipe and console tests, each one test here, so
# that this build runs it and reads its output), on its own, and from the
# zip users unpack, made at ZIP.  WINESERVER keeps one Wine server up for
# them all.  Every test is labelled windows.
function(tablica_add_windows_tests)
	cmake_parse_arguments(PARSE_ARGV 0 arg ""
	    "PROGRAM_TARGET;HARNESS;ZIP;WINESERVER" WINE)

	# Wine keeps its state in a prefix of the tests' own, made on first
	# start; no display, no debug channels, no offer to install Mono or
	# Gecko.
	set(environment WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wineprefix
	    WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
	set(no_display DISPLAY=unset: WAYLAND_DISPLAY=unset:)

	# The first start makes the prefix.  Then one wine server, with the
	# service processes Wine starts beside it, stays up for the whole run
	# instead of being started and stopped for every program, which is
	# slow and can race with the next start.  They are started here with
	# their output on /dev/null: started by a program under test, they
	# would keep its pipes and die writing to them once the test has
	# closed them.
	add_test(NAME wine_prefix
	    COMMAND sh -c "server=$1; shift; \"$@\" cmd /c exit && \"$server\" -w && { \"$server\" -p60 && \"$@\" cmd /c exit; } </dev/null >/dev/null 2>&1" sh
		${arg_WINESERVER} ${arg_WINE})
	add_test(NAME wine_server_stop COMMAND ${arg_WINESERVER} -k)
	add_test(NAME windows_cases COMMAND ${arg_HARNESS}/tablica_pipe_tests)
	# At a console: Wine's, on a pseudo-terminal.
	add_test(NAME windows_console
	    COMMAND ${arg_HARNESS}/tablica_windows_console_tests)
	# The deadlines are some four times what the tests take on a loaded
	# machine; with the windows preset's second try, the whole workflow's
	# tests still end within half an hour.
	set_tests_properties(wine_prefix PROPERTIES
	    FIXTURES_SETUP wine TIMEOUT 120)
	set_tests_properties(wine_server_stop PROPERTIES
	    FIXTURES_CLEANUP wine TIMEOUT 60)
	set_tests_properties(windows_cases PROPERTIES
	    FIXTURES_REQUIRED wine TIMEOUT 240)
	set_tests_properties(windows_console PROPERTIES
	    FIXTURES_REQUIRED wine TIMEOUT 120)

	# tablica.exe runs on its own: it imports only what every Windows
	# has, no C++ or GCC runtime DLL.
	if(CMAKE_OBJDUMP)
		add_test(NAME windows_imports_system_dlls_only
		    COMMAND ${CMAKE_OBJDUMP} -p $<TARGET_FILE:${arg_PROGRAM_TARGET}>)
		set_tests_properties(windows_imports_system_dlls_only PROPERTIES
		    PASS_REGULAR_EXPRESSION "DLL Name: KERNEL32.dll"
		    FAIL_REGULAR_EXPRESSION "DLL Name: lib" TIMEOUT 60)
	endif()

	# The zip, made here by the same CPack configuration as the package
	# step, which runs after the tests; unpacked into an empty folder,
	# its program runs the worked example under Wine.
	get_filename_component(zip_dir ${arg_ZIP} DIRECTORY)
	add_test(NAME windows_zip_package COMMAND ${CMAKE_CPACK_COMMAND}
	    --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${zip_dir})
	cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH tests)
	add_test(NAME windows_zip
	    COMMAND sh ${tests}/package/package_test.sh zip ${arg_ZIP}
		${PROJECT_VERSION} ${CMAKE_OBJDUMP} ${CMAKE_RC_COMPILER} ${PROJECT_SOURCE_DIR} ${arg_WINE})
	set_tests_properties(windows_zip_package PROPERTIES
	    FIXTURES_SETUP windows_zip TIMEOUT 120)
	set_tests_properties(windows_zip PROPERTIES
	    FIXTURES_REQUIRED "wine;windows_zip" TIMEOUT 120)
	set_tests_properties(wine_prefix windows_cases windows_console
	    wine_server_stop windows_zip PROPERTIES ENVIRONMENT "${environment}"
	    ENVIRONMENT_MODIFICATION "${no_display}")

	# ctest -L windows picks them.
	get_property(tests DIRECTORY PROPERTY TESTS)
	set_tests_properties(${tests} PROPERTIES LABELS windows)
endfunction()
