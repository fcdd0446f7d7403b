/*
 * Reads positive whole numbers from the environment, and from them settles a storm's seed and run
 * count, printed before the generator is seeded.
 */
#include "storm.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tablica_test
{

unsigned long
setting(const char *name, unsigned long otherwise)
{
	const char *value = std::getenv(name);
	if (value == nullptr)
		return otherwise;
	const std::string text(value);
	// strtoul sets errno on overflow but never clears it.
	errno = 0;
	const unsigned long number = std::strtoul(value, nullptr, 10);
	// strtoul alone would wrap "-1" to the largest value and read "7x" as 7.
	if (text.empty() ||
	    text.find_first_not_of("0123456789") != std::string::npos ||
	    errno != 0 || number == 0)
		throw std::invalid_argument(std::string(name) + "=" + text +
		                            ": not a whole number above 0");
	return number;
}

StormPlan
plan_storm(const char *name, const char *runs_variable, unsigned long runs)
{
	unsigned long seed = 0;
	// Zero is drawn again because setting() refuses it, so a printed 0 could not be replayed.
	while (seed == 0)
		seed = std::random_device{}();
	seed = setting("TABLICA_STORM_SEED", seed);
	runs = setting(runs_variable, runs);
	std::printf("%s seed %lu, %lu runs; TABLICA_STORM_SEED=%lu %s=%lu "
	            "replays them\n",
	            name, seed, runs, seed, runs_variable, runs);
	return {seed, runs,
	        std::mt19937(static_cast<std::mt19937::result_type>(seed))};
}

} // namespace tablica_test
