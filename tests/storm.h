// A storm's plan: how many runs it has and the random moments in them.
#pragma once

#include <random>

namespace tablica_test
{

// A storm's random moments.  Its seed is TABLICA_STORM_SEED when that is
// set, so that a storm can be replayed, and is printed with its name; the
// environment variable `runs_variable` sets how many runs it has.
struct StormPlan {
	unsigned long seed;
	unsigned long runs;
	std::mt19937 random;
};
StormPlan plan_storm(const char *name, const char *runs_variable,
                     unsigned long runs);

} // namespace tablica_test
