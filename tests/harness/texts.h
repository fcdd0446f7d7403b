// The program's texts, as the tests and the benchmark look for them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tablica_test
{

inline constexpr std::string_view prompt = "Poadj element tablicy: ";

// The report's four lines, each before its figure.
inline constexpr std::string_view zeros_message = "Ilosc zer wynosi: ";
inline constexpr std::string_view positives_message =
    "Ilosc liczb dodatnich wynosi: ";
inline constexpr std::string_view evens_message =
    "Ilosc liczb parzystych wynosi: ";
inline constexpr std::string_view largest_message =
    "Najwiekszy element tablicy wynosi: ";

// The POSIX pause's message.
inline constexpr std::string_view pause_prompt =
    "Aby kontynuowac, nacisnij dowolny klawisz . . . ";

// A file's whole content.  Without it no test can be told what to expect,
// so its absence ends the run.
std::string read_whole(const std::string &path);

// The worked example, kept in tests/cases/worked_example.in and .out: the
// numbers a person types, one per prompt, each with Enter, and all the program
// writes for them with its input piped (so the POSIX pause writes
// nothing), with LF line ends.  `suffix` is ".in" or ".out".
std::string worked_example_path(std::string_view suffix);
const std::string &worked_example_input();
const std::string &worked_example_output();

// The worked example as typed at a terminal, where Enter sends CR.
inline const std::string typed_numbers = [] {
	std::string typed = worked_example_input();
	for (char &c : typed)
		if (c == '\n')
			c = '\r';
	return typed;
}();

// The last line of the worked example's report, and the report's end at a
// terminal: that line and the empty line after it.
inline const std::string last_report_line = [] {
	const std::string &out = worked_example_output();
	const std::size_t at = out.rfind(largest_message);
	return out.substr(at, out.find('\n', at) - at);
}();
inline const std::string report_end = last_report_line + "\r\n\r\n";

} // namespace tablica_test
