// The program at a real terminal: the leader of its own session on a
// pseudo-terminal, as a terminal emulator would start it.  The pause is a
// shell program run by /bin/sh, so its cases run once for every common
// /bin/sh: each row puts its shell at /bin/sh in a mount namespace of the
// program's own, so that the program's system() request really runs it.

#include "bin_sh.h"
#include "interactive.h"
#include "program_run.h"
#include "require.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using namespace tablica_test;

TEST_F(Terminal, EachPromptComesBeforeTheNumberIsTyped)
{
	start_program();
	ASSERT_TRUE(wait_for(prompt));
	EXPECT_TRUE(pty_.still_running_after(200ms));
	EXPECT_EQ(pty_.screen, prompt);
	for (std::size_t i = 1; i <= 9; i++) {
		type(std::to_string(i) + "\r");
		ASSERT_TRUE(wait_for(prompt, i + 1)) << "screen:\n"
		                                     << pty_.screen;
	}
	type("10\r");
	ASSERT_TRUE(wait_for(pause_prompt));
	// The typed digits are the terminal's echo; the program adds the
	// empty line and the echo line.
	EXPECT_NE(pty_.screen.find(std::string(prompt) +
	                           "10\r\n\r\n"
	                           " 1 2 3 4 5 6 7 8 9 10\r\n"),
	          std::string::npos)
	    << pty_.screen;
	type("q");
	expect_exit_zero();
}

TEST_F(Terminal, SeveralNumbersOnOneLineBringPromptsBackToBack)
{
	start_program();
	ASSERT_TRUE(wait_for(prompt));
	type("3 0 -2\r");
	const std::string p(prompt);
	ASSERT_TRUE(wait_for(p + "3 0 -2\r\n" + p + p + p));
	EXPECT_TRUE(pty_.still_running_after(300ms));
	EXPECT_EQ(count(pty_.screen, prompt), 4U);
	type("7 8 0 5 -1 4 6\r");
	ASSERT_TRUE(wait_for(pause_prompt));
	type(" ");
	expect_exit_zero();
}

// A pipe for the program's output, read by the test as it comes.
class OutputPipe
{
      public:
	OutputPipe()
	{
		if (pipe2(ends_, O_CLOEXEC) != 0)
			throw std::runtime_error(std::string("pipe2: ") +
			                         strerror(errno));
	}
	OutputPipe(const OutputPipe &) = delete;
	OutputPipe &operator=(const OutputPipe &) = delete;
	~OutputPipe()
	{
		close_writer();
		close(ends_[0]);
	}

	// In the child: the pipe becomes its standard output.
	void
	make_stdout() const
	{
		dup2(ends_[1], 1);
	}

	// In the test, once the child has it.
	void
	close_writer()
	{
		if (ends_[1] >= 0)
			close(ends_[1]);
		ends_[1] = -1;
	}

	// Reads until what came holds `text`, or the pipe is at its end, or
	// the deadline passes; returns whether it holds it.
	bool
	read_until(std::string_view text, Clock::duration timeout = 10s)
	{
		const auto deadline = Clock::now() + timeout;
		while (came.find(text) == std::string::npos) {
			const auto left = std::chrono::duration_cast<
			    std::chrono::milliseconds>(deadline - Clock::now());
			if (left.count() <= 0)
				return false;
			pollfd ready = {ends_[0], POLLIN, 0};
			const int polled =
			    poll(&ready, 1, static_cast<int>(left.count()) + 1);
			if (polled < 0 && errno == EINTR)
				continue;
			if (polled <= 0)
				return false;
			char buffer[4096];
			const ssize_t got =
			    read(ends_[0], buffer, sizeof buffer);
			if (got <= 0)
				return false;
			came.append(buffer, static_cast<std::size_t>(got));
		}
		return true;
	}

	std::string came;

      private:
	int ends_[2] = {-1, -1};
};

// With the input at a terminal and the output a pipe, the program's
// output is not line-buffered: the echo line and the report must still
// be on the pipe while the pause waits, before its key.
TEST_F(Terminal, ReportIsOnAPipedOutputBeforeTheKey)
{
	OutputPipe out;
	before_ = pty_.settings();
	pty_.start([&] {
		out.make_stdout();
		execl(TABLICA_PROGRAM, TABLICA_PROGRAM,
		      static_cast<char *>(nullptr));
	});
	out.close_writer();
	ASSERT_TRUE(out.read_until(prompt)) << out.came;
	type(typed_numbers);
	ASSERT_TRUE(out.read_until(pause_prompt)) << out.came;
	wait_for_key_reader();
	EXPECT_EQ(out.came,
	          worked_example_output() + std::string(pause_prompt));
	type("k");
	expect_exit_zero();
	expect_terminal_as_before();
	expect_nothing_left_running();
}

