/*
 * Reduces measured times to a median or 95th percentile and judges figures against their limits. A
 * figure over its limit also joins one list kept for the whole process, in the order the verdicts
 * were asked for.
 */
#include "figures.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace tablica_bench
{

namespace
{

std::vector<std::string> missed;

} // namespace

double
median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	std::size_t n = values.size();
	return n % 2 ? values[n / 2]
	             : (values[(n / 2) - 1] + values[n / 2]) / 2;
}

double
p95(std::vector<double> values)
{
	// The rank is 95% of the count, rounded up: 60 values give (5700 + 99) / 100 = 57, so index
	// 56. `values` must not be empty.
	std::sort(values.begin(), values.end());
	return values[(((values.size() * 95) + 99) / 100) - 1];
}

std::string
verdict(const Target &target, double value)
{
	const bool within = value <= target.limit;
	char text[160];
	if (!within) {
		std::snprintf(text, sizeof text, "%s: %.6g%s, over %.*f%s",
		              target.figure, value, target.unit,
		              target.decimals, target.limit, target.unit);
		missed.emplace_back(text);
	}
	std::snprintf(text, sizeof text, "target <= %.*f%s: %s",
	              target.decimals, target.limit, target.unit,
	              within ? "within target" : "OVER TARGET");
	return text;
}

const std::vector<std::string> &
missed_targets()
{
	return missed;
}

} // namespace tablica_bench
