// An interactive shell with job control, leading a session on a
// pseudo-terminal as it does in a terminal emulator: it puts each command
// in a job of its own and takes the terminal back when the job stops or
// ends.  The fixture types at it and checks what a person would.
#pragma once

#include "bin_sh.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tablica_test
{

inline constexpr std::string_view ps1 = "tablica-test$ ";

// An interactive shell with no start-up files and no line editor, so that
// the terminal at its prompt is in the settings it had before.
struct InteractiveShell {
	const char *name;
	std::vector<const char *> argv;
	const char *package;
};

inline const InteractiveShell interactive_shells[] = {
    {"bash",
     {"/usr/bin/bash", "--norc", "--noprofile", "--noediting", "-i"},
     "bash"},
    {"dash", {"/usr/bin/dash", "-i"}, "dash"},
    {"zsh",
     {"/usr/bin/zsh", "-f", "-i", "+o", "zle", "+o", "promptcr", "+o",
      "promptsp"},
     "zsh"},
    {"ksh93", {"/usr/bin/ksh93", "-i", "+o", "emacs", "+o", "vi"}, "ksh"},
};

// How a row reads in test names and messages.
inline void
PrintTo(const InteractiveShell &shell, std::ostream *out)
{
	*out << shell.name;
}

class InteractiveSession : public testing::Test
{
      protected:
	// Starts `shell` with `path` as its PATH and, if given, `history`
	// as its history file, and waits for its prompt.  With `bin_sh`, the
	// session has that shell at /bin/sh (bin_sh.h).
	void
	start_shell(const InteractiveShell &shell, const std::string &path,
	            const std::string &history = "",
	            const char *bin_sh = nullptr)
	{
		pty_.start([&] {
			if (bin_sh != nullptr && !put_at_bin_sh(bin_sh))
				_exit(125);
			std::vector<char *> argv;
			argv.reserve(shell.argv.size() + 1);
			for (const char *arg : shell.argv)
				argv.push_back(const_cast<char *>(arg));
			argv.push_back(nullptr);
			const std::string path_setting = "PATH=" + path;
			const std::string prompt_setting =
			    "PS1=" + std::string(ps1);
			const std::string history_setting =
			    "HISTFILE=" + history;
			std::vector<const char *> env = {path_setting.c_str(),
			                                 prompt_setting.c_str(),
			                                 "TERM=dumb", "HOME=/"};
			if (!history.empty())
				env.push_back(history_setting.c_str());
			env.push_back(nullptr);
			execve(argv[0], argv.data(),
			       const_cast<char **>(env.data()));
		});
		ASSERT_TRUE(pty_.wait_for(ps1))
		    << "no shell prompt; " << pty_.describe() << "; screen:\n"
		    << pty_.screen;
	}

	// Types a command line and waits for the shell's next prompt.
	void
	run_at_shell(std::string_view line)
	{
		const auto prompts = count(pty_.screen, ps1);
		pty_.type(std::string(line) + "\r");
		ASSERT_TRUE(pty_.wait_for(ps1, prompts + 1))
		    << "no prompt after " << line << "; " << pty_.describe()
		    << "; screen:\n"
		    << pty_.screen;
	}

	// Waits for the shell's prompt to have been shown `times` times, and
	// then reads it as a person would before typing, for a fifth of a
	// second.
	bool
	at_prompt(std::size_t times)
	{
		if (!pty_.wait_for(ps1, times))
			return false;
		pty_.read_for(200ms);
		return true;
	}

	// The screen from the last `marker` on, the marker left out.
	std::string
	after_last(std::string_view marker) const
	{
		auto at = pty_.screen.rfind(marker);
		if (at == std::string::npos)
			return "(no " + std::string(marker) + ") " +
			       pty_.screen;
		return pty_.screen.substr(at + marker.size());
	}

	// Waits until the pause has the terminal take keys one at a time and
	// its key reader is waiting for the key.
	void
	wait_for_key_reader()
	{
		ASSERT_TRUE(pty_.wait_for_key_mode())
		    << "the terminal stays in line mode; " << pty_.describe()
		    << "; screen:\n"
		    << pty_.screen;
		ASSERT_GT(pty_.wait_for_reader("dd"), 0)
		    << "no key reader; " << pty_.describe() << "; screen:\n"
		    << pty_.screen;
	}

	// After a run: its status was 0, the terminal is as `before`, and
	// the next line typed reaches the shell whole.
	void
	expect_status_zero_and_line_intact(const termios &before)
	{
		run_at_shell("echo status=$?");
		EXPECT_EQ(after_last("echo status=$?\r\n"),
		          "status=0\r\n" + std::string(ps1));
		EXPECT_TRUE(same_settings(before, pty_.settings()))
		    << "terminal settings changed by the run, now "
		    << pty_.describe();
		run_at_shell("echo intact line");
		EXPECT_EQ(after_last("echo intact line\r\n"),
		          "intact line\r\n" + std::string(ps1));
	}

	// The session's processes other than the shell, once those that are
	// still exiting have gone.
	std::vector<std::string>
	left_running() const
	{
		const std::string shell = std::to_string(pty_.leader()) + " ";
		std::vector<std::string> left;
		for (auto deadline = Clock::now() + 5s;;) {
			left.clear();
			for (auto &process : pty_.session_processes())
				if (process.rfind(shell, 0) != 0)
					left.push_back(process);
			if (left.empty() || Clock::now() >= deadline)
				return left;
			std::this_thread::sleep_for(5ms);
		}
	}

	Pty pty_;
};

} // namespace tablica_test
