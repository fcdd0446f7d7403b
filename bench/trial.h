// Running and timing: a run of a command with a file on standard input and
// standard output on /dev/null, timed, or traced for its memory; and a run
// at a pseudo-terminal of its own, timed from a key to its exit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tablica_bench
{

using Clock = std::chrono::steady_clock;

// A program and its arguments; the Windows build is started by Wine.
using Command = std::vector<std::string>;

// What a run reads on standard input: a file from `from` bytes on.
struct Input {
	std::string path;
	off_t from = 0;
};

struct Run {
	double seconds;
	long tree_peak_kib; // the process and the shell it waited for
};

// Ends the benchmark with the system's error for `what`.
[[noreturn]] void fail(const std::string &what);

// A run that must exit 0, or the benchmark ends.
Run timed_run(const Command &command, const Input &input);
// The process's own peak resident memory, in KiB.
long own_peak_kib(const Command &command, const Input &input);

// Writes `filler_bytes` of `filler`, then `tail`.
Input write_input(const std::string &path, std::size_t filler_bytes,
                  char filler, const std::string &tail);

// A command and the input it is timed on.
struct Trial {
	const Command *command;
	const Input *input;
};

// The least time of each trial over n rounds; within a round the trials run
// in turn, so that a slow moment of the machine does not fall on one alone.
std::vector<double> best_of(int n, const std::vector<Trial> &trials);

// How long any one wait of a run at a terminal may take.
constexpr auto pause_deadline = std::chrono::seconds(10);

// One run at a pseudo-terminal of its own: `typed` is typed at once, and a
// key at the pause once its message has shown and a process sleeps
// reading the terminal.  The time from the key to the exit of the
// session's leader; a run that does not do its part ends the benchmark.
double key_to_exit(const Command &command, std::string_view typed);

} // namespace tablica_bench
