# tablica_add_deb_tests(DEB <file> ARCHITECTURE <arch> [EMULATOR <command>...]
#                       [LABELS <label>...])
#
# The Debian package's tests, for the native build and for Linux on
# another processor: the package is made at DEB, for Debian's
# ARCHITECTURE, by the same CPack configuration as the package step, which
# runs after the tests (the fixture deb); then its files, its program (run
# under EMULATOR, if given), its manual page and lintian are checked.
include(find_tool)

function(tablica_add_deb_tests)
	cmake_parse_arguments(PARSE_ARGV 0 arg "" "DEB;ARCHITECTURE"
	    "EMULATOR;LABELS")
	set(package_test ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package_test.sh)
	get_filename_component(deb_dir ${arg_DEB} DIRECTORY)
	add_test(NAME deb_package COMMAND ${CMAKE_CPACK_COMMAND}
	    --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${deb_dir})
	add_test(NAME deb_files COMMAND sh ${package_test} deb-files
	    ${arg_DEB} ${PROJECT_VERSION} ${arg_ARCHITECTURE}
	    ${PROJECT_SOURCE_DIR})
	add_test(NAME deb_runs_worked_example COMMAND sh ${package_test}
	    deb-run ${arg_DEB} ${arg_EMULATOR})
	set(checks deb_files deb_runs_worked_example)

	tablica_find_tool(TABLICA_MAN man)
	if(TABLICA_MAN)
		add_test(NAME deb_manual COMMAND sh ${package_test} deb-manual
		    ${arg_DEB})
		list(APPEND checks deb_manual)
	endif()

	tablica_find_tool(TABLICA_LINTIAN lintian)
	if(TABLICA_LINTIAN)
		# At full strictness, informational and experimental tags
		# included, with no overrides.
		add_test(NAME deb_lintian COMMAND ${TABLICA_LINTIAN} --info
		    --display-experimental --pedantic
		    --fail-on error,warning,info,pedantic,experimental,override
		    ${arg_DEB})
		list(APPEND checks deb_lintian)
	endif()

	set_tests_properties(deb_package PROPERTIES FIXTURES_SETUP deb
	    TIMEOUT 300)
	set_tests_properties(${checks} PROPERTIES FIXTURES_REQUIRED deb
	    TIMEOUT 300)
	if(arg_LABELS)
		set_tests_properties(deb_package ${checks} PROPERTIES
		    LABELS "${arg_LABELS}")
	endif()
endfunction()
