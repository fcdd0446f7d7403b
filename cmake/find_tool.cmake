include_guard(GLOBAL)
# tablica_find_tool(<variable> <find_program arguments>...)
#
# find_program for a tool a test needs.  Under CI, where .ci/run installs
# every tool, a missing one fails the configure; elsewhere the tests that
# need it are left out.
function(tablica_find_tool variable)
	if(DEFINED ENV{CI})
		set(required REQUIRED)
	endif()
	find_program(${variable} ${ARGN} ${required})
endfunction()
