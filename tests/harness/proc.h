// What Linux's /proc tells of the processes on the machine.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tablica_test
{

// A process as /proc/PID/stat shows it (S asleep, T stopped, Z a zombie).
struct ProcStat {
	pid_t pid = 0;
	std::string comm;
	char state = 0;
	pid_t parent = 0;
	pid_t session = 0;
};

// Every process on the machine.
std::vector<ProcStat> processes();

// A live process whose parent is `parent`, or -1.
pid_t live_child_of(pid_t parent);
// Waits until a live child of `parent` runs under a name other than `name`
// (a child forked from it has its name until it execs another program);
// the child, or -1 if there is none by the deadline.
pid_t wait_for_child_not_named(pid_t parent, std::string_view name,
                               std::chrono::steady_clock::duration timeout);
// The name the process runs under, or "" once it has gone.
std::string process_name(pid_t pid);
// Whether the process is in read() on the terminal device `terminal` (its
// state aside: a sleeping process waits there).
bool reads_terminal(pid_t pid, dev_t terminal);
// The process's peak resident memory so far, in KiB, or -1.
long peak_resident_kib(pid_t pid);

} // namespace tablica_test
