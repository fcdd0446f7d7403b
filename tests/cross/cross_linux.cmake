# Linux on another processor, under qemu-user: every test of the harness
# (the table of cases through pipes, the terminal and job-control tests).
# With TABLICA_DEB the Debian package is made and checked as the native
# one is, then unpacked, and the harness runs the packaged program.
# Included by cross.cmake.
if(TABLICA_DEB)
	if(DEFINED ENV{CI})
		set(tablica_tool_required REQUIRED)
	endif()
	set(package_test ${CMAKE_CURRENT_SOURCE_DIR}/package/package_test.sh)
	include(${CMAKE_CURRENT_SOURCE_DIR}/package/deb.cmake)

	set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/deb/unpacked)
	add_test(NAME deb_unpacked
	    COMMAND sh -c "rm -rf \"$2\" && dpkg-deb --extract \"$1\" \"$2\""
		sh ${deb} ${unpacked})
	set_tests_properties(deb_unpacked PROPERTIES FIXTURES_REQUIRED deb
	    FIXTURES_SETUP deb_unpacked TIMEOUT 60)
endif()

# The harness's tests are listed as it is built (emulated.cmake): ctest
# reads the list when it runs.
set(harness_tests ${CMAKE_CURRENT_BINARY_DIR}/harness/tests.cmake)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/harness_tests.cmake
    "if(EXISTS \"${harness_tests}\")\n"
    "\tinclude(\"${harness_tests}\")\n"
    "else()\n"
    "\tadd_test(harness_without_tests sh -c \"echo 'the harness in "
    "${CMAKE_CURRENT_BINARY_DIR}/harness has listed no tests: build it, "
    "and see what its configure says (without GoogleTest it has none: "
    "install libgtest-dev)'; exit 1\")\n"
    "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_BINARY_DIR}/harness_tests.cmake)
