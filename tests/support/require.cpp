#include "require.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace tablica_test
{

namespace
{

// The reasons given for what this release does not package, which no
// install can mend.
std::vector<std::string> &
unpackaged_reasons()
{
	static std::vector<std::string> reasons;
	return reasons;
}

// Whether the system's packages include `package`, as apt knows them.
// Where apt cannot be asked, the answer is yes: a missing tool is then
// taken to be one that could have been installed.
bool
packaged(const char *package)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	const char *argv[] = {"apt-cache", "show",  "--no-all-versions",
	                      "--",        package, nullptr};
	pid_t pid = -1;
	const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr,
	                                 const_cast<char **>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (spawned != 0)
		return true;
	int status = 0;
	while (waitpid(pid, &status, 0) < 0)
		if (errno != EINTR)
			return true;
	// apt-cache exits 100 for a name it has no record of.
	return !WIFEXITED(status) || WEXITSTATUS(status) != 100;
}

} // namespace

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
	if (!packaged(package)) {
		std::string why = std::string(path) +
		                  " is missing, and this system packages no " +
		                  package;
		unpackaged_reasons().push_back(why);
		return why;
	}
	return std::string(path) + " is missing: install " + package;
}

std::string
missing_built(const char *path, const char *how)
{
	if (access(path, X_OK) == 0)
		return "";
	return std::string(path) + " is missing: " + how;
}

bool
must_fail(const std::string &why_not)
{
	const std::vector<std::string> &reasons = unpackaged_reasons();
	return under_ci() && std::find(reasons.begin(), reasons.end(),
	                               why_not) == reasons.end();
}

} // namespace tablica_test
