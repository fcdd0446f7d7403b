# tablica_add_cross_linux_tests(HARNESS <dir> [DEB <file> ARCHITECTURE <arch>
#                               EMULATOR <command>...])
#
# Linux on another processor, under qemu-user: every test of the harness
# built in HARNESS (the table of cases through pipes, the terminal and
# job-control tests), each a test of its own here.  With DEB the Debian
# package is made there and checked as the native one is, its program
# run under EMULATOR, then unpacked beside it (the fixture deb_unpacked),
# and the harness runs the packaged program.
function(tablica_add_cross_linux_tests)
	cmake_parse_arguments(PARSE_ARGV 0 arg "" "HARNESS;DEB;ARCHITECTURE"
	    EMULATOR)
	if(arg_DEB)
		cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH tests)
		include(${tests}/package/deb.cmake)
		tablica_add_deb_tests(DEB ${arg_DEB}
		    ARCHITECTURE ${arg_ARCHITECTURE} EMULATOR ${arg_EMULATOR})
		get_filename_component(unpacked ${arg_DEB} DIRECTORY)
		add_test(NAME deb_unpacked
		    COMMAND sh -c "rm -rf \"$2\" && dpkg-deb --extract \"$1\" \"$2\""
			sh ${arg_DEB} ${unpacked}/unpacked)
		set_tests_properties(deb_unpacked PROPERTIES FIXTURES_REQUIRED deb
		    FIXTURES_SETUP deb_unpacked TIMEOUT 60)
	endif()

	# The harness's tests are listed as it is built
	# (tablica_list_emulated_tests).  Written because ctest reads this
	# before the harness may have been built: it then says so.
	set(listed ${arg_HARNESS}/tests.cmake)
	set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/harness_tests.cmake)
	file(CONFIGURE OUTPUT ${wrapper} CONTENT [[
if(EXISTS "@listed@")
	include("@listed@")
else()
	add_test(harness_without_tests sh -c "echo 'the harness in @arg_HARNESS@ has listed no tests: build it, and see what its configure says (without GoogleTest it has none: install libgtest-dev)'; exit 1")
endif()
]] @ONLY)
	set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${wrapper})
endfunction()
