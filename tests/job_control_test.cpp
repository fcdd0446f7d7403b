// The program run by a person at an interactive shell with job control: the
// shell leads the session on a pseudo-terminal, puts the program in a job
// of its own and takes the terminal back when the job stops or ends.  Each
// case types the command, answers the prompts, does something to the pause,
// and then checks what the person would: the exit status, the screen, the
// terminal settings, and that the next line typed reaches the shell whole.

#include "cases.h"
#include "link_folder.h"
#include "proc.h"
#include "require.h"
#include "storm.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <random>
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
struct InteractiveShell {
	const char *name;
	std::vector<const char *> argv;
	const char *package;
};

const InteractiveShell interactive_shells[] = {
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

enum class Action {
	stop_then_fg,
	stop_then_bg_then_fg,
	ctrl_backslash,
	enter_then_ctrl_c,
	output_closed
};

struct Scenario {
	const char *name;
	Action act;
};

const Scenario scenarios[] = {
    {"CtrlZThenFg", Action::stop_then_fg},
    {"CtrlZThenBgThenFg", Action::stop_then_bg_then_fg},
    {"CtrlBackslash", Action::ctrl_backslash},
    {"EnterThenCtrlC", Action::enter_then_ctrl_c},
    {"OutputClosed", Action::output_closed},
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
PrintTo(const InteractiveShell &shell, std::ostream *out)
{
	*out << shell.name;
}

void
PrintTo(const Scenario &row, std::ostream *out)
{
	*out << row.name;
}

class AtAShell
    : public testing::TestWithParam<std::tuple<InteractiveShell, Scenario>>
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
		ASSERT_GT(pty_.wait_for_reader("dd"), 0)
		    << "no key reader; " << pty_.describe() << "; screen:\n"
		    << pty_.screen;
	}

	Pty pty_;
};

