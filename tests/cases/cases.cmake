# tablica_add_pipe_tests(PROGRAM <path> [FIXTURE <name>])
#
# The table of cases through pipes, run against the program at PROGRAM
# (under the emulator of tablica_host, if any).  Each test needs FIXTURE,
# when given.  The tests are named pipe.<suite>.<case>
# (pipe.Output.WorkedExampleByteForByte), with no value after a row's
# name, so that ctest -R can pick a test, a suite or a row.
function(tablica_add_pipe_tests)
	cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;FIXTURE" "")
	tablica_add_test_binary(tablica_pipe_tests PROGRAM ${arg_PROGRAM}
	    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pipe_test.cpp)
	if(arg_FIXTURE)
		set(fixture FIXTURES_REQUIRED ${arg_FIXTURE})
	endif()
	gtest_discover_tests(tablica_pipe_tests DISCOVERY_TIMEOUT 30
	    TEST_PREFIX pipe. NO_PRETTY_VALUES
	    PROPERTIES RESOURCE_GROUPS cores:1 LABELS pipe ${fixture})
endfunction()
