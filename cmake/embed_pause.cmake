# A script, run with cmake -P by the build (a custom command of CMakeLists.txt).
#
# Writes the pause's shell program into a header as one string literal:
#   cmake -DINPUT=src/pause.sh -DOUTPUT=pause_command.h -P embed_pause.cmake
# The text goes in as it stands, comments and all, a line of the file to a
# line of the literal, so that what /bin/sh is handed is exactly the file
# that shellcheck reads.  The header is plain C, for the benchmark's floor.
cmake_policy(VERSION 3.25)
file(READ ${INPUT} script)
get_filename_component(name ${INPUT} NAME)
string(REPLACE "\\" "\\\\" script "${script}")
string(REPLACE "\"" "\\\"" script "${script}")
string(REPLACE "\t" "\\t" script "${script}")
# No ?? can start a trigraph, which a compiler may read or warn of.
string(REPLACE "?" "\\?" script "${script}")
string(REGEX REPLACE "\n$" "" script "${script}")
string(REPLACE "\n" "\\n\"\n    \"" script "${script}")
file(WRITE ${OUTPUT}.new
    "/* Made by the build from ${name}. */\n"
    "static const char pause_command[] =\n"
    "    \"${script}\\n\";\n")
# Left alone when unchanged, so that nothing is rebuilt for nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
