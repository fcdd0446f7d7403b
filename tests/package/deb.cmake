# The Debian package's tests, for the native build and for Linux on another
# processor (cross.cmake), where the packaged program runs under the
# emulator.  Included with package_test and tablica_tool_required set.

# The package is made here by the same CPack configuration as the package
# step, which runs after the tests.
set(deb_dir ${CMAKE_CURRENT_BINARY_DIR}/deb)
set(deb ${deb_dir}/${tablica_deb_file})
add_test(NAME deb_package COMMAND ${CMAKE_CPACK_COMMAND}
    --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${deb_dir})
add_test(NAME deb_files COMMAND sh ${package_test} deb-files
    ${deb} ${PROJECT_VERSION} ${tablica_deb_architecture} ${PROJECT_SOURCE_DIR})
add_test(NAME deb_runs_worked_example
    COMMAND sh ${package_test} deb-run ${deb} ${CMAKE_CROSSCOMPILING_EMULATOR})
set(deb_tests deb_files deb_runs_worked_example)

find_program(TABLICA_MAN man ${tablica_tool_required})
if(TABLICA_MAN)
	add_test(NAME deb_manual COMMAND sh ${package_test} deb-manual ${deb})
	list(APPEND deb_tests deb_manual)
endif()

find_program(TABLICA_LINTIAN lintian ${tablica_tool_required})
if(TABLICA_LINTIAN)
	# At full strictness, informational and experimental tags included,
	# with no overrides.
	add_test(NAME deb_lintian
	    COMMAND ${TABLICA_LINTIAN} --info --display-experimental --pedantic
	    --fail-on error,warning,info,pedantic,experimental,override ${deb})
	list(APPEND deb_tests deb_lintian)
endif()

set_tests_properties(deb_package PROPERTIES FIXTURES_SETUP deb TIMEOUT 300)
set_tests_properties(${deb_tests} PROPERTIES FIXTURES_REQUIRED deb
    TIMEOUT 300)