// The pause's cases, once for every shell at /bin/sh.
class Pause : public Terminal, public testing::WithParamInterface<BinSh>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(GetParam()));
		start_program(&GetParam());
	}
};

TEST_P(Pause, WaitsForOneKeyWithoutEcho)
{
	type_numbers_and_wait_for_pause();
	EXPECT_TRUE(pty_.still_running_after(500ms));
	type("k");
	expect_clean_end();
}

// The harness's own check: the row's shell is the one that runs the
// pause, and the row's dd reads the key.
TEST_P(Pause, RunsInTheRowsShellWithItsTools)
{
	type_numbers_and_wait_for_pause();
	struct stat running = {};
	struct stat meant = {};
	ASSERT_EQ(
	    stat(("/proc/" + std::to_string(pause_shell()) + "/exe").c_str(),
	         &running),
	    0);
	ASSERT_EQ(stat(GetParam().path, &meant), 0);
	EXPECT_TRUE(running.st_dev == meant.st_dev &&
	            running.st_ino == meant.st_ino);
	// A row with BusyBox's tools reads the key with BusyBox's dd.
	if (GetParam().tools == Tools::busybox) {
		const pid_t reader = pty_.wait_for_reader("dd");
		ASSERT_GT(reader, 0) << "no key reader";
		EXPECT_TRUE(std::filesystem::equivalent(
		    "/proc/" + std::to_string(reader) + "/exe",
		    "/usr/bin/busybox"));
	}
	// And one with toybox's tools, with toybox's.
	if (GetParam().tools == Tools::toybox) {
		const pid_t reader = pty_.wait_for_reader("dd");
		ASSERT_GT(reader, 0) << "no key reader";
		EXPECT_TRUE(std::filesystem::equivalent(
		    "/proc/" + std::to_string(reader) + "/exe",
		    TABLICA_TEST_DIR "/toybox/toybox"));
	}
	// And one whose dd dies of SIGINT, with a dd that catches it.
	if (GetParam().tools == Tools::dd_dying_of_sigint) {
		const pid_t reader = pty_.wait_for_reader("dd");
		ASSERT_GT(reader, 0) << "no key reader";
		std::ifstream status("/proc/" + std::to_string(reader) +
		                     "/status");
		unsigned long long caught = 0;
		for (std::string line; std::getline(status, line);)
			if (line.rfind("SigCgt:", 0) == 0)
				caught =
				    std::stoull(line.substr(7), nullptr, 16);
		EXPECT_NE(caught & (1ULL << (SIGINT - 1)), 0U)
		    << "the key reader does not catch SIGINT";
	}
	type("k");
	expect_exit_zero();
}

TEST_P(Pause, KeyWithSeveralBytesCountsOnce)
{
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	type("\x1b[A");
	expect_clean_end();
}

// A key whose bytes come apart, as over a slow line: the pause ends with
// its first part, and the rest is either taken with it or left whole for
// the next reader, never a part of it.
TEST_P(Pause, KeyWhoseBytesArriveApartEndsItOnce)
{
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	const auto unread = type_apart_and_exit("\x1b", 20ms, "[15~", 100ms);
	EXPECT_TRUE(unread == 0 || unread == 4) << "a part of the key left";
	expect_clean_end_leaving(unread, "[15~");
}

TEST_P(Pause, KeysTypedBeforeTheMessageAreThrownAway)
{
	type_numbers_and_wait_for_pause("one line too many\r");
	EXPECT_TRUE(pty_.still_running_after(500ms));
	type("x");
	expect_clean_end();
}

// Ctrl-Z, and the shell that takes the terminal back puts its own settings
// in place; fg continues the job with them.  With no shell here, the test
// does both: the program leads an orphaned group, which the terminal's
// Ctrl-Z may not stop, so it is stopped and continued by signal.
TEST_P(Pause, AfterAStopTheKeyIsStillTakenWithoutEcho)
{
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	ASSERT_EQ(kill(-pty_.leader(), SIGSTOP), 0);
	ASSERT_TRUE(pty_.wait_stopped());
	pty_.set_settings(before_);
	ASSERT_EQ(kill(-pty_.leader(), SIGCONT), 0);
	// The pause has the terminal take keys without echo again when it
	// is continued; the check is that the key is not echoed.
	ASSERT_TRUE(pty_.wait_for_key_mode())
	    << "the terminal stays in line mode; " << pty_.describe();
	EXPECT_TRUE(pty_.still_running_after(300ms));
	type("k");
	expect_clean_end();
}

