// The program's texts, as the tests and the benchmark look for them.
#pragma once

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

// The POSIX pause's message, and the worked example as a person types it,
// one number and Enter at a time.
inline constexpr std::string_view pause_prompt =
    "Aby kontynuowac, nacisnij dowolny klawisz . . . ";
inline constexpr std::string_view typed_numbers =
    "3\r0\r-2\r7\r8\r0\r5\r-1\r4\r6\r";

// The last line of the worked example's report, and the report's end at a
// terminal: that line and the empty line after it.
inline const std::string last_report_line = std::string(largest_message) + "8";
inline const std::string report_end = last_report_line + "\r\n\r\n";

} // namespace tablica_test
