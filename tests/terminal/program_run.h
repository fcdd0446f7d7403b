// One run of the program at a terminal of its own, with a row's shell at
// /bin/sh, and what a person would check after it.
#pragma once

#include "bin_sh.h"
#include "proc.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tablica_test
{

enum class ProgramStdout { terminal, closed, dev_full };

// How a row reads in test names and messages.
inline const char *
name_of(ProgramStdout out)
{
	switch (out) {
	case ProgramStdout::terminal:
		return "terminal";
	case ProgramStdout::closed:
		return "closed";
	case ProgramStdout::dev_full:
		return "dev_full";
	}
	return "?";
}

inline void
PrintTo(ProgramStdout out, std::ostream *stream)
{
	*stream << name_of(out);
}

// One run of the program at a terminal of its own, and what a person
// would check after it.
class ProgramRun
{
      public:
	// Starts the program with `shell` at /bin/sh, or the machine's own
	// when there is none, and `env` set in its environment.  The test has
	// made sure that the row's shell is here
	// (TABLICA_REQUIRE(missing_for(shell))).
	void
	start_program(
	    const BinSh *shell = nullptr,
	    ProgramStdout out = ProgramStdout::terminal,
	    const std::vector<std::pair<std::string, std::string>> &env = {})
	{
		if (shell != nullptr) {
			ASSERT_EQ(missing_for(*shell), "");
		}
		const std::string path_value =
		    shell != nullptr ? tools_path(*shell) : "";
		before_ = pty_.settings();
		pty_.start([&] {
			if (shell != nullptr && !put_at_bin_sh(shell->path))
				_exit(125);
			if (!path_value.empty())
				setenv("PATH", path_value.c_str(), 1);
			for (const auto &[name, value] : env)
				setenv(name.c_str(), value.c_str(), 1);
			if (out == ProgramStdout::closed)
				close(1);
			if (out == ProgramStdout::dev_full) {
				close(1);
				open("/dev/full", O_WRONLY);
			}
			execl(TABLICA_PROGRAM, TABLICA_PROGRAM,
			      static_cast<char *>(nullptr));
		});
	}

	void
	type(std::string_view keys) const
	{
		pty_.type(keys);
	}

	bool
	wait_for(std::string_view text, std::size_t times = 1)
	{
		return pty_.wait_for(text, times);
	}

	void
	expect_exit_zero()
	{
		ASSERT_TRUE(pty_.wait_exit()) << "still running; screen:\n"
		                              << pty_.screen;
		ASSERT_TRUE(WIFEXITED(pty_.status()))
		    << "ended by signal " << WTERMSIG(pty_.status());
		EXPECT_EQ(WEXITSTATUS(pty_.status()), 0);
	}

	void
	expect_terminal_as_before() const
	{
		EXPECT_TRUE(same_settings(before_, pty_.settings()))
		    << "terminal settings changed by the run, now "
		    << pty_.describe() << "; after the report:\n"
		    << testing::PrintToString(after_report());
	}

	// What the screen shows after the report.
	std::string
	after_report() const
	{
		auto at = pty_.screen.find(report_end);
		if (at == std::string::npos)
			return "(no report) " + pty_.screen;
		return pty_.screen.substr(at + report_end.size());
	}

	// The same, when `left` was left unread for the next reader: the
	// terminal echoes it if it takes it in once the settings are back,
	// before the pause's line end or after it, as the two meet.  That
	// echo, `echo`, is taken out.
	std::string
	after_report_without_echo(std::size_t left, std::string_view echo) const
	{
		auto tail = after_report();
		const auto at = tail.rfind(echo);
		if (left > 0 && at != std::string::npos &&
		    at >= pause_prompt.size())
			tail.erase(at, echo.size());
		return tail;
	}

	// After a clean end: the message and its line end, nothing more, no
	// key left unread and nothing of the pause left running.
	void
	expect_clean_end()
	{
		expect_exit_zero();
		EXPECT_EQ(after_report(), std::string(pause_prompt) + "\r\n");
		expect_terminal_as_before();
		EXPECT_EQ(pty_.unread_input(), 0U);
		expect_nothing_left_running();
	}

	// Types `first`, and `second` `gap` later; then, once the program has
	// exited zero and what it leaves has had `settle` to reach the
	// terminal, the bytes typed that nobody read.
	std::size_t
	type_apart_and_exit(std::string_view first, Clock::duration gap,
	                    std::string_view second, Clock::duration settle)
	{
		type(first);
		std::this_thread::sleep_for(gap);
		type(second);
		expect_exit_zero();
		pty_.read_for(settle);
		return pty_.unread_input();
	}

	// As after a clean end, when `unread` bytes were left for the next
	// reader, which the terminal may echo as `echo`.
	void
	expect_clean_end_leaving(std::size_t unread, std::string_view echo)
	{
		EXPECT_EQ(after_report_without_echo(unread, echo),
		          std::string(pause_prompt) + "\r\n");
		expect_terminal_as_before();
		expect_nothing_left_running();
	}

	// A process on its way out as the program ends is not left behind;
	// one still there well after the longest any part of the pause lives
	// is.  That is the ticker, which the pause never signals: it ends by
	// itself within its second, and mostly at once, of the hangup the
	// program's exit sends its group (which its shell, in the moment it
	// starts it, may still have been catching for the pause's trap).
	void
	expect_nothing_left_running()
	{
		auto left = pty_.wait_until_session_empty(5s);
		EXPECT_TRUE(left.empty())
		    << "left running: " << testing::PrintToString(left);
	}

	// Types the worked example, and anything after it in the same write:
	// the terminal echoes one write's bytes before it wakes the reader, so
	// the echo of what follows the numbers cannot come after the report.
	void
	type_numbers_and_wait_for_pause(std::string_view after_last = "")
	{
		ASSERT_TRUE(wait_for(prompt)) << "screen:\n" << pty_.screen;
		type(std::string(typed_numbers) + std::string(after_last));
		ASSERT_TRUE(wait_for(pause_prompt)) << "screen:\n"
		                                    << pty_.screen;
		EXPECT_NE(pty_.screen.find(report_end), std::string::npos);
	}

	// The shell the program started for the pause.
	pid_t
	pause_shell() const
	{
		return live_child_of(pty_.leader());
	}

	// Waits until the pause has begun: until system() has made its new
	// process a shell, it ignores Ctrl-C and Ctrl-\ as the program does.
	// The pause's shell, or -1 if it has not begun by the deadline.
	pid_t
	wait_for_pause_shell() const
	{
		return wait_for_child_not_named(pty_.leader(), "tablica", 10s);
	}

	const std::string &
	screen() const
	{
		return pty_.screen;
	}

	std::size_t
	unread_input() const
	{
		return pty_.unread_input();
	}

	// Whether the pause's message is on the screen, read once more now.
	bool
	message_shown()
	{
		pty_.read_for(100us);
		return pty_.screen.find(pause_prompt) != std::string::npos;
	}

	// Whether the program exits within `timeout`.
	bool
	exits_within(Clock::duration timeout)
	{
		return pty_.wait_exit(timeout);
	}

	// Waits until the key reader is waiting for the key.
	void
	wait_for_key_reader() const
	{
		ASSERT_GT(pty_.wait_for_reader("dd"), 0)
		    << "no key reader; screen:\n"
		    << pty_.screen;
	}

      protected:
	Pty pty_;
	termios before_{};
};

class Terminal : public testing::Test, public ProgramRun
{
};

} // namespace tablica_test
