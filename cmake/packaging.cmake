# A module, included by CMakeLists.txt; cpack reads the settings it makes,
# and the tests the package's name, from the properties TABLICA_PACKAGE_FILE
# and TABLICA_DEB_ARCHITECTURE of the target tablica.
#
# What a user installs: the Debian package (TABLICA_DEB) and the Windows
# zip, both made by CPack from the install rules below.  The version of
# both is the project's.

set(TABLICA_MAINTAINER "The tablica authors <tablica@users.noreply.example>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

set(CPACK_PACKAGE_VENDOR "The tablica authors")
set(CPACK_PACKAGE_CONTACT "${TABLICA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "read ten whole numbers and report on them")
set(CPACK_PACKAGE_DESCRIPTION
    "tablica asks ten times for a whole number, writes the ten numbers back
on one line, and reports how many of them are zero, positive and even,
and which is the largest.  Then it holds the terminal open until a key
is pressed.  Its prompts and report are in Polish.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

# The changelog is kept by hand, one entry per released version, newest
# first; the newest must be this version.
include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
set(tablica_changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${tablica_changelog})
tablica_changelog_newest(${tablica_changelog} tablica_changelog_version
    tablica_changelog_epoch)
if(NOT tablica_changelog_version STREQUAL PROJECT_VERSION)
	message(FATAL_ERROR "The newest entry of packaging/debian/changelog is "
	    "version ${tablica_changelog_version}, but project() says "
	    "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} on top.")
endif()

# Both packages are the same bytes from the same source: see
# reproducible.cmake, which cpack reads before it makes a package.
find_package(Git QUIET)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/reproducible.cmake)
set(CPACK_TABLICA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TABLICA_GIT "${GIT_EXECUTABLE}")

# The copyright line of LICENSE ("2026 The tablica authors") and the
# licence's terms.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*)$")
	message(FATAL_ERROR "no copyright line in LICENSE")
endif()
set(tablica_copyright "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" tablica_licence_terms)

# Directories the install makes, also while staging a package, get these
# modes whatever the umask of whoever builds it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
	# tablica.exe carries version information and a manifest, from a
	# resource script that windres compiles.  Its version has four parts.
	set(tablica_rc_version ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR})
	set(tablica_manifest_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
	foreach(part IN ITEMS PATCH TWEAK)
		if(PROJECT_VERSION_${part} STREQUAL "")
			set(PROJECT_VERSION_${part} 0)
		endif()
		string(APPEND tablica_rc_version ,${PROJECT_VERSION_${part}})
		string(APPEND tablica_manifest_version .${PROJECT_VERSION_${part}})
	endforeach()
	set(tablica_rc_description
	    "${PROJECT_NAME}: ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
	foreach(name IN ITEMS tablica.rc tablica.manifest)
		configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/${name}.in
		    ${PROJECT_BINARY_DIR}/generated/${name} @ONLY)
	endforeach()
	# windres finds the manifest in the target's include directories.
	target_sources(tablica PRIVATE ${PROJECT_BINARY_DIR}/generated/tablica.rc)
	set_property(SOURCE ${PROJECT_BINARY_DIR}/generated/tablica.rc
	    APPEND PROPERTY OBJECT_DEPENDS
	    ${PROJECT_BINARY_DIR}/generated/tablica.manifest)

	# One folder, tablica-<version>-win64, to unpack: the program beside a
	# README for Windows users and the licence, as text files with Windows
	# line ends.
	foreach(pair IN ITEMS packaging/windows/README.txt.in:README.txt
	    LICENSE:LICENSE.txt)
		string(REPLACE ":" ";" pair ${pair})
		list(GET pair 0 source)
		list(GET pair 1 target)
		file(READ ${PROJECT_SOURCE_DIR}/${source} text)
		if(source MATCHES "[.]in$")
			string(CONFIGURE "${text}" text @ONLY)
		endif()
		string(REPLACE "\n" "\r\n" text "${text}")
		file(WRITE ${PROJECT_BINARY_DIR}/${target} "${text}")
		set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
		    ${PROJECT_SOURCE_DIR}/${source})
		install(FILES ${PROJECT_BINARY_DIR}/${target} DESTINATION .)
	endforeach()
	set(CPACK_GENERATOR ZIP)
	set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
	# The tests make and check the package by this name.
	set_target_properties(tablica PROPERTIES
	    TABLICA_PACKAGE_FILE ${CPACK_PACKAGE_FILE_NAME}.zip)
	set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
	include(CPack)
	return()
endif()

if(NOT TABLICA_DEB)
	install(FILES ${PROJECT_SOURCE_DIR}/doc/tablica.1
	    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
	return()
endif()

# Debian's layout: the manual page and the changelog compressed with
# gzip -9n (no name, no time stamp), and the copyright in Debian's
# machine-readable format, its licence text taken from LICENSE.
find_program(TABLICA_GZIP gzip REQUIRED)
string(REPLACE "\n\n" "\n.\n" tablica_licence_terms "${tablica_licence_terms}")
string(REPLACE "\n" "\n " tablica_licence_terms "${tablica_licence_terms}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
    ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)

set(compressed)
foreach(source IN ITEMS ${PROJECT_SOURCE_DIR}/doc/tablica.1
    ${tablica_changelog})
	get_filename_component(name ${source} NAME)
	set(output ${PROJECT_BINARY_DIR}/debian/${name}.gz)
	add_custom_command(OUTPUT ${output}
	    COMMAND ${TABLICA_GZIP} -9nc ${source} > ${output}
	    DEPENDS ${source}
	    COMMENT "Compressing ${name}")
	list(APPEND compressed ${output})
endforeach()
add_custom_target(tablica_debian_files ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/debian/tablica.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright
    ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's architecture is Debian's name for the machine the program
# is built for: this one's, or, cross-built, the one that dpkg-architecture
# gives for the compiler's GNU triple (arm64 for aarch64-linux-gnu).
if(CMAKE_CROSSCOMPILING)
	find_program(TABLICA_DPKG_ARCHITECTURE dpkg-architecture REQUIRED)
	execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
	    OUTPUT_VARIABLE tablica_triple OUTPUT_STRIP_TRAILING_WHITESPACE
	    COMMAND_ERROR_IS_FATAL ANY)
	execute_process(COMMAND ${CMAKE_COMMAND} -E env CC=${CMAKE_C_COMPILER}
	    ${TABLICA_DPKG_ARCHITECTURE} --host-type ${tablica_triple}
	    --query DEB_HOST_ARCH
	    OUTPUT_VARIABLE tablica_deb_architecture
	    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
else()
	find_program(TABLICA_DPKG dpkg REQUIRED)
	execute_process(COMMAND ${TABLICA_DPKG} --print-architecture
	    OUTPUT_VARIABLE tablica_deb_architecture
	    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(tablica_deb_file
    "${PROJECT_NAME}_${PROJECT_VERSION}_${tablica_deb_architecture}.deb")
# The tests make and check the package by this name.
set_target_properties(tablica PROPERTIES
    TABLICA_PACKAGE_FILE ${tablica_deb_file}
    TABLICA_DEB_ARCHITECTURE ${tablica_deb_architecture})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${tablica_deb_architecture})
set(CPACK_DEBIAN_FILE_NAME ${tablica_deb_file})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out from the binary by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_member_modes.cmake)
include(CPack)
