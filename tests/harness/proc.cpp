/*
 * Answers questions about running processes from the files under /proc, reading them afresh on
 * each call. A process may vanish between two reads, so a file that cannot be opened gives a
 * skipped entry, an empty name, false or -1. The wait for a renamed child repeats the full scan
 * until its deadline.
 */
#include "proc.h"

#include <sys/stat.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace tablica_test
{

// /proc/PID/stat holds "pid (comm) state ppid pgrp session ...", and comm
// may hold blanks.
std::vector<ProcStat>
processes()
{
	std::vector<ProcStat> all;
	std::error_code error;
	for (const auto &entry :
	     std::filesystem::directory_iterator("/proc", error)) {
		std::ifstream file(entry.path() / "stat");
		std::string line;
		if (!std::getline(file, line))
			continue;
		auto open = line.find('(');
		// The last parenthesis is the one that ends the name, since a name may hold some itself:
		// "12 (a) b) S 1 12 12" gives "a) b", state S, parent 1 and session 12.
		auto close = line.rfind(')');
		if (open == std::string::npos || close == std::string::npos)
			continue;
		ProcStat stat;
		stat.pid = std::atoi(line.c_str());
		stat.comm = line.substr(open + 1, close - open - 1);
		std::istringstream rest(line.substr(close + 1));
		pid_t group = 0;
		if (rest >> stat.state >> stat.parent >> group >> stat.session)
			all.push_back(stat);
	}
	return all;
}

std::string
process_name(pid_t pid)
{
	std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
	std::string name;
	std::getline(comm, name);
	return name;
}

// /proc/PID/syscall holds the number of the call the process is in and
// its arguments, the first one, a read's descriptor, in hexadecimal.
bool
reads_terminal(pid_t pid, dev_t terminal)
{
	const std::string proc = "/proc/" + std::to_string(pid);
	std::ifstream call_file(proc + "/syscall");
	long call = -1;
	std::string fd;
	// A process that is not blocked shows a word here instead of a number, so the extraction fails
	// and the answer is false.
	if (!(call_file >> call >> fd) || call != SYS_read)
		return false;
	const std::string file =
	    proc + "/fd/" + std::to_string(std::stoul(fd, nullptr, 16));
	struct stat device = {};
	// Compares device numbers, not paths, so the name the terminal was opened under does not
	// matter.
	return stat(file.c_str(), &device) == 0 && S_ISCHR(device.st_mode) &&
	       device.st_rdev == terminal;
}

long
peak_resident_kib(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	// From "VmHWM:   1234 kB" the 6 skips the label, and strtol passes the blanks and stops at the
	// unit, giving 1234.
	while (std::getline(status, line))
		if (line.rfind("VmHWM:", 0) == 0)
			return std::strtol(line.c_str() + 6, nullptr, 10);
	return -1;
}

pid_t
live_child_of(pid_t parent)
{
	// A zombie stays listed until its parent reaps it, so it is passed over.
	for (const auto &process : processes())
		if (process.parent == parent && process.state != 'Z')
			return process.pid;
	return -1;
}

pid_t
wait_for_child_not_named(pid_t parent, std::string_view name,
                         std::chrono::steady_clock::duration timeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		const pid_t child = live_child_of(parent);
		if (child > 0 && process_name(child) != name)
			return child;
		if (std::chrono::steady_clock::now() >= deadline)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

} // namespace tablica_test
