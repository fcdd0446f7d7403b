# A script, run by cpack once it has made the .deb (CPACK_POST_BUILD_SCRIPTS).
#
# It gives the members of the .deb's ar archive (debian-binary,
# control.tar.*, data.tar.*) the mode 100644.  cpack writes them with the
# mode of the files it made them from, which follows the umask of whoever
# builds.
#
# An ar archive is "!<arch>\n", then each member: a header of 60 ASCII
# bytes, the data, and a newline after data of odd length.  In the header
# the mode is the 8 bytes at 40, octal and padded with blanks, and the size
# the 10 bytes at 48, decimal.  Only the mode bytes are written over, in
# place, by dd.

find_program(TABLICA_DD dd REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
	if(NOT deb MATCHES "[.]deb$")
		continue()
	endif()
	file(SIZE ${deb} size)
	file(READ ${deb} magic LIMIT 8)
	if(NOT magic STREQUAL "!<arch>\n")
		message(FATAL_ERROR "${deb} is not an ar archive")
	endif()
	set(mode_file ${deb}.mode)
	file(WRITE ${mode_file} "100644  ")
	set(offset 8)
	while(offset LESS size)
		file(READ ${deb} header OFFSET ${offset} LIMIT 60)
		string(LENGTH "${header}" length)
		if(NOT length EQUAL 60 OR NOT header MATCHES "`\n$")
			message(FATAL_ERROR "${deb}: no ar member header at ${offset}")
		endif()
		string(SUBSTRING "${header}" 40 8 mode)
		string(SUBSTRING "${header}" 48 10 member_size)
		string(STRIP "${mode}" mode)
		string(STRIP "${member_size}" member_size)
		if(NOT mode MATCHES "^100[0-7][0-7][0-7]$"
		    OR NOT member_size MATCHES "^[0-9]+$")
			message(FATAL_ERROR "${deb}: bad ar member header at ${offset}")
		endif()
		math(EXPR mode_offset "${offset} + 40")
		execute_process(COMMAND ${TABLICA_DD} of=${deb} bs=1
		    seek=${mode_offset} conv=notrunc
		    INPUT_FILE ${mode_file} RESULT_VARIABLE status ERROR_VARIABLE error)
		if(NOT status EQUAL 0)
			message(FATAL_ERROR "dd cannot write ${deb}: ${error}")
		endif()
		math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
	endwhile()
	file(REMOVE ${mode_file})
endforeach()
