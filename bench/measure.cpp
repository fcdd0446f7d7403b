// Measures tablica against the C floor and prints the figures.
//
//   tablica_measure PROGRAM FLOOR WORKDIR [PAIRS [WINE WINDOWS_PROGRAM]]
//
// Whole runs are timed alternately, program and floor, after a warm-up,
// with the worked example on standard input and standard output on
// /dev/null.  A process's own peak resident memory is read from
// /proc/PID/status at its exit, where ptrace stops it with its memory still
// mapped; the figure wait4 gives also covers the shell the pause starts.
// The POSIX pause's time from a key to the program's exit is taken at a
// pseudo-terminal, against a floor timed in the same way: a shell that
// reads one key with stty and dd.  Given Wine and the Windows build, the
// time per byte of reading blanks is compared between it and the program,
// with start-up taken off.

#include "figures.h"
#include "texts.h"
#include "trial.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace tablica_bench;

constexpr std::size_t mib = 1 << 20;

// The inputs, each written once.  The inputs of blanks then a number are
// the tails of one file.
struct Inputs {
	Input example; // the worked example
	Input blanks;  // 256 MiB of blanks, then "5\n"
	Input digits;  // a 256 MiB string of nines
};

Inputs
write_inputs(const std::string &dir)
{
	return {{tablica_test::worked_example_path(".in")},
	        write_input(dir + "/blanks.txt", 256 * mib, ' ', "5\n"),
	        write_input(dir + "/digits.txt", 256 * mib, '9', "")};
}

// `blank_bytes` blanks, then the number 5 and a line end.
Input
blanks_then_number(const Inputs &inputs, std::size_t blank_bytes)
{
	return {inputs.blanks.path,
	        static_cast<off_t>((256 * mib) - blank_bytes)};
}

// 1. Whole runs on the worked example, the program and the floor in turn,
// after a warm-up.
struct WholeRuns {
	int pairs;
	double program_median;
	double floor_median;
	long program_tree_kib;
	long floor_tree_kib;
};

WholeRuns
whole_runs(const Command &program, const Command &floor, const Input &example,
           int pairs)
{
	for (int i = 0; i < 20; i++) {
		timed_run(program, example);
		timed_run(floor, example);
	}
	std::vector<double> program_times;
	std::vector<double> floor_times;
	WholeRuns runs{pairs, 0, 0, 0, 0};
	for (int i = 0; i < pairs; i++) {
		Run a = timed_run(program, example);
		Run b = timed_run(floor, example);
		program_times.push_back(a.seconds);
		floor_times.push_back(b.seconds);
		runs.program_tree_kib =
		    std::max(runs.program_tree_kib, a.tree_peak_kib);
		runs.floor_tree_kib =
		    std::max(runs.floor_tree_kib, b.tree_peak_kib);
	}
	runs.program_median = median(program_times);
	runs.floor_median = median(floor_times);
	return runs;
}

void
print(const WholeRuns &runs)
{
	const double ratio = runs.program_median / runs.floor_median;
	std::printf("whole run, worked example, %d pairs after 20 warm-up\n",
	            runs.pairs);
	std::printf("  tablica median   %8.1f us\n", runs.program_median * 1e6);
	std::printf("  C floor median   %8.1f us\n", runs.floor_median * 1e6);
	std::printf("  ratio            %8.3f       (%s)\n", ratio,
	            verdict(targets.whole_run_ratio, ratio).c_str());
}

// 2. The peak resident memory of a run on the worked example, the
// process's own; the whole runs give it with the pause's shell.
struct PeakMemory {
	long program_kib;
	long floor_kib;
};

PeakMemory
peak_memory(const Command &program, const Command &floor, const Input &example)
{
	return {own_peak_kib(program, example), own_peak_kib(floor, example)};
}

void
print(const PeakMemory &peak, const WholeRuns &runs)
{
	const long difference = peak.program_kib - peak.floor_kib;
	std::printf("peak resident memory, worked example\n");
	std::printf("  tablica          %8ld KiB   (with the pause's shell: "
	            "%ld KiB)\n",
	            peak.program_kib, runs.program_tree_kib);
	std::printf("  C floor          %8ld KiB   (with the pause's shell: "
	            "%ld KiB)\n",
	            peak.floor_kib, runs.floor_tree_kib);
	std::printf("  difference       %8ld KiB   (%s)\n", difference,
	            verdict(targets.memory_difference_kib,
	                    static_cast<double>(difference))
	                .c_str());
}

