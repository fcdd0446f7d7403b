// The Windows program at a console, as a person runs it: the emulator
// starts it as the leader of a session on a pseudo-terminal, and the
// emulator's console reads the keys from the terminal and draws the
// screen on it.  The host's PAUSE ends on the first key waiting at the
// console, so these cases check that keys typed with the last number are
// thrown away, and that a key pressed after the pause's message ends it.

#include "child.h"
#include "host.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>

#include <string>
#include <string_view>

namespace
{

using namespace tablica_test;

// Set by the build: the program, which runs under the emulator (host.h).
constexpr const char *program = TABLICA_PROGRAM;

// Deadlines are generous: an emulator starts slowly, more so on a loaded
// machine.
constexpr auto start_timeout = 60s;
constexpr auto run_timeout = 30s;

// The screen as plain text.  Wine's console hides and shows the cursor
// around what it writes and draws a blank as "erase to the end of the
// line, then one column right"; the column moves are kept as blanks and
// every other control sequence is left out.
std::string
plain_text(std::string_view screen)
{
	std::string text;
	for (std::size_t at = 0; at < screen.size(); at++) {
		if (screen[at] != '\x1b') {
			text += screen[at];
			continue;
		}
		if (at + 1 < screen.size() && screen[at + 1] != '[') {
			at++;
			continue;
		}
		// CSI: parameter and intermediate bytes, then a final byte.
		std::size_t end = at + 2;
		while (end < screen.size() &&
		       (screen[end] < '@' || screen[end] > '~'))
			end++;
		if (end < screen.size() && screen[end] == 'C') {
			const std::string columns(
			    screen.substr(at + 2, end - at - 2));
			text.append(columns.empty() ? 1 : std::stoul(columns),
			            ' ');
		}
		at = end;
	}
	return text;
}

// What the host's PAUSE writes before it waits (its input at end of file
// here), without the blanks after it, which the console draws as moves.
const std::string &
pause_message()
{
	static const std::string message = [] {
		const Spawn spawn(on_host("cmd", {"/c", "PAUSE"}));
		std::string text = capture(spawn, "", 300s);
		text.erase(text.find_last_not_of(" \r\n") + 1);
		return text;
	}();
	return message;
}

class Console : public testing::Test
{
      protected:
	void
	SetUp() override
	{
		ASSERT_FALSE(pause_message().empty())
		    << "cmd /c PAUSE wrote nothing";
		pty_.start([] { exec_command(on_host(program)); });
		// The console takes the terminal out of line mode once it
		// reads it; typed before that, an Enter would arrive as a line
		// feed, which is not Enter at the console.
		const auto deadline = Clock::now() + start_timeout;
		while ((pty_.settings().c_lflag & ICANON) != 0) {
			ASSERT_LT(Clock::now(), deadline)
			    << "the terminal is still in line mode: "
			    << pty_.describe();
			ASSERT_FALSE(pty_.wait_exit(10ms))
			    << "ended before its console started; screen:\n"
			    << pty_.screen;
		}
		ASSERT_TRUE(wait_for_text(prompt, start_timeout))
		    << "no prompt; screen:\n"
		    << pty_.screen;
	}

	bool
	wait_for_text(std::string_view text, Clock::duration timeout)
	{
		const auto deadline = Clock::now() + timeout;
		while (plain_text(pty_.screen).find(text) ==
		       std::string::npos) {
			if (Clock::now() >= deadline)
				return false;
			pty_.read_for(20ms);
		}
		return true;
	}

	// Types the worked example and `after_last` in one write, and waits
	// for the report and the pause's message.
	void
	type_numbers_and_wait_for_pause(std::string_view after_last)
	{
		pty_.type(std::string(typed_numbers) + std::string(after_last));
		ASSERT_TRUE(wait_for_text(pause_message(), run_timeout))
		    << "no pause; screen:\n"
		    << plain_text(pty_.screen);
		const std::string text = plain_text(pty_.screen);
		const auto report = text.find(last_report_line);
		ASSERT_NE(report, std::string::npos) << text;
		EXPECT_NE(text.find(pause_message(), report), std::string::npos)
		    << text;
	}

	// A key at the pause ends it, and the program exits 0.
	void
	press_key_and_expect_exit_zero()
	{
		pty_.type("q");
		ASSERT_TRUE(pty_.wait_exit(run_timeout))
		    << "the key did not end the pause: " << pty_.describe()
		    << "; screen:\n"
		    << plain_text(pty_.screen);
		ASSERT_TRUE(WIFEXITED(pty_.status()))
		    << "ended by signal " << WTERMSIG(pty_.status());
		EXPECT_EQ(WEXITSTATUS(pty_.status()), 0);
		EXPECT_EQ(count(plain_text(pty_.screen), pause_message()), 1U);
	}

	// Kills what is left of the session (the console, the command
	// interpreter) at the end.
	Pty pty_;
};

TEST_F(Console, KeyAfterTheMessageEndsThePause)
{
	ASSERT_NO_FATAL_FAILURE(type_numbers_and_wait_for_pause(""));
	press_key_and_expect_exit_zero();
}

// Keys typed with the last number, in the same write: a second Enter, or
// letters.  The pause must still wait for a key of its own.
struct Typeahead {
	const char *name;
	const char *keys;
};

// Names the row in test output instead of dumping its bytes.
void
PrintTo(const Typeahead &row, std::ostream *out)
{
	*out << row.name;
}

class KeysBeforeThePause : public Console,
                           public testing::WithParamInterface<Typeahead>
{
};

TEST_P(KeysBeforeThePause, AreThrownAway)
{
	ASSERT_NO_FATAL_FAILURE(
	    type_numbers_and_wait_for_pause(GetParam().keys));
	ASSERT_TRUE(pty_.still_running_after(2s))
	    << "the pause ended on a key typed before it; screen:\n"
	    << plain_text(pty_.screen);
	press_key_and_expect_exit_zero();
}

INSTANTIATE_TEST_SUITE_P(Typed, KeysBeforeThePause,
                         testing::Values(Typeahead{"second_enter", "\r"},
                                         Typeahead{"letters", "abc"}),
                         [](const auto &row) {
	                         return std::string(row.param.name);
                         });

} // namespace
