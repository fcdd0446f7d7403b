/*
 * Reads the environment for CI, and turns a failed execute check into a message naming the
 * package.
 */
#include "require.h"

#include <unistd.h>

#include <cstdlib>

namespace tablica_test
{

bool
under_ci()
{
	return std::getenv("CI") != nullptr;
}

std::string
missing_program(const char *path, const char *package)
{
	if (access(path, X_OK) == 0)
		return "";
	return std::string(path) + " is missing: install " + package;
}

} // namespace tablica_test
