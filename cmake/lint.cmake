# A module, included by CMakeLists.txt when TABLICA_LINT is on.
#
# The lint, as tests: clang-format and clang-tidy on the sources of every
# target built here, headers included, and shellcheck on every shell script
# in the tree.  One workflow runs it (TABLICA_LINT).  On CI, where .ci/run
# installs the tools, a missing one fails the configure; elsewhere the
# configure names it and how to install it.

# Each tool, and the Debian package that has it.  Without one its tests
# are left out, and the configure says which to install; under CI it
# fails.
find_program(CLANG_FORMAT NAMES clang-format clang-format-14)
find_program(CLANG_TIDY NAMES clang-tidy clang-tidy-14)
find_program(SHELLCHECK NAMES shellcheck)
set(lint_missing)
foreach(tool IN ITEMS CLANG_FORMAT:clang-format CLANG_TIDY:clang-tidy
    SHELLCHECK:shellcheck)
	string(REPLACE ":" ";" tool ${tool})
	list(GET tool 0 variable)
	list(GET tool 1 package)
	if(NOT ${variable})
		list(APPEND lint_missing ${package})
	endif()
endforeach()
if(lint_missing)
	list(JOIN lint_missing ", " names)
	list(JOIN lint_missing " " packages)
	string(CONCAT why "TABLICA_LINT is on, but ${names} not found: "
	    "install with `apt-get install ${packages}`; until then the lint "
	    "runs without ${names}")
	if(DEFINED ENV{CI})
		message(FATAL_ERROR "${why}")
	endif()
	message(WARNING "${why}")
endif()

# The sources of the targets defined in `dir` and below it, as absolute
# paths, appended to the list `out`.
function(tablica_target_sources out dir)
	set(files ${${out}})
	get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
	foreach(target IN LISTS targets)
		get_target_property(sources ${target} SOURCES)
		get_target_property(source_dir ${target} SOURCE_DIR)
		if(NOT sources)
			continue()
		endif()
		foreach(source IN LISTS sources)
			cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
			list(APPEND files ${source})
		endforeach()
	endforeach()
	get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
	foreach(subdir IN LISTS subdirs)
		tablica_target_sources(files ${subdir})
	endforeach()
	set(${out} ${files} PARENT_SCOPE)
endfunction()

set(lint_sources)
tablica_target_sources(lint_sources ${PROJECT_SOURCE_DIR})
list(FILTER lint_sources INCLUDE REGEX "\\.(c|cpp|h)$")
list(REMOVE_DUPLICATES lint_sources)
list(SORT lint_sources)

if(CLANG_FORMAT)
	add_test(NAME clang_format
	    COMMAND ${CLANG_FORMAT} --dry-run --Werror ${lint_sources})
	set_tests_properties(clang_format PROPERTIES LABELS lint)
endif()

# One test for each C++ source, so that they run side by side; each also
# checks the project's headers it includes (.clang-tidy's
# HeaderFilterRegex).
if(CLANG_TIDY AND CMAKE_EXPORT_COMPILE_COMMANDS)
	foreach(source IN LISTS lint_sources)
		if(NOT source MATCHES "\\.cpp$")
			continue()
		endif()
		cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR}
		    OUTPUT_VARIABLE name)
		add_test(NAME clang_tidy/${name}
		    COMMAND ${CLANG_TIDY} -p ${PROJECT_BINARY_DIR} --quiet ${source})
		set_tests_properties(clang_tidy/${name} PROPERTIES LABELS lint)
	endforeach()
endif()

# Every shell script: a .sh file, or a file that starts with a #! line
# naming sh or bash, anywhere in the tree but the build folders.  A script
# with a #! line is checked in the dialect it names; one without (the
# pause, a text the program hands to /bin/sh) as POSIX sh.
if(SHELLCHECK)
	file(GLOB top LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}
	    ${PROJECT_SOURCE_DIR}/* ${PROJECT_SOURCE_DIR}/.*)
	set(candidates)
	foreach(entry IN LISTS top)
		if(entry MATCHES "^(build|\\.git)$")
			continue()
		endif()
		if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${entry})
			file(GLOB_RECURSE found LIST_DIRECTORIES false
			    RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
			    ${PROJECT_SOURCE_DIR}/${entry}/*)
			list(APPEND candidates ${found})
		else()
			list(APPEND candidates ${entry})
		endif()
	endforeach()
	list(SORT candidates)
	foreach(script IN LISTS candidates)
		file(STRINGS ${PROJECT_SOURCE_DIR}/${script} first LIMIT_COUNT 1)
		if(first MATCHES "^#!.*[/ ](ba)?sh( |$)")
			set(dialect)
		elseif(script MATCHES "\\.sh$")
			set(dialect -s sh)
		else()
			continue()
		endif()
		add_test(NAME shellcheck/${script}
		    COMMAND ${SHELLCHECK} ${dialect} ${PROJECT_SOURCE_DIR}/${script})
		set_tests_properties(shellcheck/${script} PROPERTIES LABELS lint)
	endforeach()
endif()
