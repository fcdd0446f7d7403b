// The program run by a person at an interactive shell with job control: the
// shell leads the session on a pseudo-terminal, puts the program in a job
// of its own and takes the terminal back when the job stops or ends.  Each
// case types the command, answers the prompts, does something to the pause,
// and then checks what the person would: the exit status, the screen, the
// terminal settings, and that the next line typed reaches the shell whole.

#include "cases.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

using namespace tablica_test;

constexpr std::string_view ps1 = "tablica-test$ ";

// An interactive shell with no start-up files and no line editor, so that
// the terminal at its prompt is in the settings it had before.
struct Shell {
	const char *name;
	std::vector<const char *> argv;
	const char *package;
};

const Shell shells[] = {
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

enum class Act {
	stop_then_fg,
	stop_then_bg_then_fg,
	ctrl_backslash,
	enter_then_ctrl_c,
	output_closed
};

struct Scenario {
	const char *name;
	Act act;
};

const Scenario scenarios[] = {
    {"CtrlZThenFg", Act::stop_then_fg},
    {"CtrlZThenBgThenFg", Act::stop_then_bg_then_fg},
    {"CtrlBackslash", Act::ctrl_backslash},
    {"EnterThenCtrlC", Act::enter_then_ctrl_c},
    {"OutputClosed", Act::output_closed},
};

// How the rows read in test names and messages.
void
PrintTo(const Shell &shell, std::ostream *out)
{
	*out << shell.name;
}

void
PrintTo(const Scenario &row, std::ostream *out)
{
	*out << row.name;
}

class AtAShell : public testing::TestWithParam<std::tuple<Shell, Scenario>>
{
      protected:
	// Types a command line and waits for the shell's next prompt.
	void
	run_at_shell(std::string_view line)
	{
		const auto prompts = count(pty_.screen, ps1);
		pty_.type(line);
		pty_.type("\r");
		ASSERT_TRUE(pty_.wait_for(ps1, prompts + 1))
		    << "no prompt after " << line << "; " << pty_.describe()
		    << "; screen:\n"
		    << pty_.screen;
	}

	// Waits for the shell's prompt to have been shown `times` times, and
	// then a moment more, as a person would: a shell that takes the
	// terminal back from a stopped job may flush what was typed before
	// it set its own settings.
	bool
	at_prompt(std::size_t times)
	{
		if (!pty_.wait_for(ps1, times))
			return false;
		pty_.read_for(150ms);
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

	// Waits until the pause's key reader is waiting for the key, then
	// lets it settle.
	void
	wait_for_key_reader()
	{
		ASSERT_GT(pty_.wait_for_sleeping("dd"), 0)
		    << "no key reader; " << pty_.describe() << "; screen:\n"
		    << pty_.screen;
		pty_.read_for(50ms);
	}

	Pty pty_;
};

TEST_P(AtAShell, PauseEndsCleanly)
{
	const Shell &shell = std::get<0>(GetParam());
	const Act act = std::get<1>(GetParam()).act;
	if (access(shell.argv[0], X_OK) != 0) {
		std::string why = std::string(shell.argv[0]) +
		                  " is missing: install " + shell.package;
		if (under_ci())
			FAIL() << why;
		GTEST_SKIP() << why;
	}
	pty_.start([&] {
		std::vector<char *> argv;
		for (const char *arg : shell.argv)
			argv.push_back(const_cast<char *>(arg));
		argv.push_back(nullptr);
		std::string path = std::string("PATH=") + std::getenv("PATH");
		std::string prompt_setting = "PS1=" + std::string(ps1);
		// ksh93 names a job by its history line, so it gets a file.
		std::string history =
		    std::string("HISTFILE=") + TABLICA_TEST_DIR + "/history-" +
		    shell.name + "-" + std::get<1>(GetParam()).name;
		const char *env[] = {path.c_str(),    prompt_setting.c_str(),
		                     "TERM=dumb",     "HOME=/",
		                     history.c_str(), nullptr};
		execve(argv[0], argv.data(), const_cast<char **>(env));
	});
	ASSERT_TRUE(pty_.wait_for(ps1)) << "no shell prompt; screen:\n"
	                                << pty_.describe() << "; screen:\n"
	                                << pty_.screen;
	const termios before = pty_.settings();

	std::string command = TABLICA_PROGRAM;
	if (act == Act::output_closed)
		command += " >&-";
	pty_.type(command + "\r");
	if (act == Act::output_closed) {
		// No prompt shows: wait until the program reads.
		ASSERT_GT(pty_.wait_for_sleeping("tablica"), 0)
		    << pty_.describe() << "; screen:\n"
		    << pty_.screen;
		pty_.type(typed_numbers);
	} else {
		ASSERT_TRUE(pty_.wait_for(prompt))
		    << pty_.describe() << "; screen:\n"
		    << pty_.screen;
		pty_.type(typed_numbers);
		ASSERT_TRUE(pty_.wait_for(pause_prompt))
		    << pty_.describe() << "; screen:\n"
		    << pty_.screen;
	}
	wait_for_key_reader();

	const auto prompts = count(pty_.screen, ps1);
	switch (act) {
	case Act::stop_then_fg:
	case Act::stop_then_bg_then_fg:
		pty_.type("\x1a");
		ASSERT_TRUE(at_prompt(prompts + 1))
		    << pty_.describe() << "; screen:\n"
		    << pty_.screen;
		if (act == Act::stop_then_bg_then_fg) {
			// In the background the pause stops again as soon as
			// it touches the terminal.
			pty_.type("bg\r");
			ASSERT_TRUE(at_prompt(prompts + 2))
			    << pty_.describe() << "; screen:\n"
			    << pty_.screen;
			pty_.read_for(300ms);
		}
		pty_.type("fg\r");
		wait_for_key_reader();
		pty_.type("k");
		break;
	case Act::ctrl_backslash:
		pty_.type("\x1c");
		break;
	case Act::enter_then_ctrl_c:
		// In one write, so that Ctrl-C comes while the pause still
		// finishes after its key: it ends the pause at once, and a
		// Ctrl-C a moment later would reach the shell instead.
		pty_.type("\r\x03");
		break;
	case Act::output_closed:
		pty_.type("k");
		break;
	}
	const auto before_status = count(pty_.screen, ps1);
	ASSERT_TRUE(pty_.wait_for(ps1, before_status + 1))
	    << "the run did not end; " << pty_.describe() << "; screen:\n"
	    << pty_.screen;

	// Nothing but the pause's line end since the shell last spoke: the
	// message, the shell's own line for fg, or the typed numbers' echo.
	std::string since;
	switch (act) {
	case Act::stop_then_fg:
	case Act::stop_then_bg_then_fg:
		// From the prompt where fg was typed: its echo, if the shell
		// had the terminal echo, and the shell's lines naming the job;
		// then the pause's line end and the next prompt.
		since = pty_.screen.substr(
		    pty_.screen.rfind(ps1,
		                      pty_.screen.size() - ps1.size() - 1) +
		    ps1.size());
		ASSERT_GE(since.size(), 4 + ps1.size());
		EXPECT_EQ(since.substr(since.size() - ps1.size() - 4),
		          "\r\n\r\n" + std::string(ps1));
		since.erase(since.size() - ps1.size() - 2);
		for (std::size_t at = 0, end; at < since.size(); at = end + 2) {
			end = since.find("\r\n", at);
			std::string line = since.substr(at, end - at);
			EXPECT_TRUE(line == "fg" ||
			            line.find(TABLICA_PROGRAM) !=
			                std::string::npos)
			    << "stray line: " << line << " in "
			    << testing::PrintToString(since);
		}
		break;
	case Act::ctrl_backslash:
	case Act::enter_then_ctrl_c:
		EXPECT_EQ(after_last(pause_prompt), "\r\n" + std::string(ps1));
		break;
	case Act::output_closed:
		EXPECT_EQ(
		    after_last(command + "\r\n"),
		    "3\r\n0\r\n-2\r\n7\r\n8\r\n0\r\n5\r\n-1\r\n4\r\n6\r\n" +
		        std::string(ps1));
		break;
	}

	run_at_shell("echo status=$?");
	EXPECT_EQ(after_last("echo status=$?\r\n"),
	          "status=0\r\n" + std::string(ps1));
	EXPECT_TRUE(same_settings(before, pty_.settings()))
	    << "terminal settings changed by the run, now " << pty_.describe();
	run_at_shell("echo intact line");
	EXPECT_EQ(after_last("echo intact line\r\n"),
	          "intact line\r\n" + std::string(ps1));
}

INSTANTIATE_TEST_SUITE_P(Shells, AtAShell,
                         testing::Combine(testing::ValuesIn(shells),
                                          testing::ValuesIn(scenarios)),
                         [](const auto &row) {
	                         return std::string(
	                                    std::get<0>(row.param).name) +
	                                "_" + std::get<1>(row.param).name;
                         });

} // namespace