// Ctrl-C and Ctrl-\ reach the whole foreground group; the program ignores
// them while it waits for the pause, and the pause ends as after a key.
TEST_P(Pause, CtrlCEndsIt)
{
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	type("\x03");
	expect_clean_end();
}

TEST_P(Pause, CtrlBackslashEndsIt)
{
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	type("\x1c");
	expect_clean_end();
}

// A paste is taken as one key, the lines in it and all: none of them
// reaches the shell that reads next.
TEST_P(Pause, PasteIsTakenWhole)
{
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	std::string paste;
	for (int line = 10; line < 20; line++)
		paste +=
		    "echo this was pasted, line " + std::to_string(line) + "\r";
	ASSERT_EQ(paste.size(), 300U);
	type(paste);
	expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(BinSh, Pause, testing::ValuesIn(bin_shells),
                         bin_sh_name);

// A paste as a terminal emulator writes it from its event loop (xterm: 128
// bytes at a time), 200 KB of lines, at an interactive bash: none of its
// lines runs there once the pause has ended, whether it comes at once or,
// as over a slow link (mosh at 100 ms), in bursts up to 400 ms apart.  A
// line typed 60 ms after a single key does run.  The line prints what its
// echo does not show.
class PasteAtABash : public InteractiveSession,
                     public testing::WithParamInterface<BinSh>
{
      protected:
	static constexpr std::string_view line = "echo $((6*7))x\r";
	static constexpr std::string_view ran = "42x";

	void
	SetUp() override
	{
		const InteractiveShell &bash = interactive_shells[0];
		TABLICA_REQUIRE(missing_for(GetParam()));
		TABLICA_REQUIRE(missing_program(bash.argv[0], bash.package));
		const std::string path = tools_path(GetParam());
		ASSERT_NO_FATAL_FAILURE(
		    start_shell(bash, path.empty() ? std::getenv("PATH") : path,
		                "", GetParam().path));
		pty_.type(std::string(TABLICA_PROGRAM) + "\r");
		ASSERT_TRUE(pty_.wait_for(prompt)) << pty_.screen;
		pty_.type(typed_numbers);
		ASSERT_TRUE(pty_.wait_for(pause_prompt)) << pty_.screen;
		ASSERT_GT(pty_.wait_for_reader("dd"), 0) << pty_.describe();
		pty_.read_for(50ms);
	}

	// What bash did after the pause: the screen from the message to the
	// output of a line typed once everything has settled.
	std::string
	after_the_pause()
	{
		pty_.read_for(300ms);
		pty_.type("echo settled-$((1+1))\r");
		const bool settled =
		    pty_.wait_for("settled-2\r\n" + std::string(ps1));
		std::string after =
		    pty_.screen.substr(pty_.screen.rfind(pause_prompt));
		// Lines that ran can fill megabytes: the end is what tells.
		EXPECT_TRUE(settled)
		    << pty_.describe() << "; the screen's end:\n"
		    << after.substr(after.size() -
		                    std::min(after.size(), std::size_t{4096}));
		return after;
	}

	// Pastes 200 KB of lines, 128 bytes at a time, in bursts with `gaps`
	// between them (one burst when there are none), and sees that none of
	// its lines ran.
	void
	expect_paste_runs_no_line(const std::vector<Clock::duration> &gaps)
	{
		if (stty_flushes_input(GetParam()))
			GTEST_SKIP()
			    << "this row's stty throws away typed input as "
			       "it sets the terminal, so a paste is whole "
			       "only if its pieces outrun the pause "
			       "(doc/pause.md, \"The limits\")";
		std::string paste;
		while (paste.size() < std::size_t{200} * 1024)
			paste += line;
		const std::size_t burst = paste.size() / (gaps.size() + 1);
		std::atomic<bool> written{false};
		std::atomic<bool> cut_short{false};
		auto writer = std::thread([&] {
			try {
				auto gap = gaps.begin();
				auto next_gap_at = burst;
				for (std::size_t at = 0; at < paste.size();
				     at += 128) {
					if (gap != gaps.end() &&
					    at >= next_gap_at) {
						std::this_thread::sleep_for(
						    *gap++);
						next_gap_at += burst;
					}
					pty_.type(
					    std::string_view(paste).substr(
					        at, 128));
					std::this_thread::sleep_for(100us);
				}
			} catch (const std::runtime_error &) {
				// The session was ended below, past the
				// deadline.
				cut_short = true;
			}
			written = true;
		});
		// The screen is read meanwhile, so that a shell running the
		// lines never waits to write; past the deadline the session is
		// ended, which ends the writer too.
		const auto deadline = Clock::now() + 30s;
		while (!written && Clock::now() < deadline)
			pty_.read_for(10ms);
		if (!written)
			for (const auto &process : pty_.session_processes())
				kill(std::atoi(process.c_str()), SIGKILL);
		writer.join();
		ASSERT_FALSE(cut_short) << "the paste was not taken in 30 s";
		ASSERT_TRUE(pty_.wait_for(ps1, 2)) << "the pause did not end";
		const std::string after = after_the_pause();
		EXPECT_EQ(count(after, ran), 0U) << "lines of the paste ran";
		EXPECT_EQ(after.find("not found"), std::string::npos)
		    << "a piece of a line ran";
	}
};

TEST_P(PasteAtABash, PasteWrittenInPiecesRunsNoLine)
{
	expect_paste_runs_no_line({});
}

TEST_P(PasteAtABash, PasteInBurstsOverASlowLinkRunsNoLine)
{
	expect_paste_runs_no_line({150ms, 400ms});
}

TEST_P(PasteAtABash, LineTypedAfterTheKeyRuns)
{
	pty_.type("k");
	std::this_thread::sleep_for(60ms);
	pty_.type(line);
	EXPECT_EQ(count(after_the_pause(), ran), 1U) << "the line was taken";
}

INSTANTIATE_TEST_SUITE_P(BinSh, PasteAtABash, testing::ValuesIn(bin_shells),
                         bin_sh_name);

// The names the pause's script assigns: every word `name=...` that begins
// a command or follows another such word, in the script's own text, the
// actions of its traps included, comments left out.
std::set<std::string>
assigned_names(const std::string &script)
{
	static const std::regex separator(R"(;|&&|\|\||\||'|\(|\)|\{|\})");
	static const std::regex assignment(R"(^([A-Za-z_][A-Za-z0-9_]*)=)");
	static const std::set<std::string> keywords = {
	    "if", "then", "else", "elif", "do", "while", "until", "!"};
	std::set<std::string> names;
	std::istringstream lines(script);
	for (std::string line; std::getline(lines, line);) {
		for (std::size_t at = line.find('#'); at != std::string::npos;
		     at = line.find('#', at + 1))
			if (at == 0 || line[at - 1] == ' ' ||
			    line[at - 1] == '\t') {
				line.erase(at);
				break;
			}
		for (std::sregex_token_iterator
		         command(line.begin(), line.end(), separator, -1),
		     end;
		     command != end; ++command) {
			std::istringstream words(command->str());
			std::string word;
			bool more = static_cast<bool>(words >> word);
			while (more && keywords.count(word) != 0)
				more = static_cast<bool>(words >> word);
			std::smatch name;
			while (more &&
			       std::regex_search(word, name, assignment)) {
				names.insert(name[1]);
				more = static_cast<bool>(words >> word);
			}
		}
	}
	return names;
}

// The environment changes nothing: the program hands its own to /bin/sh,
// and so to the pause, which must set every variable before it reads it.
// Each name the script assigns, read from the script so that the test
// keeps up with it, is set in the program's environment in turn, and so is
// IFS; the pause still shows its message, waits for its key and ends
// cleanly.
class PauseEnvironment : public testing::TestWithParam<BinSh>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(GetParam()));
	}
};

