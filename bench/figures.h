// Figures and targets: what a series of times comes to, and each figure's
// bound, printed beside it and noted where it is missed.
#pragma once

#include <string>
#include <vector>

namespace tablica_bench
{

double median(std::vector<double> values);
// The least value that at least 95 in 100 of `values` do not exceed.
double p95(std::vector<double> values);

// A figure's bound: at most `limit`, printed with `decimals` decimals and
// its unit.  `figure` names it where it is missed.
struct Target {
	const char *figure;
	double limit;
	int decimals;
	const char *unit;
};

// The targets, each written once for both the text and the comparison.
inline constexpr struct Targets {
	Target whole_run_ratio{"whole run, ratio of medians", 1.10, 2, ""};
	Target memory_difference_kib{"peak resident memory, difference in KiB",
	                             256, 0, ""};
	Target blanks_256_mib_seconds{"256 MiB of blanks, then a number", 0.5,
	                              1, " s"};
	Target digits_256_mib_seconds{"256 MiB digit string", 1, 0, " s"};
	Target memory_growth_kib{"peak resident memory, growth in KiB", 512, 0,
	                         ""};
	Target key_to_exit_ratio{"pause key to exit, ratio of medians", 3, 0,
	                         ""};
	Target windows_ratio{"Windows build, ratio of time per byte", 3, 0, ""};
} targets;

// "target <= LIMIT: " and whether `value` is within it; a value over it is
// noted among the missed.
std::string verdict(const Target &target, double value);
// The targets missed so far, each with its figure and value.
const std::vector<std::string> &missed_targets();

} // namespace tablica_bench
