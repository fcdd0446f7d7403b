# The GoogleTest side of the tests: what each test binary links.

# Sets <found> to whether GoogleTest is there.  Without it the program
# still builds; the test command then fails with one test that says what
# to install.  Under CI it is a configure error.
function(tablica_find_googletest found)
	if(DEFINED ENV{CI})
		find_package(GTest REQUIRED)
	else()
		find_package(GTest)
	endif()
	if(NOT GTest_FOUND)
		message(WARNING "GoogleTest not found: install libgtest-dev to "
		    "build the tests")
		add_test(NAME googletest_missing COMMAND sh -c
		    "echo 'the tests need GoogleTest: install libgtest-dev'; exit 1")
	endif()
	set(${found} ${GTest_FOUND} PARENT_SCOPE)
endfunction()

# tablica_add_test_support([EMULATOR <command>...] [HOST_WINDOWS])
#
# tablica_host: where the program runs, for host.h, as EMULATOR (nothing
# for a native run) and HOST_WINDOWS say.  tablica_test_support: the
# harness (tablica_test_harness, added before) with what the tests add to
# it: the table of cases, what a test needs from the machine, the shells
# at /bin/sh, storm plans, folders of links, and GoogleTest.  The tests
# keep what they make (folders of links, traces) in the calling folder's
# build folder.
function(tablica_add_test_support)
	cmake_parse_arguments(PARSE_ARGV 0 arg HOST_WINDOWS "" EMULATOR)
	cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH tests)

	# The emulator's command line as string literals,
	# "qemu-arm","-L","/usr/arm-linux-gnueabihf".
	set(literals)
	foreach(word IN LISTS arg_EMULATOR)
		list(APPEND literals "\"${word}\"")
	endforeach()
	list(JOIN literals "," literals)
	add_library(tablica_host INTERFACE)
	target_include_directories(tablica_host INTERFACE ${tests}/support)
	target_compile_definitions(tablica_host INTERFACE
	    "TABLICA_EMULATOR=${literals}"
	    TABLICA_HOST_WINDOWS=$<BOOL:${arg_HOST_WINDOWS}>)

	add_library(tablica_test_support STATIC ${tests}/support/require.cpp
	    ${tests}/support/require.h ${tests}/cases/cases.h
	    ${tests}/terminal/bin_sh.cpp ${tests}/terminal/bin_sh.h
	    ${tests}/terminal/link_folder.cpp ${tests}/terminal/link_folder.h
	    ${tests}/terminal/storm.cpp ${tests}/terminal/storm.h)
	target_include_directories(tablica_test_support PUBLIC
	    ${tests}/support ${tests}/cases ${tests}/terminal)
	target_link_libraries(tablica_test_support PUBLIC tablica_test_harness
	    tablica_host GTest::gtest_main)
	target_compile_definitions(tablica_test_support PRIVATE
	    TABLICA_TEST_DIR="${CMAKE_CURRENT_BINARY_DIR}")
	set_target_properties(tablica_test_support PROPERTIES
	    CXX_EXTENSIONS OFF)
endfunction()

# tablica_add_test_binary(<target> PROGRAM <path> <source>...)
#
# A GoogleTest binary of the tests that runs the program at PROGRAM.
function(tablica_add_test_binary target)
	cmake_parse_arguments(PARSE_ARGV 1 arg "" PROGRAM "")
	add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
	target_link_libraries(${target} PRIVATE tablica_test_support)
	target_compile_definitions(${target} PRIVATE
	    TABLICA_PROGRAM="${arg_PROGRAM}"
	    TABLICA_TEST_DIR="${CMAKE_CURRENT_BINARY_DIR}")
	set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
endfunction()
