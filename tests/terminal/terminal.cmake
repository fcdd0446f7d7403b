# The program at a terminal: the pty, ticker, job-control, storm and
# signal-sweep tests, and the toybox they need for one row of shells.

# tablica_add_toybox_test(<command-variable>)
#
# toybox with its stty and dd, for the "mksh with toybox tools" row, built
# once into the build folder from Debian's source package: the test
# toybox_tools, which sets up the fixture toybox.  Sets <command-variable>
# to its command, for a build that lists it for another (driver/).
function(tablica_add_toybox_test command)
	set(words sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/toybox_tools.sh
	    ${CMAKE_CURRENT_BINARY_DIR}/toybox)
	add_test(NAME toybox_tools COMMAND ${words})
	set_tests_properties(toybox_tools PROPERTIES FIXTURES_SETUP toybox
	    TIMEOUT 600 LABELS toybox)
	set(${command} ${words} PARENT_SCOPE)
endfunction()

# tablica_add_dd_dying_of_sigint(<target>)
#
# A dd that dies of SIGINT, as BSD's and macOS's do, for the row of shells
# that runs it: the machine's dd, started with SIGINT and SIGQUIT at their
# default action, built as dd-dying-of-sigint/dd in the build folder.
function(tablica_add_dd_dying_of_sigint target)
	find_program(TABLICA_REAL_DD dd PATHS /usr/bin /bin NO_DEFAULT_PATH)
	if(NOT TABLICA_REAL_DD)
		set(TABLICA_REAL_DD /bin/dd)
	endif()
	add_executable(${target}
	    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dd_dying_of_sigint.cpp)
	# The warnings are the program's build's; the driver of a cross build
	# has none of its own.
	if(TARGET tablica_warnings)
		target_link_libraries(${target} PRIVATE tablica_warnings)
	endif()
	target_compile_definitions(${target} PRIVATE
	    TABLICA_REAL_DD="${TABLICA_REAL_DD}")
	set_target_properties(${target} PROPERTIES OUTPUT_NAME dd
	    RUNTIME_OUTPUT_DIRECTORY
	    ${CMAKE_CURRENT_BINARY_DIR}/dd-dying-of-sigint)
endfunction()

# tablica_add_terminal_tests(PROGRAM_TARGET <target> PAUSE_SCRIPT <file>
#                            [FIXTURES <name>...])
#
# The terminal tests run the program built by PROGRAM_TARGET by its name,
# tablica.  Each needs the fixture toybox and FIXTURES.  PAUSE_SCRIPT is
# the pause's text, for the tests that run it under strace themselves.
function(tablica_add_terminal_tests)
	cmake_parse_arguments(PARSE_ARGV 0 arg ""
	    "PROGRAM_TARGET;PAUSE_SCRIPT" FIXTURES)
	set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
	set(fixtures toybox ${arg_FIXTURES})
	tablica_add_dd_dying_of_sigint(tablica_dd_dying_of_sigint)
	# name|prefix|labels|timeout|sources, a + between two of a kind.
	set(binaries
	    "tablica_pty_tests|pty.|terminal|240|pty_test.cpp+ticker_test.cpp"
	    "tablica_job_control_tests|job.|terminal|120|job_control_test.cpp"
	    "tablica_storm_tests|storm.|terminal+storm|240|storm_test.cpp"
	    # A signal at every system call of the pause's shell: a seeded
	    # sample in the default preset, all of them in the signal-sweep
	    # preset (TABLICA_SWEEP_DEFAULT_STEP=1).
	    "tablica_signal_sweep_tests|sweep.|terminal+signal-sweep|3600|signal_sweep_test.cpp")
	foreach(binary IN LISTS binaries)
		string(REPLACE "|" ";" binary "${binary}")
		list(POP_FRONT binary name prefix labels timeout)
		string(REPLACE "+" ";" labels "${labels}")
		string(REPLACE "+" ";" binary "${binary}")
		list(TRANSFORM binary PREPEND ${dir}/)
		tablica_add_test_binary(${name}
		    PROGRAM $<TARGET_FILE:${arg_PROGRAM_TARGET}> ${binary})
		target_compile_definitions(${name} PRIVATE
		    TABLICA_PAUSE_SCRIPT="${arg_PAUSE_SCRIPT}")
		add_dependencies(${name} ${arg_PROGRAM_TARGET}
		    tablica_dd_dying_of_sigint)
		gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
		    TEST_PREFIX ${prefix} NO_PRETTY_VALUES
		    PROPERTIES TIMEOUT ${timeout} RESOURCE_GROUPS cores:1)
		# Written because a list value (two labels, two fixtures) does
		# not reach gtest_discover_tests' script whole.
		set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
		file(CONFIGURE OUTPUT ${properties} CONTENT [[
if(@name@_TESTS)
	set_tests_properties(${@name@_TESTS} PROPERTIES
	    LABELS "@labels@" FIXTURES_REQUIRED "@fixtures@")
endif()
]] @ONLY)
		set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
		    ${properties})
	endforeach()
endfunction()
