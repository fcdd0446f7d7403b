// A storm's plan: how many runs it has and the random moments in them.
#pragma once

#include <random>

namespace tablica_test
{

// A storm's random moments.  Its seed is TABLICA_STORM_SEED when that is
// set, so that a storm can be replayed, and the environment variable
// `runs_variable` sets how many runs it has; the line that replays it is
// printed with its name.  Each setting is a whole number above 0: any
// other value throws std::invalid_argument, naming the setting.
struct StormPlan {
	unsigned long seed = 0;
	unsigned long runs = 0;
	std::mt19937 random;
};
// A test's setting, the environment variable `name` (TABLICA_...), or
// `otherwise` when it is not set.  Anything but a whole number above 0
// throws std::invalid_argument, naming the setting.
unsigned long setting(const char *name, unsigned long otherwise);

StormPlan plan_storm(const char *name, const char *runs_variable,
                     unsigned long runs);

} // namespace tablica_test
