/*
 * Checks what a row needs and puts its shell at /bin/sh. missing_for looks for the shell, then its
 * tools, then the right to mount, and reports the first lack it meets. put_at_bin_sh changes the
 * process that calls it for good, so call it in a child, before the exec.
 */
#include "bin_sh.h"

#include "link_folder.h"
#include "require.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace tablica_test
{

namespace
{

// Whether this machine lets a process have a /bin/sh of its own.
bool
can_replace_bin_sh()
{
	// Tried in a forked child, so that the tests' own process stays in its namespaces. Binding
	// /bin/sh over itself needs the same rights as binding another shell. The static keeps the
	// answer, so later calls do not fork.
	static const bool can = [] {
		pid_t pid = fork();
		if (pid == 0)
			_exit(put_at_bin_sh("/bin/sh") ? 0 : 1);
		int status = 0;
		return pid > 0 && waitpid(pid, &status, 0) == pid &&
		       WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}();
	return can;
}

} // namespace

const char *
name_of(Instant instant)
{
	switch (instant) {
	case Instant::first_trap:
		return "before the first trap is set";
	case Instant::first_utility:
		return "before the first utility starts";
	case Instant::message:
		return "before the message shows";
	}
	return "";
}

std::optional<Instant>
may_miss_until(const BinSh &shell, int sig)
{
	for (const Allowance &allowed : shell.may_miss)
		if (std::find(allowed.signals.begin(), allowed.signals.end(),
		              sig) != allowed.signals.end())
			return allowed.until;
	return std::nullopt;
}

void
PrintTo(const BinSh &shell, std::ostream *out)
{
	*out << shell.name;
}

std::string
bin_sh_name(const testing::TestParamInfo<BinSh> &row)
{
	return row.param.name;
}

bool
put_at_bin_sh(const char *shell)
{
	if (unshare(CLONE_NEWNS) != 0) {
		// Read before unshare: in the new user namespace both ids read as the overflow id until
		// the maps are written.
		uid_t uid = getuid();
		gid_t gid = getgid();
		if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
			return false;
		// Without privilege, the kernel refuses the gid_map write below until setgroups is denied.
		// Each temporary stream flushes and closes as its statement ends, which keeps this order.
		std::ofstream("/proc/self/setgroups") << "deny";
		std::ofstream("/proc/self/uid_map")
		    << uid << ' ' << uid << " 1";
		std::ofstream("/proc/self/gid_map")
		    << gid << ' ' << gid << " 1";
	}
	// Private first: as root, with a shared /, the bind would otherwise spread to the namespace we
	// came from.
	return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ==
	           0 &&
	       mount(shell, "/bin/sh", nullptr, MS_BIND, nullptr) == 0;
}

std::string
missing_for(const BinSh &shell)
{
	std::string why = missing_program(shell.path, shell.package);
	if (why.empty() && shell.tools == Tools::busybox)
		why = missing_program("/usr/bin/busybox", "busybox");
	if (why.empty() && shell.tools == Tools::toybox) {
		why = missing_built(TABLICA_TEST_DIR "/toybox/bin/dd",
		                    "tests/terminal/toybox_tools.sh builds it");
		std::ifstream reason(TABLICA_TEST_DIR "/toybox/missing");
		std::string line;
		if (!why.empty() && std::getline(reason, line))
			why += " (" + line + ")";
	}
	if (why.empty() && shell.tools == Tools::dd_dying_of_sigint)
		why = missing_built(TABLICA_TEST_DIR "/dd-dying-of-sigint/dd",
		                    "the build makes it");
	if (why.empty() && !can_replace_bin_sh())
		why = "no mount namespace here to put another shell at /bin/sh";
	return why;
}

std::string
tools_directory(const BinSh &shell)
{
	switch (shell.tools) {
	case Tools::own:
		return "";
	case Tools::busybox: {
		static const std::string dir = link_directory(
		    TABLICA_TEST_DIR "/busybox-tools",
		    {{"stty", "/usr/bin/busybox"}, {"dd", "/usr/bin/busybox"}});
		return dir;
	}
	case Tools::toybox:
		return TABLICA_TEST_DIR "/toybox/bin";
	case Tools::dd_dying_of_sigint:
		return TABLICA_TEST_DIR "/dd-dying-of-sigint";
	}
	return "";
}

std::string
tools_path(const BinSh &shell)
{
	const std::string dir = tools_directory(shell);
	// No directory gives "" rather than ":" and PATH, whose empty first entry would mean the
	// current directory.
	return dir.empty() ? "" : dir + ":" + std::getenv("PATH");
}

} // namespace tablica_test
