/*
 * Loads the worked example's files, each once at first use, so that the initialisers in texts.h
 * can ask for them before main() starts.
 */
#include "texts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tablica_test
{

std::string
read_whole(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	std::ostringstream content;
	content << file.rdbuf();
	// Only file is tested: an empty file sets the fail bit on content instead, and gives "".
	if (!file) {
		std::fprintf(stderr, "cannot read %s\n", path.c_str());
		std::exit(2);
	}
	return content.str();
}

std::string
worked_example_path(std::string_view suffix)
{
	return TABLICA_WORKED_EXAMPLE + std::string(suffix);
}

const std::string &
worked_example_input()
{
	static const std::string input = read_whole(worked_example_path(".in"));
	return input;
}

const std::string &
worked_example_output()
{
	static const std::string output =
	    read_whole(worked_example_path(".out"));
	return output;
}

} // namespace tablica_test
