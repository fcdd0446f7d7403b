# The tests built natively to drive Linux on another processor under an
# emulator (qemu-user).

# tablica_add_emulated_program(PROGRAM <path> EMULATOR <command>...)
# tablica_add_emulated_program(LINT_ONLY)
#
# The terminal tests look for the program by its name, tablica, in /proc
# and at a shell's job table, so under an emulator they run
# tablica_emulated in its place: it starts the emulator through a link
# named tablica, which gives the process that name, with the program at
# PROGRAM and its arguments.  LINT_ONLY defines it outside the default
# build, so that the native build's lint sees its sources.
function(tablica_add_emulated_program)
	cmake_parse_arguments(PARSE_ARGV 0 arg LINT_ONLY PROGRAM EMULATOR)
	cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH tests)
	add_executable(tablica_emulated ${tests}/cross/emulated_tablica.cpp
	    ${tests}/support/host.h)
	target_link_libraries(tablica_emulated PRIVATE tablica_host
	    tablica_test_harness)
	target_compile_features(tablica_emulated PRIVATE cxx_std_17)
	set_target_properties(tablica_emulated PROPERTIES CXX_EXTENSIONS OFF)
	if(arg_LINT_ONLY)
		target_compile_definitions(tablica_emulated PRIVATE
		    TABLICA_PROGRAM="" TABLICA_EMULATOR_LINK="")
		set_target_properties(tablica_emulated PROPERTIES
		    EXCLUDE_FROM_ALL ON)
		return()
	endif()

	list(GET arg_EMULATOR 0 emulator)
	if(NOT IS_ABSOLUTE ${emulator})
		find_program(TABLICA_EMULATOR_PATH ${emulator} REQUIRED)
		set(emulator ${TABLICA_EMULATOR_PATH})
	endif()
	set(link ${CMAKE_CURRENT_BINARY_DIR}/emulator/tablica)
	file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/emulator)
	file(CREATE_LINK ${emulator} ${link} SYMBOLIC)
	target_compile_definitions(tablica_emulated PRIVATE
	    TABLICA_PROGRAM="${arg_PROGRAM}" TABLICA_EMULATOR_LINK="${link}")
	set_target_properties(tablica_emulated PROPERTIES OUTPUT_NAME tablica
	    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/emulated)
endfunction()

# tablica_list_emulated_tests(<file> [TEST <name> <command>...])
#
# The build that drives these tests runs every one of them as a test of
# its own, so it includes <file>, written here: it includes the lists that
# gtest_discover_tests writes as these tests are built, and adds TEST.
# Written because those lists exist only once this build has run, in a
# build folder that the driving build's ctest reads from outside.
function(tablica_list_emulated_tests file)
	cmake_parse_arguments(PARSE_ARGV 1 arg "" "" TEST)
	get_property(lists DIRECTORY PROPERTY TEST_INCLUDE_FILES)
	set(text "")
	foreach(list IN LISTS lists)
		string(APPEND text "include(\"${list}\")\n")
	endforeach()
	if(arg_TEST)
		list(POP_FRONT arg_TEST name)
		list(JOIN arg_TEST "\" \"" words)
		get_test_property(${name} FIXTURES_SETUP setup)
		get_test_property(${name} TIMEOUT timeout)
		get_test_property(${name} LABELS labels)
		string(APPEND text "add_test(${name} \"${words}\")\n"
		    "set_tests_properties(${name} PROPERTIES FIXTURES_SETUP "
		    "\"${setup}\" TIMEOUT ${timeout} LABELS \"${labels}\")\n")
	endif()
	file(WRITE ${file} "${text}")
endfunction()
