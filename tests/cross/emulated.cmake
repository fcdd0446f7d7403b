# The tests built on their own to drive Linux on another processor under
# an emulator (qemu-user), TABLICA_EMULATOR, a command with its arguments.
# Included by this folder's CMakeLists.txt.

# The terminal tests look for the program by its name, tablica, in /proc
# and at a shell's job table, so they run tablica_emulated in its place:
# it starts the emulator through a link named tablica, which gives the
# process that name, with the program and its arguments.
list(GET TABLICA_EMULATOR 0 emulator_command)
if(NOT IS_ABSOLUTE ${emulator_command})
	find_program(TABLICA_EMULATOR_PATH ${emulator_command} REQUIRED)
	set(emulator_command ${TABLICA_EMULATOR_PATH})
endif()
set(emulator_link ${CMAKE_CURRENT_BINARY_DIR}/emulator/tablica)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/emulator)
file(CREATE_LINK ${emulator_command} ${emulator_link} SYMBOLIC)
target_compile_definitions(tablica_emulated PRIVATE
    TABLICA_PROGRAM="${TABLICA_PROGRAM}"
    TABLICA_EMULATOR_LINK="${emulator_link}")
set_target_properties(tablica_emulated PROPERTIES OUTPUT_NAME tablica
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/emulated)

# The build that drives these tests runs every one of them as a test of its
# own: it includes tests.cmake, which includes the lists of tests that
# gtest_discover_tests writes as these tests are built.
function(tablica_list_emulated_tests)
	get_property(lists DIRECTORY PROPERTY TEST_INCLUDE_FILES)
	set(text "")
	foreach(list IN LISTS lists)
		string(APPEND text "include(\"${list}\")\n")
	endforeach()
	file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/tests.cmake "${text}")
endfunction()