TEST_P(PauseEnvironment, ItsOwnNamesSetChangeNothing)
{
	const std::string script = read_whole(TABLICA_PAUSE_SCRIPT);
	ASSERT_FALSE(script.empty()) << "cannot read " TABLICA_PAUSE_SCRIPT;
	std::vector<std::pair<std::string, std::string>> settings;
	for (const auto &name : assigned_names(script))
		if (name != "IFS")
			settings.emplace_back(name, "1");
	ASSERT_FALSE(settings.empty()) << "no names in the script";
	settings.emplace_back("IFS", ":=-0123456789abcdef");
	for (const auto &setting : settings) {
		SCOPED_TRACE(setting.first + "=" + setting.second);
		ProgramRun run;
		run.start_program(&GetParam(), ProgramStdout::terminal,
		                  {setting});
		ASSERT_NO_FATAL_FAILURE(run.type_numbers_and_wait_for_pause());
		ASSERT_NO_FATAL_FAILURE(run.wait_for_key_reader());
		EXPECT_FALSE(run.exits_within(200ms)) << "ended without a key";
		run.type("k");
		run.expect_clean_end();
		if (HasFailure())
			return;
	}
}

INSTANTIATE_TEST_SUITE_P(BinSh, PauseEnvironment, testing::ValuesIn(bin_shells),
                         bin_sh_name);

