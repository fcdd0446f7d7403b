// tablica: asks for ten whole numbers, writes them back on one line and
// reports how many are zero, positive and even, and which is the largest.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static const char pause_command[] = "PAUSE";
#else
// A POSIX shell has no PAUSE, so the same wait is a shell program of our
// own, src/pause.sh, built in by the build as this one literal.
#include "pause_command.h"
#endif

// Standard input, taken once: MinGW's stdin is a call into the C runtime
// each time it is named.  Every read and the one ungetc go to this stream.
static std::FILE *const input = stdin;

// The program has one thread, so the stream need not be locked for every
// character.  On POSIX getc_unlocked takes it straight from stdio's buffer,
// so a long run of blanks is read at memory speed.  On Windows
// _getc_nolock does the same from the C runtime's buffer, which its text
// mode fills with CR LF already made one line end and stops filling at
// Ctrl-Z; each refill is a text-mode read, so the speed is the runtime's
// (bench/run measures it under Wine's).
static int
next_char()
{
#ifdef _WIN32
	return _getc_nolock(input);
#else
	return getc_unlocked(input);
#endif
}

// Six characters are white space, the same as in the C locale.
static bool
is_blank(int c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads one decimal whole number, optionally signed.  The first character
// that is not part of it stays unread.  Returns false, storing nothing, when
// no digit comes or the number does not fit in 32 bits.
static bool
read_number(std::int32_t *value)
{
	int c = next_char();
	while (is_blank(c))
		c = next_char();

	bool negative = false;
	if (c == '+' || c == '-') {
		negative = c == '-';
		c = next_char();
	}

	// Work on the magnitude, which for INT32_MIN is one more than
	// INT32_MAX.  Once it is too large the digits are still consumed so
	// that the number ends where it would if it fitted.
	const std::uint32_t limit = negative ? 2147483648U : 2147483647U;
	std::uint32_t magnitude = 0;
	bool digits = false;
	bool too_large = false;
	while (c >= '0' && c <= '9') {
		const auto digit = static_cast<std::uint32_t>(c - '0');
		if (magnitude > (limit - digit) / 10)
			too_large = true;
		else
			magnitude = (magnitude * 10) + digit;
		digits = true;
		c = next_char();
	}
	if (c != EOF)
		std::ungetc(c, input);

	if (!digits || too_large)
		return false;
	// Negating in unsigned arithmetic keeps INT32_MIN well defined.
	*value =
	    static_cast<std::int32_t>(negative ? 0U - magnitude : magnitude);
	return true;
}

static void
line_end()
{
	std::fputs("\n", stdout);
	std::fflush(stdout);
}

// A report block: its message, the result, and an empty line after it.
static void
report(const char *message, std::int32_t result)
{
	std::printf("%s%" PRId32, message, result);
	line_end();
	line_end();
}

int
main()
{
	// A slot whose read failed, and every slot after it, holds 0.  Every
	// loop below runs over the whole table, slot 0 first.
	constexpr int table_size = 10;
	std::int32_t table[table_size] = {};
	bool input_good = true;

	for (int i = 0; i < table_size; i++) {
		std::fputs("Poadj element tablicy: ", stdout);
		if (input_good) {
			std::fflush(stdout);
			input_good = read_number(&table[i]);
		}
	}
	line_end();

	for (int i = 0; i < table_size; i++)
		std::printf(" %" PRId32, table[i]);
	line_end();
	line_end();

	std::int32_t zero_count = 0;
	for (int i = 0; i < table_size; i++)
		if (table[i] == 0)
			zero_count++;
	report("Ilosc zer wynosi: ", zero_count);

	std::int32_t positive_count = 0;
	for (int i = 0; i < table_size; i++)
		if (table[i] > 0)
			positive_count++;
	report("Ilosc liczb dodatnich wynosi: ", positive_count);

	// The lowest bit of the two's-complement form, so -2 is even and
	// INT32_MIN is too.
	std::int32_t even_count = 0;
	for (int i = 0; i < table_size; i++)
		if ((static_cast<std::uint32_t>(table[i]) & 1U) == 0)
			even_count++;
	report("Ilosc liczb parzystych wynosi: ", even_count);

	std::int32_t largest = table[0];
	for (int i = 0; i < table_size; i++)
		largest = std::max(largest, table[i]);
	report("Najwiekszy element tablicy wynosi: ", largest);

#ifdef _WIN32
	// PAUSE ends on the first key waiting at the console, and keys typed
	// with the last number (a second Enter, say) are still waiting: they
	// would end it before the report could be read.  So what was typed
	// until now is thrown away.  Input that is not a console, a pipe or a
	// file, has no console mode and is left alone.
	const HANDLE console_input = GetStdHandle(STD_INPUT_HANDLE);
	DWORD console_mode = 0;
	if (GetConsoleMode(console_input, &console_mode))
		FlushConsoleInputBuffer(console_input);
#endif

	// Holding the console is the command interpreter's job, and the
	// command is a fixed literal: nothing from outside reaches it.  Whether
	// the pause could run makes no difference to the run.  (The result is
	// kept, not cast away: a fortified glibc insists on it being used.)
	// NOLINTNEXTLINE(cert-env33-c)
	const int pause_result = std::system(pause_command);
	(void)pause_result;
	return 0;
}
