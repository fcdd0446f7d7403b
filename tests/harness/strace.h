// A command under strace: a dry run that finds its system calls, then runs
// with a signal sent to it as it enters one of them.  Only the command's
// first process is traced, never its children (no -f): strace counts the
// calls for `when=` per process and per call, so an injection under -f
// would hit the children's calls too, and a dry run under -f would count
// with other timing than the runs it plans.  So a plan and the runs it
// plans are traced alike, and the times in the trace (-ttt) are the
// realtime clock's, which realtime_now() reads for what the test does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tablica_test
{

// The realtime clock, in seconds, as strace -ttt shows it.
double realtime_now();

// A signal sent as the traced process enters the nth call named `call`.
struct Injection {
	std::string call;
	unsigned nth = 0;
	std::string signal; // its name without SIG: TERM
};

// How to trace: into `trace_file`, the calls named in `calls` ("" for all
// of them, or "rt_sigsuspend,rt_sigprocmask"), with a signal injected if
// asked.
struct Strace {
	std::string trace_file;
	std::string calls;
	std::optional<Injection> inject;
	// strace, its options and `command`, for exec_command.
	std::vector<std::string>
	command(const std::vector<std::string> &command) const;
};

// A line of the trace.
struct Traced {
	double at = 0;      // when it began, as realtime_now() counts
	std::string name;   // the call's name, "" on another line
	unsigned nth = 0;   // which call of its name, from 1, as when= counts
	double took = -1;   // how long the call took, -1 if it never returned
	std::string signal; // SIGTERM on a line telling of a signal, else ""
	bool injected = false; // strace's own signal (si_code=SI_KERNEL)
	std::string text;      // the line after its time
};

// The trace in `trace_file` so far, line by line.
std::vector<Traced> read_trace(const std::string &trace_file);

} // namespace tablica_test