TEST_P(AtAShell, PauseEndsCleanly)
{
	const InteractiveShell &shell = std::get<0>(GetParam());
	const Action act = std::get<1>(GetParam()).act;
	TABLICA_REQUIRE(missing_program(shell.argv[0], shell.package));
	const std::string program_dir =
	    link_directory(TABLICA_TEST_DIR "/program",
	                   {{std::string(command_name), TABLICA_PROGRAM}});
	pty_.start([&] {
		std::vector<char *> argv;
		argv.reserve(shell.argv.size() + 1);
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
	if (act == Action::output_closed)
		command += " >&-";
	pty_.type(command + "\r");
	if (act == Action::output_closed) {
		// No prompt shows: wait until the program reads.
		ASSERT_GT(pty_.wait_for_reader("tablica"), 0)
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
	case Action::stop_then_fg:
	case Action::stop_then_bg_then_fg:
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
		if (act == Action::stop_then_bg_then_fg) {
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
	case Action::ctrl_backslash:
		pty_.type("\x1c");
		break;
	case Action::enter_then_ctrl_c:
		// In one write, so that Ctrl-C comes while the pause still
		// finishes after its key: it ends the pause at once, and a
		// Ctrl-C a moment later would reach the shell instead.
		pty_.type("\r\x03");
		break;
	case Action::output_closed:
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
	case Action::stop_then_fg:
	case Action::stop_then_bg_then_fg: {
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
	case Action::ctrl_backslash:
	case Action::enter_then_ctrl_c:
		EXPECT_EQ(after_last(pause_prompt), "\r\n" + std::string(ps1));
		break;
	case Action::output_closed:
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
                         testing::Combine(testing::ValuesIn(interactive_shells),
                                          testing::ValuesIn(scenarios)),
                         [](const auto &row) {
	                         return std::string(
	                                    std::get<0>(row.param).name) +
	                                "_" + std::get<1>(row.param).name;
                         });

} // namespace

namespace
{

// The stop storm: at an interactive bash and dash, runs of the program in
// one session, each with Ctrl-Z at a random moment from 1 ms after the
// report on, then, if the job stopped, `fg` typed as a person would, about
// 0.2 s after the prompt shows, then a key.  Its moments start once the
// pause's shell has started: until system()'s child has become the shell,
// a stop hangs the job in any program (see the README).  A Ctrl-Z while the
// pause throws typeahead away is thrown away with it, and one just after is
// taken for the key.  The seed is printed: TABLICA_STORM_SEED replays it,
// and TABLICA_STOP_STORM_RUNS sets how many runs there are.
class StopStorm : public testing::TestWithParam<InteractiveShell>
{
      protected:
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

	std::string
	after_last(std::string_view marker) const
	{
		auto at = pty_.screen.rfind(marker);
		if (at == std::string::npos)
			return "(no " + std::string(marker) + ")";
		return pty_.screen.substr(at + marker.size());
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

TEST_P(StopStorm, EveryRunEndsCleanly)
{
	const InteractiveShell &shell = GetParam();
	TABLICA_REQUIRE(missing_program(shell.argv[0], shell.package));
	auto [seed, runs, random] =
	    plan_storm("stop storm", "TABLICA_STOP_STORM_RUNS", 8);

	pty_.start([&] {
		std::vector<char *> argv;
		argv.reserve(shell.argv.size() + 1);
		for (const char *arg : shell.argv)
			argv.push_back(const_cast<char *>(arg));
		argv.push_back(nullptr);
		std::string path = std::string("PATH=") + std::getenv("PATH");
		std::string prompt_setting = "PS1=" + std::string(ps1);
		const char *env[] = {path.c_str(), prompt_setting.c_str(),
		                     "TERM=dumb", "HOME=/", nullptr};
		execve(argv[0], argv.data(), const_cast<char **>(env));
	});
	ASSERT_TRUE(pty_.wait_for(ps1)) << "no shell prompt; screen:\n"
	                                << pty_.screen;
	const termios before = pty_.settings();

	for (unsigned long run = 0; run < runs; run++) {
		// Half the moments where the pause sets itself up, the
		// others anywhere in a fifth of a second.
		const auto moment =
		    1ms + std::chrono::microseconds(random() % 2 == 0
		                                        ? random() % 10000
		                                        : random() % 200000);
		SCOPED_TRACE("run " + std::to_string(run) + ": Ctrl-Z at " +
		             std::to_string(moment.count()) +
		             " us after the report, seed " +
		             std::to_string(seed));
		const auto prompts = count(pty_.screen, prompt);
		const auto reports = count(pty_.screen, report_end);
		pty_.type(std::string(TABLICA_PROGRAM) + "\r");
		ASSERT_TRUE(pty_.wait_for(prompt, prompts + 1))
		    << pty_.describe() << "; screen:\n"
		    << pty_.screen;
		pty_.type(typed_numbers);
		ASSERT_TRUE(pty_.wait_for(report_end, reports + 1))
		    << pty_.describe() << "; screen:\n"
		    << pty_.screen;
		const auto report_seen = Clock::now();
		const pid_t program = live_child_of(pty_.leader());
		ASSERT_GT(program, 0);
		wait_for_child_not_named(program, "tablica", 10s);
		std::this_thread::sleep_until(report_seen + moment);
		const auto shell_prompts = count(pty_.screen, ps1);
		pty_.type("\x1a");

		// The prompt that shows when the run is over.
		auto last_prompt = shell_prompts + 1;
		if (!pty_.wait_for(ps1, shell_prompts + 1, 1500ms)) {
			// Thrown away as typeahead: the pause still waits.
			ASSERT_GT(pty_.wait_for_reader("dd"), 0)
			    << "no key reader; " << pty_.describe()
			    << "; screen:\n"
			    << pty_.screen;
			pty_.type("k");
		} else if (process_name(program) == "tablica") {
			// Stopped: fg after a person's pause, then a key.
			pty_.read_for(200ms);
			pty_.type("fg\r");
			ASSERT_GT(pty_.wait_for_reader("dd"), 0)
			    << "no key reader after fg; " << pty_.describe()
			    << "; screen:\n"
			    << pty_.screen;
			pty_.read_for(50ms);
			pty_.type("k");
			last_prompt = shell_prompts + 2;
		}
		// Otherwise Ctrl-Z was taken for the key, and the run is over.
		for (auto deadline = Clock::now() + 10s;
		     !process_name(program).empty() && Clock::now() < deadline;)
			pty_.read_for(5ms);
		ASSERT_EQ(process_name(program), "")
		    << "the run did not end; " << pty_.describe()
		    << "; screen:\n"
		    << pty_.screen;
		ASSERT_TRUE(pty_.wait_for(ps1, last_prompt))
		    << "no prompt after the run; " << pty_.describe()
		    << "; screen:\n"
		    << pty_.screen;

		run_at_shell("echo status=$?");
		EXPECT_EQ(after_last("echo status=$?\r\n"),
		          "status=0\r\n" + std::string(ps1));
		EXPECT_TRUE(same_settings(before, pty_.settings()))
		    << "terminal settings changed by the run, now "
		    << pty_.describe();
		run_at_shell("echo intact line");
		EXPECT_EQ(after_last("echo intact line\r\n"),
		          "intact line\r\n" + std::string(ps1));
		const auto left = left_running();
		EXPECT_TRUE(left.empty()) << "left running: " << left.front();
		if (HasFailure())
			return;
	}
}

INSTANTIATE_TEST_SUITE_P(Shells, StopStorm,
                         testing::Values(interactive_shells[0],
                                         interactive_shells[1]),
                         [](const auto &row) {
	                         return std::string(row.param.name);
                         });

} // namespace
