// The program run by a person at an interactive shell with job control: the
// shell leads the session on a pseudo-terminal, puts the program in a job
// of its own and takes the terminal back when the job stops or ends.  Each
// case types the command, answers the prompts, does something to the pause,
// and then checks what the person would: the exit status, the screen, the
// terminal settings, and that the next line typed reaches the shell whole.

#include "cases.h"
#include "require.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using namespace tablica_test;

constexpr std::string_view ps1 = "tablica-test$ ";
// The command typed, found on PATH: by name, as a person runs it, so that
// the shell's lines naming the job are as short wherever the build is.
constexpr std::string_view command_name = "tablica";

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

bool
ends_with(std::string_view text, std::string_view end)
{
	return text.size() >= end.size() &&
	       text.substr(text.size() - end.size()) == end;
}

// The lines of `text`, each without its CR LF.
std::vector<std::string>
lines_of(std::string_view text)
{
	std::vector<std::string> lines;
	for (auto end = text.find("\r\n"); end != std::string_view::npos;
	     end = text.find("\r\n")) {
		lines.emplace_back(text.substr(0, end));
		text.remove_prefix(end + 2);
	}
	if (!text.empty())
		lines.emplace_back(text);
	return lines;
}

// A line of the shell's that names the job: the command, after the job's
// number and state if the shell gives them.
bool
names_the_job(std::string_view line)
{
	return line == command_name ||
	       ends_with(line, " " + std::string(command_name));
}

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
		ASSERT_GT(pty_.wait_for_sleeping("dd"), 0)
		    << "no key reader; " << pty_.describe() << "; screen:\n"
		    << pty_.screen;
	}

	Pty pty_;
};

TEST_P(AtAShell, PauseEndsCleanly)
{
	const Shell &shell = std::get<0>(GetParam());
	const Act act = std::get<1>(GetParam()).act;
	TABLICA_REQUIRE(missing_program(shell.argv[0], shell.package));
	const std::string program_dir =
	    link_directory(TABLICA_TEST_DIR "/program",
	                   {{std::string(command_name), TABLICA_PROGRAM}});
	pty_.start([&] {
		std::vector<char *> argv;
		for (const char *arg : shell.argv)
			argv.push_back(const_cast<char *>(arg));
		argv.push_back(nullptr);
		std::string path =
		    "PATH=" + program_dir + ":" + std::getenv("PATH");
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

	std::string command(command_name);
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
	// Where the screen stood as fg was typed.
	std::size_t fg_typed_at = 0;
	switch (act) {
	case Act::stop_then_fg:
	case Act::stop_then_bg_then_fg:
		pty_.type("\x1a");
		ASSERT_TRUE(at_prompt(prompts + 1))
		    << pty_.describe() << "; screen:\n"
		    << pty_.screen;
		// The key reader had been waiting in read(): until it has
		// taken its stop, Linux may still hand it what is typed next,
		// as it would to any program.
		ASSERT_GT(pty_.wait_for_process("dd", 'T'), 0)
		    << "the key reader did not stop; " << pty_.describe()
		    << "; screen:\n"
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
		fg_typed_at = pty_.screen.size();
		pty_.type("fg\r");
		wait_for_key_reader();
		pty_.type("k");
		break;
	case Act::ctrl_backslash:
		pty_.type("\x1c");
		break;
	case Act::enter_then_ctrl_c:
		pty_.type("\r");
		std::this_thread::sleep_for(30ms);
		pty_.type("\x03");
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
	case Act::stop_then_bg_then_fg: {
		// Since fg was typed: whole lines of the shell's, its echo of
		// fg if it had the terminal echo and its lines naming the job;
		// then the pause's line end and the shell's next prompt.
		since = pty_.screen.substr(fg_typed_at);
		const std::string pause_end = "\r\n" + std::string(ps1);
		ASSERT_TRUE(ends_with(since, "\r\n" + pause_end))
		    << testing::PrintToString(since);
		for (const auto &line :
		     lines_of(since.substr(0, since.size() - pause_end.size())))
			EXPECT_TRUE(line == "fg" || names_the_job(line))
			    << "stray line: " << line << " in "
			    << testing::PrintToString(since);
		break;
	}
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
