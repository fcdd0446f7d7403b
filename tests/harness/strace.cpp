/*
 * Builds the strace command line for a run and reads the trace file back into Traced records. The
 * two halves share one count: read_trace() numbers the calls of each name from 1 in file order,
 * and command() writes such a number after when=, so a call found in one trace can be the target
 * of a later run.
 */
#include "strace.h"

#include <time.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace tablica_test
{

double
realtime_now()
{
	timespec now{};
	clock_gettime(CLOCK_REALTIME, &now);
	return static_cast<double>(now.tv_sec) +
	       (static_cast<double>(now.tv_nsec) / 1e9);
}

std::vector<std::string>
Strace::command(const std::vector<std::string> &command) const
{
	std::vector<std::string> all = {
	    "/usr/bin/strace", "-qq", "-ttt", "-T", "-o", trace_file};
	if (!calls.empty())
		all.insert(all.end(), {"-e", "trace=" + calls});
	// Call read, signal TERM and nth 3 give "inject=read:signal=TERM:when=3".
	if (inject)
		all.insert(all.end(),
		           {"-e", "inject=" + inject->call +
		                      ":signal=" + inject->signal +
		                      ":when=" + std::to_string(inject->nth)});
	all.insert(all.end(), command.begin(), command.end());
	return all;
}

// Lines read: "1798202379.717386 clone(...) = 27824 <0.000130>",
// "1798202379.717761 --- SIGINT {si_signo=SIGINT, si_code=SI_KERNEL} ---",
// "1798202379.718583 exit_group(0)         = ?".
std::vector<Traced>
read_trace(const std::string &trace_file)
{
	std::vector<Traced> lines;
	std::map<std::string, unsigned> seen;
	std::ifstream file(trace_file);
	for (std::string line; std::getline(file, line);) {
		Traced traced;
		char *end = nullptr;
		traced.at = std::strtod(line.c_str(), &end);
		const auto text = line.find(' ');
		// A line with no leading number or no space adds no record.
		if (end == line.c_str() || text == std::string::npos)
			continue;
		traced.text = line.substr(text + 1);
		const std::string &rest = traced.text;
		if (rest.rfind("--- SIG", 0) == 0) {
			// In "--- SIGINT {" the next space is at 10, so six characters from 4 give "SIGINT".
			traced.signal = rest.substr(4, rest.find(' ', 4) - 4);
			traced.injected =
			    rest.find("si_code=SI_KERNEL") != std::string::npos;
		} else if (const auto paren = rest.find('(');
		           paren != std::string::npos && rest[0] >= 'a' &&
		           rest[0] <= 'z') {
			traced.name = rest.substr(0, paren);
			traced.nth = ++seen[traced.name];
			// The last '<' counts, as arguments may hold others; "= ?" has no closing '>', so took
			// stays -1.
			const auto took = rest.rfind('<');
			if (took != std::string::npos && rest.back() == '>')
				traced.took = std::strtod(
				    rest.c_str() + took + 1, nullptr);
		}
		lines.push_back(traced);
	}
	return lines;
}

} // namespace tablica_test
