# tablica_add_package_tests(PROGRAM_TARGET <target> [DEB <file>
#                           ARCHITECTURE <arch>])
#
# The manual page and what users install, for the program built by
# PROGRAM_TARGET, all labelled package (ctest -L package): the page's
# lint; the page's and the README's piped examples, which show what the
# program really writes; and the install, or with DEB the Debian package
# of Debian's ARCHITECTURE (deb.cmake).  In the build that runs the lint
# (TABLICA_LINT), which looks at the sources, also documents_test: every
# path, test name and ctest pattern the documents give is in the tree and
# in this build's ctest -N.
include(find_tool)
include(${CMAKE_CURRENT_LIST_DIR}/deb.cmake)

function(tablica_add_package_tests)
	cmake_parse_arguments(PARSE_ARGV 0 arg ""
	    "PROGRAM_TARGET;DEB;ARCHITECTURE" "")
	set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
	set(tests)

	tablica_find_tool(TABLICA_MANDOC mandoc)
	if(TABLICA_MANDOC)
		add_test(NAME manual_lint COMMAND ${TABLICA_MANDOC} -Tlint
		    -Wwarning ${PROJECT_SOURCE_DIR}/doc/tablica.1)
		# Any message at all is a fault.
		set_tests_properties(manual_lint PROPERTIES
		    FAIL_REGULAR_EXPRESSION ".")
		list(APPEND tests manual_lint)
	endif()

	foreach(document IN ITEMS manual:doc/tablica.1 readme:README.md)
		string(REPLACE ":" ";" document ${document})
		list(GET document 0 name)
		list(GET document 1 file)
		add_test(NAME ${name}_examples COMMAND sh ${dir}/examples_test.sh
		    ${PROJECT_SOURCE_DIR}/${file}
		    $<TARGET_FILE:${arg_PROGRAM_TARGET}>)
		set_tests_properties(${name}_examples PROPERTIES TIMEOUT 120)
		list(APPEND tests ${name}_examples)
	endforeach()

	if(TABLICA_LINT)
		add_test(NAME documents COMMAND sh ${dir}/documents_test.sh
		    ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${CMAKE_CTEST_COMMAND})
		set_tests_properties(documents PROPERTIES TIMEOUT 120)
		list(APPEND tests documents)
	endif()

	if(arg_DEB)
		tablica_add_deb_tests(DEB ${arg_DEB}
		    ARCHITECTURE ${arg_ARCHITECTURE} LABELS package)
	else()
		add_test(NAME install COMMAND sh ${dir}/package_test.sh install
		    ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
		set_tests_properties(install PROPERTIES TIMEOUT 120)
		list(APPEND tests install)
	endif()
	set_tests_properties(${tests} PROPERTIES LABELS package)
endfunction()
