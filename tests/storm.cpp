/*
 * Settles a storm's seed and run count, the environment taking precedence over the defaults, and
 * prints both before handing back the seeded generator.
 */
#include "storm.h"

#include <cstdio>
#include <cstdlib>

namespace tablica_test
{

namespace
{

unsigned long
env_number(const char *name, unsigned long otherwise)
{
	const char *value = std::getenv(name);
	// Text that is no number gives 0, not `otherwise`, which stands in only for an unset variable.
	return value != nullptr ? std::strtoul(value, nullptr, 10) : otherwise;
}

} // namespace

StormPlan
plan_storm(const char *name, const char *runs_variable, unsigned long runs)
{
	const auto seed =
	    env_number("TABLICA_STORM_SEED", std::random_device{}());
	runs = env_number(runs_variable, runs);
	std::printf("%s seed %lu, %lu runs (TABLICA_STORM_SEED=%lu replays "
	            "them)\n",
	            name, seed, runs, seed);
	return {seed, runs,
	        std::mt19937(static_cast<std::mt19937::result_type>(seed))};
}

} // namespace tablica_test
