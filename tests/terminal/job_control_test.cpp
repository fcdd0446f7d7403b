// The program run by a person at an interactive shell with job control: the
// shell leads the session on a pseudo-terminal, puts the program in a job
// of its own and takes the terminal back when the job stops or ends.  Each
// case types the command, answers the prompts, does something to the pause,
// and then checks what the person would: the exit status, the screen, the
// terminal settings, and that the next line typed reaches the shell whole.

#include "interactive.h"
#include "link_folder.h"
#include "require.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace
{

using namespace tablica_test;

// The command typed, found on PATH: by name, as a person runs it, so that
// the shell's lines naming the job are as short wherever the build is.
constexpr std::string_view command_name = "tablica";

// How the job is stopped and taken up again before the key: Ctrl-Z, then
// fg; or Ctrl-Z, bg (the pause stops again as soon as it touches the
// terminal), then fg.
enum class Stop { none, then_fg, then_bg_then_fg };

// Where the screen is read from once the run is over: the pause's message,
// the command line typed, or the moment fg was typed.
enum class From { message, command, fg };

// A row: how the command is run, what is done at the pause, and what the
// screen shows from `from` on, up to the shell's next prompt: `then`; from
// fg on, after whole lines of the shell's (its echo of fg, if it had the
// terminal echo, and its lines naming the job).
struct Scenario {
	const char *name;
	bool output_closed; // run with >&-: no prompt shows
	const char *keys;   // typed at the pause
	Stop stop;
	From from;
	const char *then;
};

const Scenario scenarios[] = {
    {"CtrlZThenFg", false, "\x1a", Stop::then_fg, From::fg, "\r\n"},
    {"CtrlZThenBgThenFg", false, "\x1a", Stop::then_bg_then_fg, From::fg,
     "\r\n"},
    {"CtrlBackslash", false, "\x1c", Stop::none, From::message, "\r\n"},
    // In one write, so that Ctrl-C comes while the pause still finishes
    // after its key: it ends the pause at once, and a Ctrl-C a moment later
    // would reach the shell instead.
    {"EnterThenCtrlC", false, "\r\x03", Stop::none, From::message, "\r\n"},
    // The screen shows only the terminal's echo of the numbers.
    {"OutputClosed", true, "k", Stop::none, From::command,
     "3\r\n0\r\n-2\r\n7\r\n8\r\n0\r\n5\r\n-1\r\n4\r\n6\r\n"},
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

// How a row reads in test names and messages.
void
PrintTo(const Scenario &row, std::ostream *out)
{
	*out << row.name;
}

class AtAShell
    : public InteractiveSession,
      public testing::WithParamInterface<std::tuple<InteractiveShell, Scenario>>
{
};

TEST_P(AtAShell, StatusZeroScreenCleanNextLineWhole)
{
	const InteractiveShell &shell = std::get<0>(GetParam());
	const Scenario &row = std::get<1>(GetParam());
	TABLICA_REQUIRE(missing_program(shell.argv[0], shell.package));
	const std::string program_dir =
	    link_directory(TABLICA_TEST_DIR "/program",
	                   {{std::string(command_name), TABLICA_PROGRAM}});
	// ksh93 names a job by its history line, so it gets a file.
	ASSERT_NO_FATAL_FAILURE(
	    start_shell(shell, program_dir + ":" + std::getenv("PATH"),
	                std::string(TABLICA_TEST_DIR) + "/history-" +
	                    shell.name + "-" + row.name));
	const termios before = pty_.settings();

	const std::string command =
	    std::string(command_name) + (row.output_closed ? " >&-" : "");
	pty_.type(command + "\r");
	if (row.output_closed) {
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
	ASSERT_NO_FATAL_FAILURE(wait_for_key_reader());

	const auto prompts = count(pty_.screen, ps1);
	pty_.type(row.keys);
	// Where the screen stood as fg was typed.
	std::size_t fg_typed_at = 0;
	if (row.stop != Stop::none) {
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
		if (row.stop == Stop::then_bg_then_fg) {
			pty_.type("bg\r");
			ASSERT_TRUE(at_prompt(prompts + 2))
			    << pty_.describe() << "; screen:\n"
			    << pty_.screen;
			pty_.read_for(300ms);
		}
		fg_typed_at = pty_.screen.size();
		pty_.type("fg\r");
		ASSERT_NO_FATAL_FAILURE(wait_for_key_reader());
		pty_.type("k");
	}
	const auto before_status = count(pty_.screen, ps1);
	ASSERT_TRUE(pty_.wait_for(ps1, before_status + 1))
	    << "the run did not end; " << pty_.describe() << "; screen:\n"
	    << pty_.screen;

	// Nothing but the row's text since the shell last spoke, or since fg
	// was typed, then the shell's next prompt.
	const std::string expected = row.then + std::string(ps1);
	switch (row.from) {
	case From::message:
		EXPECT_EQ(after_last(pause_prompt), expected);
		break;
	case From::command:
		EXPECT_EQ(after_last(command + "\r\n"), expected);
		break;
	case From::fg: {
		const std::string since = pty_.screen.substr(fg_typed_at);
		ASSERT_TRUE(ends_with(since, "\r\n" + expected))
		    << testing::PrintToString(since);
		for (const auto &line :
		     lines_of(since.substr(0, since.size() - expected.size())))
			EXPECT_TRUE(line == "fg" || names_the_job(line))
			    << "stray line: " << line << " in "
			    << testing::PrintToString(since);
		break;
	}
	}

	expect_status_zero_and_line_intact(before);
}

INSTANTIATE_TEST_SUITE_P(Interactive, AtAShell,
                         testing::Combine(testing::ValuesIn(interactive_shells),
                                          testing::ValuesIn(scenarios)),
                         [](const auto &row) {
	                         return std::string(
	                                    std::get<0>(row.param).name) +
	                                "_" + std::get<1>(row.param).name;
                         });

} // namespace
