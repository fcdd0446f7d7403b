// The table of cases: what goes in on standard input, the ten values the
// program must hold after reading it, and the four figures of the report.
// Every harness (native, or the Windows build under an emulator) runs the
// same rows and builds the exact expected output from them.
#pragma once

#include "texts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tablica_test
{

struct Report {
	std::int32_t zero_count;
	std::int32_t positive_count;
	std::int32_t even_count;
	std::int32_t largest;
};

struct Case {
	std::string name;
	std::string input;
	std::array<std::int32_t, 10> table;
	Report report;
};

// Everything the program writes for a run that ends up holding `c.table`,
// with `eol` as the host's line end.  The pause adds its own text after it.
inline std::string
expected_output(const Case &c, std::string_view eol)
{
	std::string out;
	for (int i = 0; i < 10; i++)
		out += prompt;
	out += eol;
	for (std::int32_t value : c.table)
		out += " " + std::to_string(value);
	out += std::string(eol) + std::string(eol);
	const std::pair<std::string_view, std::int32_t> blocks[] = {
	    {zeros_message, c.report.zero_count},
	    {positives_message, c.report.positive_count},
	    {evens_message, c.report.even_count},
	    {largest_message, c.report.largest},
	};
	for (const auto &[message, value] : blocks)
		out += std::string(message) + std::to_string(value) +
		       std::string(eol) + std::string(eol);
	return out;
}

inline std::string
repeat(std::string_view text, std::size_t times)
{
	std::string out;
	out.reserve(text.size() * times);
	for (std::size_t i = 0; i < times; i++)
		out += text;
	return out;
}

// Of all 256 byte values before a number, only the six white-space
// characters are skipped; a sign or a digit joins the number, and every
// other byte fails the read.  (On Windows, Ctrl-Z ends text-mode input: the
// read fails there too.)
inline Case
every_byte_value(int b)
{
	const char byte = static_cast<char>(b);
	const char hex[] = "0123456789abcdef";
	Case c{std::string("every_byte_value_0x") + hex[b / 16] + hex[b % 16],
	       std::string(1, byte) + "7\n",
	       {},
	       {10, 0, 10, 0}};
	if (std::string_view(" \t\n\v\f\r+").find(byte) !=
	    std::string_view::npos) {
		c.table = {7};
		c.report = {9, 1, 9, 7};
	} else if (byte == '-') {
		c.table = {-7};
		c.report = {9, 0, 9, 0};
	} else if (byte >= '0' && byte <= '9') {
		c.table = {((b - '0') * 10) + 7};
		c.report = {9, 1, 9, ((b - '0') * 10) + 7};
	}
	return c;
}

inline const std::vector<Case> &
written_cases()
{
	using namespace std::string_literals;
	constexpr std::int32_t min = -2147483647 - 1;
	constexpr std::int32_t max = 2147483647;
	static const std::vector<Case> table = {
	    // Typed one per prompt, each with Enter.
	    {"worked_example",
	     worked_example_input(),
	     {3, 0, -2, 7, 8, 0, 5, -1, 4, 6},
	     {2, 6, 6, 8}},
	    {"all_on_one_line",
	     "3 0 -2 7 8 0 5 -1 4 6\n",
	     {3, 0, -2, 7, 8, 0, 5, -1, 4, 6},
	     {2, 6, 6, 8}},
	    {"ten_zeros", repeat("0\n", 10), {}, {10, 0, 10, 0}},
	    {"all_negative",
	     "-5 -1 -9 -3 -7 -2 -8 -4 -6 -10\n",
	     {-5, -1, -9, -3, -7, -2, -8, -4, -6, -10},
	     {0, 0, 5, -1}},
	    {"ten_nines",
	     repeat("9\n", 10),
	     {9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
	     {0, 10, 0, 9}},
	    // The largest is not always in slot 0, nor is it the last.
	    {"largest_in_the_middle",
	     "-7 -3 -9 12 -1 4 11 -2 0 10\n",
	     {-7, -3, -9, 12, -1, 4, 11, -2, 0, 10},
	     {1, 4, 5, 12}},
	    {"limits",
	     "2147483647 -2147483648 1 -1 2 -2 3 -3 4 -4\n",
	     {max, min, 1, -1, 2, -2, 3, -3, 4, -4},
	     {0, 5, 5, max}},
	    {"ten_smallest",
	     repeat("-2147483648\n", 10),
	     {min, min, min, min, min, min, min, min, min, min},
	     {0, 0, 10, min}},
	    {"plus_sign_and_leading_zeros",
	     "+5 007 -0 +0 -007 000000000000000000000000000000042 "
	     "+0002147483647 -00002147483648 00 1\n",
	     {5, 7, 0, 0, -7, 42, max, min, 0, 1},
	     {3, 5, 5, max}},

	    // A number out of range fails the read and is not stored.
	    {"one_past_the_largest", "1 2147483648 5\n", {1}, {9, 1, 9, 1}},
	    {"one_past_the_smallest", "-1 -2147483649 5\n", {-1}, {9, 0, 9, 0}},
	    {"plus_one_past_the_largest", "+2147483648\n", {}, {10, 0, 10, 0}},
	    // 2^32 + 7 would read as 7 if the value wrapped around.
	    {"wraps_around_32_bits", "4294967303\n", {}, {10, 0, 10, 0}},
	    {"wraps_around_64_bits",
	     "-18446744073709551623 4\n",
	     {},
	     {10, 0, 10, 0}},

	    // The first character that is not a digit ends the number; the
	    // read after it fails there, and so does every read after that.
	    {"decimal_point", "12.5\n", {12}, {9, 1, 10, 12}},
	    {"digit_grouping", "1,000\n", {1}, {9, 1, 9, 1}},
	    {"letters_after_digits", "4 12abc 5\n", {4, 12}, {8, 2, 10, 12}},
	    {"hexadecimal_prefix", "0x1F\n", {}, {10, 0, 10, 0}},
	    {"letter_first", "x 1 2\n", {}, {10, 0, 10, 0}},
	    {"failed_input_stays_failed",
	     "1 x 5 6 7 8 9 10 11 12\n",
	     {1},
	     {9, 1, 9, 1}},
	    {"sign_without_digit", "5 + 6\n", {5}, {9, 1, 9, 5}},
	    {"minus_then_letter", "-x 6\n", {}, {10, 0, 10, 0}},
	    {"two_signs", "--5\n", {}, {10, 0, 10, 0}},
	    {"plus_minus", "+-5\n", {}, {10, 0, 10, 0}},
	    {"sign_at_end_of_input", "8 -", {8}, {9, 1, 10, 8}},
	    // The bytes either side of the digits, '/' and ':', are no
	    // digits: alone, or ending a number.
	    {"slash_alone", "1 / 2\n", {1}, {9, 1, 9, 1}},
	    {"colon_alone", "1 : 2\n", {1}, {9, 1, 9, 1}},
	    {"slash_after_digits", "3/ 4\n", {3}, {9, 1, 9, 3}},
	    {"colon_after_digits", "3:5 4\n", {3}, {9, 1, 9, 3}},

	    // Input that ends early.
	    {"empty_input", "", {}, {10, 0, 10, 0}},
	    {"only_white_space", " \n\n\t\n", {}, {10, 0, 10, 0}},
	    {"three_numbers", "1 2 3\n", {1, 2, 3}, {7, 3, 8, 3}},
	    {"number_at_end_of_input", "-1 -2 7", {-1, -2, 7}, {7, 1, 8, 7}},
	    {"more_than_ten",
	     "1 2 3 4 5 6 7 8 9 10 11 12\n",
	     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
	     {0, 10, 5, 10}},

	    // White space is exactly the six characters of the C locale.
	    {"every_white_space_character",
	     "\t1\n2\v3\f4\r5 6 \t\n\v\f\r 7\n\n\n8\n\n9\r\n10",
	     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
	     {0, 10, 5, 10}},
	    {"crlf_line_ends",
	     "3\r\n0\r\n-2\r\n7\r\n8\r\n0\r\n5\r\n-1\r\n4\r\n6\r\n",
	     {3, 0, -2, 7, 8, 0, 5, -1, 4, 6},
	     {2, 6, 6, 8}},
	    {"empty_lines_before_each_number",
	     repeat("\n\n\r\n  \n11\n", 10),
	     {11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
	     {0, 10, 0, 11}},
	    {"nul_is_not_white_space", "5\0 6\n"s, {5}, {9, 1, 9, 5}},
	    {"nul_first", "\0 6\n"s, {}, {10, 0, 10, 0}},
	    {"no_break_space_latin1",
	     "2 \xa0"
	     "3\n",
	     {2},
	     {9, 1, 10, 2}},
	    {"no_break_space_utf8",
	     "2 \xc2\xa0"
	     "3\n",
	     {2},
	     {9, 1, 10, 2}},
	    // Ctrl-Z is an ordinary non-digit on POSIX and ends text-mode
	    // input on Windows; either way the read after 12 fails.
	    {"ctrl_z_after_a_number",
	     "12\x1a"
	     "34\n",
	     {12},
	     {9, 1, 10, 12}},
	    {"high_bytes_only", repeat("\xff\xfe", 64), {}, {10, 0, 10, 0}},

	    // Long input costs time, never memory or a wrong value.
	    {"one_mebibyte_of_digits",
	     "2 " + repeat("9", 1 << 20) + " 3\n",
	     {2},
	     {9, 1, 10, 2}},
	    {"one_mebibyte_of_leading_zeros",
	     repeat("0", 1 << 20) + "7 -" + repeat("0", 1 << 20) + "8\n",
	     {7, -8},
	     {8, 1, 9, 7}},
	    {"one_mebibyte_of_blanks",
	     repeat(" ", 1 << 20) + "6\n",
	     {6},
	     {9, 1, 10, 6}},
	};
	return table;
}

// The rows written out above, then one row for every byte value.
inline const std::vector<Case> &
cases()
{
	static const std::vector<Case> table = [] {
		std::vector<Case> all = written_cases();
		for (int b = 0; b < 256; b++)
			all.push_back(every_byte_value(b));
		return all;
	}();
	return table;
}

} // namespace tablica_test