// 3. The POSIX pause's time from a key to the program's exit, at a
// pseudo-terminal of its own for each run, against the least a pause in
// the shell can do, timed the same way in turn with it.  Each run waits
// for the message and then for a process of the session to sleep in a
// read of the terminal, before the key is typed.
constexpr int pause_runs = 60;
constexpr int pause_warm_up = 5;
using tablica_test::pause_prompt;
using tablica_test::typed_numbers;
// The floor: the message, one key read by dd in non-canonical mode, the
// settings put back and the line ended.
std::string
floor_pause()
{
	return "saved=$(stty -g)\n"
	       "stty -icanon -echo min 1 time 0\n"
	       "printf '%s' '" +
	       std::string(pause_prompt) +
	       "'\n"
	       "dd bs=1 count=1 >/dev/null 2>&1\n"
	       "stty \"$saved\"\n"
	       "echo\n";
}

struct KeyToExit {
	double program_median;
	double program_p95;
	double floor_median;
	double floor_p95;
};

KeyToExit
pause_key_to_exit(const Command &program)
{
	const Command floor = {"/bin/sh", "-c", floor_pause()};
	for (int i = 0; i < pause_warm_up; i++) {
		key_to_exit(program, typed_numbers);
		key_to_exit(floor, "");
	}
	std::vector<double> program_times;
	std::vector<double> floor_times;
	for (int i = 0; i < pause_runs; i++) {
		program_times.push_back(key_to_exit(program, typed_numbers));
		floor_times.push_back(key_to_exit(floor, ""));
	}
	return {median(program_times), p95(program_times), median(floor_times),
	        p95(floor_times)};
}

void
print(const KeyToExit &key)
{
	const double ratio = key.program_median / key.floor_median;
	std::printf("pause at a pseudo-terminal, key to exit, %d runs each "
	            "after %d warm-up\n",
	            pause_runs, pause_warm_up);
	std::printf("                       median       p95\n");
	std::printf("  tablica           %8.2f ms %8.2f ms\n",
	            key.program_median * 1e3, key.program_p95 * 1e3);
	std::printf("  stty and dd floor %8.2f ms %8.2f ms\n",
	            key.floor_median * 1e3, key.floor_p95 * 1e3);
	std::printf("  ratio of medians  %8.2f     (%s)\n", ratio,
	            verdict(targets.key_to_exit_ratio, ratio).c_str());
}

// 4. The program's time as the input grows, best of three.
constexpr std::size_t blank_sizes[3] = {64 * mib, 128 * mib, 256 * mib};

struct GrowingInput {
	double blanks_seconds[3]; // after each of blank_sizes
	double digits_seconds;
};

GrowingInput
growing_input(const Command &program, const Inputs &inputs)
{
	Input tails[3];
	for (int k = 0; k < 3; k++)
		tails[k] = blanks_then_number(inputs, blank_sizes[k]);
	const std::vector<double> blanks = best_of(3, {{&program, &tails[0]},
	                                               {&program, &tails[1]},
	                                               {&program, &tails[2]}});
	const double digits = best_of(3, {{&program, &inputs.digits}})[0];
	return {{blanks[0], blanks[1], blanks[2]}, digits};
}

void
print(const GrowingInput &growing)
{
	std::printf("growing input, tablica, best of three\n");
	double per_byte[3] = {};
	for (int k = 0; k < 3; k++) {
		const double t = growing.blanks_seconds[k];
		per_byte[k] = t / static_cast<double>(blank_sizes[k]);
		std::printf("  %3zu MiB of blanks, then a number   %6.3f s  "
		            "(%.2f ns/byte)\n",
		            blank_sizes[k] / mib, t, per_byte[k] * 1e9);
	}
	std::printf("  %s\n", verdict(targets.blanks_256_mib_seconds,
	                              growing.blanks_seconds[2])
	                          .c_str());
	std::printf("  time per byte, 256 MiB against 64 MiB: %.2f\n",
	            per_byte[2] / per_byte[0]);
	std::printf(
	    "  256 MiB digit string (a failed read) %6.3f s  (%s)\n",
	    growing.digits_seconds,
	    verdict(targets.digits_256_mib_seconds, growing.digits_seconds)
	        .c_str());
}

// 5. The program's own peak resident memory as the input grows.
struct MemoryGrowth {
	long small_kib; // 1 KiB of input
	long blanks_kib;
	long digits_kib;
};

MemoryGrowth
memory_growth(const Command &program, const Inputs &inputs)
{
	return {own_peak_kib(program, blanks_then_number(inputs, 1024 - 2)),
	        own_peak_kib(program, blanks_then_number(inputs, 256 * mib)),
	        own_peak_kib(program, inputs.digits)};
}

void
print(const MemoryGrowth &memory)
{
	const long growth =
	    std::max(memory.blanks_kib, memory.digits_kib) - memory.small_kib;
	std::printf("peak resident memory as the input grows\n");
	std::printf("  1 KiB of input               %8ld KiB\n",
	            memory.small_kib);
	std::printf("  256 MiB of blanks            %8ld KiB\n",
	            memory.blanks_kib);
	std::printf("  256 MiB of digits            %8ld KiB\n",
	            memory.digits_kib);
	std::printf(
	    "  growth                       %8ld KiB  (%s)\n", growth,
	    verdict(targets.memory_growth_kib, static_cast<double>(growth))
	        .c_str());
}