// A row's shell at /bin/sh with one more value; the test starts the
// program itself.
template <typename Value>
class BinShWith : public Terminal,
                  public testing::WithParamInterface<std::tuple<BinSh, Value>>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(std::get<0>(this->GetParam())));
	}
};

// SIGTERM or SIGHUP sent to the pause's shell alone ends it cleanly too.
class PauseSignal : public BinShWith<int>
{
};

TEST_P(PauseSignal, EndsIt)
{
	start_program(&std::get<0>(GetParam()));
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	pid_t shell = pause_shell();
	ASSERT_GT(shell, 0);
	ASSERT_EQ(kill(shell, std::get<1>(GetParam())), 0);
	expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(BinSh, PauseSignal,
                         testing::Combine(testing::ValuesIn(bin_shells),
                                          testing::Values(SIGTERM, SIGHUP)),
                         [](const auto &row) {
	                         return std::string(
	                                    std::get<0>(row.param).name) +
	                                "_" +
	                                sigabbrev_np(std::get<1>(row.param));
                         });

// The pause answers its key at once, one byte or an arrow's three: a key
// typed 40 ms after it is no part of it, and reaches whatever reads the
// terminal next.
struct Key {
	const char *name;
	const char *bytes;
};

const Key first_keys[] = {{"letter", "k"}, {"arrow", "\x1b[A"}};

void
PrintTo(const Key &key, std::ostream *out)
{
	*out << key.name;
}

class KeyThenAKey : public BinShWith<Key>
{
};

TEST_P(KeyThenAKey, SecondKeyIsLeftForTheNextReader)
{
	start_program(&std::get<0>(GetParam()));
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	const auto unread =
	    type_apart_and_exit(std::get<1>(GetParam()).bytes, 40ms, "x", 50ms);
	EXPECT_EQ(unread, 1U);
	expect_clean_end_leaving(unread, "x");
}

INSTANTIATE_TEST_SUITE_P(BinSh, KeyThenAKey,
                         testing::Combine(testing::ValuesIn(bin_shells),
                                          testing::ValuesIn(first_keys)),
                         [](const auto &row) {
	                         return std::string(
	                                    std::get<0>(row.param).name) +
	                                "_" + std::get<1>(row.param).name;
                         });

// With its output closed or full, the program and its pause say nothing,
// on standard error neither, and the pause still waits for its key.
class SilentPause : public BinShWith<ProgramStdout>
{
};

TEST_P(SilentPause, WritesNothingAndStillWaits)
{
	start_program(&std::get<0>(GetParam()), std::get<1>(GetParam()));
	type(typed_numbers);
	wait_for_key_reader();
	EXPECT_TRUE(pty_.still_running_after(300ms));
	type("k");
	expect_exit_zero();
	// All the screen shows is the terminal's echo of the numbers.
	EXPECT_EQ(pty_.screen, "3\r\n0\r\n-2\r\n7\r\n8\r\n0\r\n5\r\n-1\r\n4\r\n"
	                       "6\r\n");
	expect_terminal_as_before();
	EXPECT_EQ(pty_.unread_input(), 0U);
	expect_nothing_left_running();
}

INSTANTIATE_TEST_SUITE_P(
    BinSh, SilentPause,
    testing::Combine(testing::ValuesIn(bin_shells),
                     testing::Values(ProgramStdout::closed,
                                     ProgramStdout::dev_full)),
    [](const auto &row) {
	    return std::string(std::get<0>(row.param).name) + "_" +
	           name_of(std::get<1>(row.param));
    });

} // namespace
