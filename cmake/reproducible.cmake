# A cpack project config file (CPACK_PROJECT_CONFIG_FILE), read by cpack.
#
# cpack includes it before it makes each package, so that the .deb and
# the zip come out the same, byte for byte, whoever builds them, from
# whatever folder, with whatever umask and time zone, at whatever time.
#
# Every time stamp that cpack, and the strip it runs, write into a package
# follows the environment variable SOURCE_DATE_EPOCH, in seconds since
# 1970.  When it is not set, it is taken from the source: the time of the
# last commit when the source is a git work tree, otherwise (an unpacked
# tarball, say) the date of the changelog's newest entry.

if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
	set(source ${CPACK_TABLICA_SOURCE_DIR})
	set(epoch "")
	# Only a work tree whose top is the source itself: a tarball unpacked
	# inside some other work tree must not take that one's commit.
	if(CPACK_TABLICA_GIT AND EXISTS ${source}/.git)
		execute_process(COMMAND ${CPACK_TABLICA_GIT} -C ${source}
		    rev-parse --show-toplevel
		    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
		    RESULT_VARIABLE status ERROR_QUIET)
		if(status EQUAL 0)
			file(REAL_PATH ${top} top)
			file(REAL_PATH ${source} real_source)
		endif()
		if(status EQUAL 0 AND top STREQUAL real_source)
			execute_process(COMMAND ${CPACK_TABLICA_GIT} -C ${source}
			    log -1 --format=%ct
			    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
			    RESULT_VARIABLE status)
			if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
				message(FATAL_ERROR "git cannot tell the time of the "
				    "last commit in ${source}")
			endif()
		endif()
	endif()
	if(epoch STREQUAL "")
		include(${source}/cmake/changelog.cmake)
		tablica_changelog_newest(${source}/packaging/debian/changelog
		    version epoch)
	endif()
	set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# A zip entry's DOS date and time are local time: make it UTC.  This must
# come before anything in cpack reads the time zone.
set(ENV{TZ} UTC0)