// 6. The Windows build under Wine against the program, best of five, the
// four runs of a round in turn.  Starting Wine, and the command
// interpreter for the pause, takes tens of milliseconds, so the time per
// byte is the difference between 64 MiB of blanks then a number and the
// number alone, over the 64 MiB.
struct WindowsBuild {
	double windows_seconds[2]; // the number alone; after 64 MiB of blanks
	double native_seconds[2];
};

WindowsBuild
windows_build(const Command &windows, const Command &program,
              const Inputs &inputs)
{
	const Input tiny = blanks_then_number(inputs, 0);
	const Input wide = blanks_then_number(inputs, 64 * mib);
	for (const Command *build : {&windows, &program})
		timed_run(*build, tiny); // warm-up
	const std::vector<double> best = best_of(5, {{&windows, &tiny},
	                                             {&windows, &wide},
	                                             {&program, &tiny},
	                                             {&program, &wide}});
	return {{best[0], best[1]}, {best[2], best[3]}};
}

void
print(const WindowsBuild &build)
{
	const double bytes = static_cast<double>(64 * mib);
	const double windows_ns =
	    (build.windows_seconds[1] - build.windows_seconds[0]) / bytes * 1e9;
	const double native_ns =
	    (build.native_seconds[1] - build.native_seconds[0]) / bytes * 1e9;
	const double ratio = windows_ns / native_ns;
	std::printf("Windows build under Wine (Wine's C runtime, not "
	            "Microsoft's), best of five\n");
	std::printf("                                        tablica.exe    "
	            "tablica\n");
	std::printf("  the number alone                      %8.3f s  %8.3f "
	            "s\n",
	            build.windows_seconds[0], build.native_seconds[0]);
	std::printf("  64 MiB of blanks, then the number     %8.3f s  %8.3f "
	            "s\n",
	            build.windows_seconds[1], build.native_seconds[1]);
	std::printf("  time per byte, start-up taken off     %8.2f ns %8.2f "
	            "ns\n",
	            windows_ns, native_ns);
	std::printf("  ratio, Windows build to native        %8.2f    (%s)\n",
	            ratio, verdict(targets.windows_ratio, ratio).c_str());
}

// The command line: the program, the floor, a folder for the inputs, the
// number of pairs of whole runs, and Wine with the Windows build if given.
struct Arguments {
	Command program;
	Command floor;
	std::string dir;
	int pairs = 400;
	Command windows;
};

[[noreturn]] void
usage(const char *name)
{
	std::fprintf(stderr,
	             "usage: %s PROGRAM FLOOR WORKDIR "
	             "[PAIRS [WINE WINDOWS_PROGRAM]]\n"
	             "PAIRS is a whole number from 1 to 1000000 "
	             "(400 if not given)\n",
	             name);
	std::exit(2);
}

Arguments
arguments(int argc, char **argv)
{
	const char *name = argc > 0 ? argv[0] : "tablica_measure";
	if (argc < 4 || argc == 6 || argc > 7)
		usage(name);
	Arguments given{{argv[1]}, {argv[2]}, argv[3], 400, {}};
	if (argc > 4) {
		char *end = nullptr;
		errno = 0;
		const long n = std::strtol(argv[4], &end, 10);
		if (end == argv[4] || *end != '\0' || errno != 0 || n < 1 ||
		    n > 1000000)
			usage(name);
		given.pairs = static_cast<int>(n);
	}
	if (argc > 6)
		given.windows = {argv[5], argv[6]};
	return given;
}

} // namespace

int
main(int argc, char **argv)
{
	const Arguments given = arguments(argc, argv);
	const Inputs inputs = write_inputs(given.dir);

	const WholeRuns runs =
	    whole_runs(given.program, given.floor, inputs.example, given.pairs);
	print(runs);
	print(peak_memory(given.program, given.floor, inputs.example), runs);
	print(pause_key_to_exit(given.program));
	print(growing_input(given.program, inputs));
	print(memory_growth(given.program, inputs));
	std::remove(inputs.digits.path.c_str());
	if (!given.windows.empty())
		print(windows_build(given.windows, given.program, inputs));
	std::remove(inputs.blanks.path.c_str());
	const auto &missed = missed_targets();
	if (missed.empty())
		return 0;
	std::fflush(stdout);
	std::fprintf(stderr, "tablica_measure: %zu target%s missed:\n",
	             missed.size(), missed.size() == 1 ? "" : "s");
	for (const auto &figure : missed)
		std::fprintf(stderr, "  %s\n", figure.c_str());
	return 1;
}
