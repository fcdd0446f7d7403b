# A module, included by packaging.cmake and by reproducible.cmake under cpack.
#
# Reads the newest entry of packaging/debian/changelog, which is kept by
# hand in Debian's format, newest entry first:
#
#   tablica (1.0) unstable; urgency=medium
#   ...
#    -- Name <address>  Tue, 22 Dec 2026 07:24:46 +0000
#
# tablica_changelog_newest(FILE VERSION_VARIABLE EPOCH_VARIABLE) sets the
# two variables to that entry's version and to its date in seconds since
# 1970-01-01 00:00:00 UTC.  Used both when configuring and by cpack.

function(tablica_changelog_newest file version_variable epoch_variable)
	file(STRINGS ${file} lines)
	set(version "")
	foreach(line IN LISTS lines)
		if(version STREQUAL "")
			if(line MATCHES "^tablica \\(([^)]+)\\) [a-z]")
				set(version ${CMAKE_MATCH_1})
			elseif(NOT line STREQUAL "")
				message(FATAL_ERROR "${file} does not start with an entry "
				    "\"tablica (VERSION) DISTRIBUTION; ...\": ${line}")
			endif()
		elseif(line MATCHES "^ -- .+>  (.+)$")
			set(date ${CMAKE_MATCH_1})
			break()
		endif()
	endforeach()
	if(NOT DEFINED date)
		message(FATAL_ERROR "${file}: the newest entry has no trailer line "
		    "\" -- Name <address>  date\"")
	endif()

	# The date as RFC 5322 writes it, day of the week and all.
	set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
	if(NOT date MATCHES "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+][0-9][0-9][0-9][0-9])$")
		message(FATAL_ERROR "${file}: the newest entry's date is not "
		    "like \"Tue, 22 Dec 2026 07:24:46 +0000\" but \"${date}\"")
	endif()
	set(weekday ${CMAKE_MATCH_1})
	set(day ${CMAKE_MATCH_2})
	set(month_name ${CMAKE_MATCH_3})
	set(year ${CMAKE_MATCH_4})
	set(hour ${CMAKE_MATCH_5})
	set(minute ${CMAKE_MATCH_6})
	set(second ${CMAKE_MATCH_7})
	string(SUBSTRING ${CMAKE_MATCH_8} 0 1 zone_sign)
	string(SUBSTRING ${CMAKE_MATCH_8} 1 2 zone_hours)
	string(SUBSTRING ${CMAKE_MATCH_8} 3 2 zone_minutes)
	# A leading zero would make math() read the number as octal.
	foreach(name IN ITEMS day hour minute second zone_hours zone_minutes)
		string(REGEX REPLACE "^0(.)" "\\1" ${name} ${${name}})
	endforeach()
	list(FIND months ${month_name} month)
	if(month LESS 0)
		message(FATAL_ERROR "${file}: no month ${month_name} in \"${date}\"")
	endif()
	math(EXPR month "${month} + 1")

	# Days since 1970-01-01 of a date in the Gregorian calendar, counting
	# years from March so that the leap day falls at the end of a year
	# (Howard Hinnant's days_from_civil, for years from 1970 on).
	if(month LESS_EQUAL 2)
		math(EXPR year_from_march "${year} - 1")
		math(EXPR month_from_march "${month} + 9")
	else()
		set(year_from_march ${year})
		math(EXPR month_from_march "${month} - 3")
	endif()
	math(EXPR era "${year_from_march} / 400")
	math(EXPR year_of_era "${year_from_march} - ${era} * 400")
	math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
	math(EXPR days "${era} * 146097 + ${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year} - 719468")
	# 1970-01-01 was a Thursday.
	set(weekdays Thu Fri Sat Sun Mon Tue Wed)
	math(EXPR weekday_index "${days} % 7")
	list(GET weekdays ${weekday_index} real_weekday)
	if(NOT weekday STREQUAL real_weekday)
		message(FATAL_ERROR "${file}: \"${date}\" is a ${real_weekday}")
	endif()

	math(EXPR epoch "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second} - (${zone_sign}1) * (${zone_hours} * 3600 + ${zone_minutes} * 60)")
	set(${version_variable} ${version} PARENT_SCOPE)
	set(${epoch_variable} ${epoch} PARENT_SCOPE)
endfunction()
