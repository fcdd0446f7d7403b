// The program at a real terminal: the leader of its own session on a
// pseudo-terminal, as a terminal emulator would start it.  The pause is a
// shell program run by /bin/sh, so its cases run once for every common
// /bin/sh: each row puts its shell at /bin/sh in a mount namespace of the
// program's own, so that the program's system() request really runs it.

#include "cases.h"
#include "require.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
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

constexpr std::string_view report_end =
    "Najwiekszy element tablicy wynosi: 8\r\n\r\n";

// A shell to stand at /bin/sh; `busybox_tools` puts BusyBox's stty and dd
// first on PATH in place of GNU's, `toybox_tools` toybox's stty, dd, env,
// printf and sleep, as on Android (tests/toybox_tools.sh builds them).
// `late_keyboard_signals` marks a shell that may miss Ctrl-C or Ctrl-\ before
// the message shows (bash: see the README), so the storm sends those only once
// it has.
struct Shell {
	const char *name;
	const char *path;
	const char *package;
	bool busybox_tools;
	bool late_keyboard_signals;
	bool toybox_tools;
};

const Shell shells[] = {
    {"dash", "/usr/bin/dash", "dash", false, false, false},
    {"bash", "/usr/bin/bash", "bash", false, true, false},
    {"busybox_ash", "/usr/bin/busybox", "busybox", false, false, false},
    {"mksh", "/usr/bin/mksh", "mksh", false, false, false},
    {"ksh93", "/usr/bin/ksh93", "ksh", false, false, false},
    {"posh", "/usr/bin/posh", "posh", false, false, false},
    {"yash", "/usr/bin/yash", "yash", false, false, false},
    {"zsh", "/usr/bin/zsh", "zsh", false, false, false},
    {"dash_with_busybox_tools", "/usr/bin/dash", "dash", true, false, false},
    {"mksh_with_toybox_tools", "/usr/bin/mksh", "mksh", false, false, true},
};

// How a row reads in test names and messages.
void
PrintTo(const Shell &shell, std::ostream *out)
{
	*out << shell.name;
}

std::string
shell_name(const testing::TestParamInfo<Shell> &row)
{
	return row.param.name;
}

// In a new mount namespace, binds `shell` over /bin/sh (over what it links
// to, that is).  Tried first as root, then in a user namespace of our own.
bool
put_at_bin_sh(const char *shell)
{
	if (unshare(CLONE_NEWNS) != 0) {
		uid_t uid = getuid();
		gid_t gid = getgid();
		if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
			return false;
		std::ofstream("/proc/self/setgroups") << "deny";
		std::ofstream("/proc/self/uid_map")
		    << uid << ' ' << uid << " 1";
		std::ofstream("/proc/self/gid_map")
		    << gid << ' ' << gid << " 1";
	}
	return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ==
	           0 &&
	       mount(shell, "/bin/sh", nullptr, MS_BIND, nullptr) == 0;
}

// Whether this machine lets a process have a /bin/sh of its own.
bool
can_replace_bin_sh()
{
	static const bool can = [] {
		pid_t pid = fork();
		if (pid == 0)
			_exit(put_at_bin_sh("/bin/sh") ? 0 : 1);
		int status = 0;
		return pid > 0 && waitpid(pid, &status, 0) == pid &&
		       WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}();
	return can;
}

// What a row needs that this machine lacks, or "".
std::string
missing_for(const Shell &shell)
{
	std::string why = missing_program(shell.path, shell.package);
	if (why.empty() && shell.busybox_tools)
		why = missing_program("/usr/bin/busybox", "busybox");
	if (why.empty() && shell.toybox_tools) {
		why =
		    missing_program(TABLICA_TEST_DIR "/toybox/bin/dd",
		                    "toybox: tests/toybox_tools.sh builds it");
		std::ifstream reason(TABLICA_TEST_DIR "/toybox/missing");
		std::string line;
		if (!why.empty() && std::getline(reason, line))
			why += " (" + line + ")";
	}
	if (why.empty() && !can_replace_bin_sh())
		why = "no mount namespace here to put another shell at /bin/sh";
	return why;
}

// A directory of links to busybox for the utilities the pause calls.
std::string
busybox_tools()
{
	static const std::string dir = link_directory(
	    TABLICA_TEST_DIR "/busybox-tools",
	    {{"stty", "/usr/bin/busybox"}, {"dd", "/usr/bin/busybox"}});
	return dir;
}

// What a row puts first on PATH, or "".
std::string
tools_path(const Shell &shell)
{
	if (shell.busybox_tools)
		return busybox_tools() + ":" + std::getenv("PATH");
	if (shell.toybox_tools)
		return TABLICA_TEST_DIR "/toybox/bin:" +
		       std::string(std::getenv("PATH"));
	return "";
}

enum class Out { terminal, closed, dev_full };

void
PrintTo(Out out, std::ostream *stream)
{
	*stream << (out == Out::closed ? "closed" : "dev_full");
}

// One run of the program at a terminal of its own, and what a person
// would check after it.
class ProgramRun
{
      public:
	// Starts the program with `shell` at /bin/sh, or the machine's own
	// when there is none.  The test has made sure that the row's shell is
	// here (TABLICA_REQUIRE(missing_for(shell))).
	void
	start_program(const Shell *shell = nullptr, Out out = Out::terminal)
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
			if (out == Out::closed)
				close(1);
			if (out == Out::dev_full) {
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

	// Waits until the key reader is waiting for the key.
	void
	wait_for_key_reader() const
	{
		ASSERT_GT(pty_.wait_for_sleeping("dd"), 0)
		    << "no key reader; screen:\n"
		    << pty_.screen;
	}

	Pty pty_;
	termios before_{};
};

class Terminal : public testing::Test, public ProgramRun
{
};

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

// The pause's cases, once for every shell at /bin/sh.
class Pause : public Terminal, public testing::WithParamInterface<Shell>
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
	// The row's shell is the one that runs the pause.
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
	if (GetParam().busybox_tools) {
		const pid_t reader = pty_.wait_for_sleeping("dd");
		ASSERT_GT(reader, 0) << "no key reader";
		EXPECT_TRUE(std::filesystem::equivalent(
		    "/proc/" + std::to_string(reader) + "/exe",
		    "/usr/bin/busybox"));
	}
	// And one with toybox's tools, with toybox's.
	if (GetParam().toybox_tools) {
		const pid_t reader = pty_.wait_for_sleeping("dd");
		ASSERT_GT(reader, 0) << "no key reader";
		EXPECT_TRUE(std::filesystem::equivalent(
		    "/proc/" + std::to_string(reader) + "/exe",
		    TABLICA_TEST_DIR "/toybox/toybox"));
	}
	EXPECT_TRUE(pty_.still_running_after(500ms));
	type("k");
	expect_clean_end();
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
	type("\x1b");
	std::this_thread::sleep_for(20ms);
	type("[15~");
	expect_exit_zero();
	pty_.read_for(100ms);
	const auto unread = pty_.unread_input();
	EXPECT_TRUE(unread == 0 || unread == 4) << "a part of the key left";
	EXPECT_EQ(after_report_without_echo(unread, "[15~"),
	          std::string(pause_prompt) + "\r\n");
	expect_terminal_as_before();
	expect_nothing_left_running();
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
	pty_.wait_for_key_mode();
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

// The pause answers its key at once: a key typed 40 ms after it is no
// part of it, and reaches whatever reads the terminal next.
TEST_P(Pause, KeyTypedAfterTheKeyIsLeftForTheNextReader)
{
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();
	type("k");
	std::this_thread::sleep_for(40ms);
	type("x");
	expect_exit_zero();
	pty_.read_for(50ms);
	const auto unread = pty_.unread_input();
	EXPECT_EQ(unread, 1U);
	EXPECT_EQ(after_report_without_echo(unread, "x"),
	          std::string(pause_prompt) + "\r\n");
	expect_terminal_as_before();
	expect_nothing_left_running();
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

INSTANTIATE_TEST_SUITE_P(Shells, Pause, testing::ValuesIn(shells), shell_name);

// A paste as a terminal emulator writes it from its event loop (xterm: 128
// bytes at a time), 200 KB of lines, at an interactive bash: none of its
// lines runs there once the pause has ended.  A line typed 60 ms after a
// single key does.  The line prints what its echo does not show.
class PasteAtABash : public testing::TestWithParam<Shell>
{
      protected:
	static constexpr std::string_view ps1 = "tablica-test$ ";
	static constexpr std::string_view line = "echo $((6*7))x\r";
	static constexpr std::string_view ran = "42x";

	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(GetParam()));
		TABLICA_REQUIRE(missing_program("/usr/bin/bash", "bash"));
		const std::string path = tools_path(GetParam());
		const char *shell = GetParam().path;
		pty_.start([&] {
			if (!put_at_bin_sh(shell))
				_exit(125);
			const std::string path_setting =
			    "PATH=" + (path.empty()
			                   ? std::string(std::getenv("PATH"))
			                   : path);
			const std::string prompt_setting =
			    "PS1=" + std::string(ps1);
			const char *env[] = {path_setting.c_str(),
			                     prompt_setting.c_str(),
			                     "TERM=dumb", "HOME=/", nullptr};
			const char *argv[] = {
			    "/usr/bin/bash", "--norc", "--noprofile",
			    "--noediting",   "-i",     nullptr};
			execve(argv[0], const_cast<char **>(argv),
			       const_cast<char **>(env));
		});
		ASSERT_TRUE(pty_.wait_for(ps1)) << pty_.screen;
		pty_.type(std::string(TABLICA_PROGRAM) + "\r");
		ASSERT_TRUE(pty_.wait_for(prompt)) << pty_.screen;
		pty_.type(typed_numbers);
		ASSERT_TRUE(pty_.wait_for(pause_prompt)) << pty_.screen;
		ASSERT_GT(pty_.wait_for_sleeping("dd"), 0) << pty_.describe();
		pty_.read_for(50ms);
	}

	// What bash did after the pause: the screen from the message to the
	// output of a line typed once everything has settled.
	std::string
	after_the_pause()
	{
		pty_.read_for(300ms);
		pty_.type("echo settled-$((1+1))\r");
		EXPECT_TRUE(pty_.wait_for("settled-2\r\n" + std::string(ps1)))
		    << pty_.describe() << "; screen:\n"
		    << pty_.screen.substr(pty_.screen.rfind(pause_prompt));
		return pty_.screen.substr(pty_.screen.rfind(pause_prompt));
	}

	Pty pty_;
};

TEST_P(PasteAtABash, PasteWrittenInPiecesRunsNoLine)
{
	std::string paste;
	while (paste.size() < std::size_t{200} * 1024)
		paste += line;
	std::atomic<bool> written{false};
	auto writer = std::thread([&] {
		try {
			for (std::size_t at = 0; at < paste.size(); at += 128) {
				pty_.type(
				    std::string_view(paste).substr(at, 128));
				std::this_thread::sleep_for(100us);
			}
		} catch (const std::runtime_error &) {
			// The session was ended below.
		}
		written = true;
	});
	// The screen is read meanwhile, so that a shell running the lines
	// never waits to write; past the deadline the session is ended,
	// which ends the writer too.
	const auto deadline = Clock::now() + 30s;
	while (!written && Clock::now() < deadline)
		pty_.read_for(10ms);
	if (!written)
		for (const auto &process : pty_.session_processes())
			kill(std::atoi(process.c_str()), SIGKILL);
	writer.join();
	ASSERT_TRUE(pty_.wait_for(ps1, 2)) << "the pause did not end";
	const std::string after = after_the_pause();
	EXPECT_EQ(count(after, ran), 0U) << "lines of the paste ran";
	EXPECT_EQ(after.find("not found"), std::string::npos)
	    << "a piece of a line ran";
}

TEST_P(PasteAtABash, LineTypedAfterTheKeyRuns)
{
	pty_.type("k");
	std::this_thread::sleep_for(60ms);
	pty_.type(line);
	EXPECT_EQ(count(after_the_pause(), ran), 1U) << "the line was taken";
}

INSTANTIATE_TEST_SUITE_P(Shells, PasteAtABash, testing::ValuesIn(shells),
                         shell_name);

// The pause's ticker ends a second after it starts and its shell reaps it:
// from then on its pid may be another process's.  The program runs in a
// pid namespace of its own, under an init of the test's, which gives the
// ticker's old pid to a process of its own once the ticker has gone (by
// setting the namespace's last pid), and then tells whether the pause, ended
// by a key after more than a second, left that process running.
class PauseTicker : public Terminal, public testing::WithParamInterface<Shell>
{
};

// The number a process has in the pid namespace it was made in, the last
// one on the NSpid line of its status; -1 if it has gone.
pid_t
innermost_pid(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind("NSpid:", 0) == 0)
			return std::atoi(
			    line.substr(line.find_last_of(" \t") + 1).c_str());
	return -1;
}

// A line from `fd`, or "" by the deadline.
std::string
read_line(int fd, Clock::duration timeout = 10s)
{
	std::string line;
	for (auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
		pollfd ready{fd, POLLIN, 0};
		if (poll(&ready, 1, 10) <= 0)
			continue;
		char c = 0;
		if (read(fd, &c, 1) != 1)
			break;
		if (c == '\n')
			return line;
		line += c;
	}
	return "";
}

// The init of the program's pid namespace: it starts the program, gives a
// pid away when told, and when the program has exited reports whether the
// process with that pid is still running, then ends it and exits as the
// program did.
[[noreturn]] void
init_of_namespace(int orders, int reports)
{
	const pid_t program = fork();
	if (program == 0) {
		execl(TABLICA_PROGRAM, TABLICA_PROGRAM,
		      static_cast<char *>(nullptr));
		_exit(127);
	}
	pid_t victim = -1;
	std::string victim_end;
	int status = 0;
	for (;;) {
		int ended = 0;
		const pid_t done = waitpid(-1, &ended, WNOHANG);
		if (done == program) {
			status = ended;
			break;
		}
		if (done == victim && victim > 0)
			victim_end = "ended by signal " +
			             std::to_string(WTERMSIG(ended));
		pollfd order{orders, POLLIN, 0};
		if (poll(&order, 1, 2) <= 0)
			continue;
		const std::string wanted = read_line(orders, 1s);
		std::ofstream("/proc/sys/kernel/ns_last_pid")
		    << std::atoi(wanted.c_str()) - 1 << std::flush;
		victim = fork();
		if (victim == 0)
			for (;;)
				pause();
		const std::string given = std::to_string(victim) + "\n";
		(void)!write(reports, given.data(), given.size());
	}
	// A signal the pause sent has been sent by now, but the process may
	// not have died of it yet: the end it comes to, once sent SIGTERM,
	// tells (a process that a SIGKILL has reached still dies of that).
	if (victim > 0 && victim_end.empty()) {
		kill(victim, SIGTERM);
		int ended = 0;
		waitpid(victim, &ended, 0);
		if (WTERMSIG(ended) != SIGTERM)
			victim_end = "ended by signal " +
			             std::to_string(WTERMSIG(ended));
	}
	const std::string end =
	    (victim_end.empty() ? std::string("running") : victim_end) + "\n";
	(void)!write(reports, end.data(), end.size());
	_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

TEST_P(PauseTicker, LeavesAProcessGivenItsOldPidRunning)
{
	const Shell &shell = GetParam();
	TABLICA_REQUIRE(missing_for(shell));
	int orders[2];
	int reports[2];
	ASSERT_EQ(pipe2(orders, O_CLOEXEC), 0);
	ASSERT_EQ(pipe2(reports, O_CLOEXEC), 0);
	const std::string path_value = tools_path(shell);
	before_ = pty_.settings();
	pty_.start([&] {
		if (!put_at_bin_sh(shell.path))
			_exit(125);
		if (!path_value.empty())
			setenv("PATH", path_value.c_str(), 1);
		if (unshare(CLONE_NEWPID) != 0) {
			(void)!write(reports[1], "no pid namespace\n", 17);
			_exit(125);
		}
		const pid_t init = fork();
		if (init == 0)
			init_of_namespace(orders[0], reports[1]);
		int status = 0;
		waitpid(init, &status, 0);
		_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
	});
	close(orders[0]);
	close(reports[1]);
	type_numbers_and_wait_for_pause();
	wait_for_key_reader();

	// The ticker, by its number outside and inside the namespace.
	const pid_t ticker = pty_.wait_for_sleeping("sleep");
	ASSERT_GT(ticker, 0) << "no ticker; " << pty_.describe();
	const pid_t inside = innermost_pid(ticker);
	ASSERT_GT(inside, 0);
	for (auto deadline = Clock::now() + 5s;
	     innermost_pid(ticker) > 0 && Clock::now() < deadline;)
		std::this_thread::sleep_for(5ms);
	ASSERT_LT(innermost_pid(ticker), 0) << "the ticker did not end";

	const std::string order = std::to_string(inside) + "\n";
	ASSERT_EQ(write(orders[1], order.data(), order.size()),
	          static_cast<ssize_t>(order.size()));
	const std::string given = read_line(reports[0]);
	TABLICA_REQUIRE(given == "no pid namespace" ? given : "");
	ASSERT_EQ(given, std::to_string(inside))
	    << "the ticker's old pid could not be given away";

	type("k");
	EXPECT_EQ(read_line(reports[0]), "running")
	    << "the process given the ticker's old pid";
	close(orders[1]);
	close(reports[0]);
	expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(Shells, PauseTicker, testing::ValuesIn(shells),
                         shell_name);

// SIGTERM or SIGHUP sent to the pause's shell alone ends it cleanly too.
class PauseSignal : public Terminal,
                    public testing::WithParamInterface<std::tuple<Shell, int>>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(std::get<0>(GetParam())));
	}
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

INSTANTIATE_TEST_SUITE_P(Shells, PauseSignal,
                         testing::Combine(testing::ValuesIn(shells),
                                          testing::Values(SIGTERM, SIGHUP)),
                         [](const auto &row) {
	                         return std::string(
	                                    std::get<0>(row.param).name) +
	                                "_" +
	                                sigabbrev_np(std::get<1>(row.param));
                         });

// With its output closed or full, the program and its pause say nothing,
// on standard error neither, and the pause still waits for its key.
class SilentPause : public Terminal,
                    public testing::WithParamInterface<std::tuple<Shell, Out>>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(std::get<0>(GetParam())));
	}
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
    Shells, SilentPause,
    testing::Combine(testing::ValuesIn(shells),
                     testing::Values(Out::closed, Out::dev_full)),
    [](const auto &row) {
	    return std::string(std::get<0>(row.param).name) +
	           (std::get<1>(row.param) == Out::closed ? "_closed"
	                                                  : "_dev_full");
    });

// Where the storm cannot reach: a signal that comes just as the pause's
// `wait` begins, which mksh notices only when a child next ends.  mksh runs
// the pause under strace, first to find that moment, then with SIGTERM sent
// to it on entering the very call: the rt_sigprocmask that blocks SIGCHLD
// just before mksh suspends itself in the wait.  (posh has the same window,
// but no system call falls in it, so strace cannot reach it there.)  The
// pause must then end by itself, cleanly, when the ticker ends that wait: a
// second after it began, not sooner (sooner, the signal missed the window).

// Which rt_sigprocmask call, counted from 1, is the last before the wait,
// in a trace (with times, -T) of mksh's rt_sigsuspend and rt_sigprocmask
// calls: the wait is the suspension that lasted until the key, the longest;
// 0 if there is none.
unsigned
call_before_the_wait(const std::string &trace)
{
	std::istringstream lines(trace);
	unsigned calls = 0;
	unsigned found = 0;
	double longest = 0;
	for (std::string line; std::getline(lines, line);) {
		const std::string name = line.substr(0, line.find('('));
		if (name == "rt_sigprocmask")
			calls++;
		const auto time = line.rfind('<');
		if (name == "rt_sigsuspend" && time != std::string::npos &&
		    std::strtod(line.c_str() + time + 1, nullptr) > longest) {
			longest = std::strtod(line.c_str() + time + 1, nullptr);
			found = calls;
		}
	}
	return found;
}

TEST(InjectedSignal, EndsThePauseWhenTheTickerEnds)
{
	TABLICA_REQUIRE(missing_program("/usr/bin/mksh", "mksh"));
	TABLICA_REQUIRE(missing_program("/usr/bin/strace", "strace"));
	std::ifstream file(TABLICA_PAUSE_SCRIPT);
	const std::string script((std::istreambuf_iterator<char>(file)),
	                         std::istreambuf_iterator<char>());
	ASSERT_FALSE(script.empty());
	const std::string trace_file = std::string(TABLICA_TEST_DIR) +
	                               "/trace-mksh-" +
	                               std::to_string(getpid());
	auto under_strace = [&script](const std::vector<std::string> &args) {
		return [args, &script] {
			std::vector<std::string> all = {"/usr/bin/strace",
			                                "-qq"};
			all.insert(all.end(), args.begin(), args.end());
			all.insert(all.end(), {"/usr/bin/mksh", "-c", script});
			std::vector<char *> argv;
			argv.reserve(all.size() + 1);
			for (auto &arg : all)
				argv.push_back(arg.data());
			argv.push_back(nullptr);
			execv(argv[0], argv.data());
		};
	};

	unsigned call = 0;
	{
		Pty dry;
		dry.start(under_strace({"-T", "-o", trace_file, "-e",
		                        "trace=rt_sigsuspend,rt_sigprocmask"}));
		ASSERT_TRUE(dry.wait_for(pause_prompt)) << dry.screen;
		ASSERT_GT(dry.wait_for_sleeping("dd"), 0) << dry.describe();
		dry.read_for(100ms);
		dry.type("k");
		ASSERT_TRUE(dry.wait_exit()) << dry.describe();
		std::ifstream traced(trace_file);
		const std::string trace(
		    (std::istreambuf_iterator<char>(traced)),
		    std::istreambuf_iterator<char>());
		std::remove(trace_file.c_str());
		call = call_before_the_wait(trace);
		ASSERT_GT(call, 0U) << "no wait found in the trace:\n" << trace;
	}

	Pty pty;
	const termios before = pty.settings();
	const auto started = Clock::now();
	pty.start(
	    under_strace({"-o", "/dev/null", "-e", "trace=rt_sigprocmask", "-e",
	                  "inject=rt_sigprocmask:signal=TERM:when=" +
	                      std::to_string(call)}));
	ASSERT_TRUE(pty.wait_exit(5s)) << "the pause missed the signal; "
	                               << pty.describe() << "; screen:\n"
	                               << pty.screen;
	EXPECT_GE(Clock::now() - started, 900ms)
	    << "the signal did not land as the wait began";
	ASSERT_TRUE(WIFEXITED(pty.status()));
	EXPECT_EQ(WEXITSTATUS(pty.status()), 0);
	EXPECT_EQ(pty.screen, std::string(pause_prompt) + "\r\n");
	EXPECT_TRUE(same_settings(before, pty.settings()));
	EXPECT_EQ(pty.unread_input(), 0U);
}

// The storm: many runs, each doing one thing at a random moment of the
// pause.  Signals land anywhere from the pause's start on, keys once the
// message is out (a key before it is thrown away, as it should be).  The
// seed is printed; TABLICA_STORM_SEED replays a run of runs, and
// TABLICA_STORM_RUNS sets how many.
enum class Act {
	key,
	key_then_ctrl_c,
	key_then_term,
	ctrl_c,
	ctrl_backslash,
	term,
	hup
};
constexpr const char *act_names[] = {
    "key",     "key then Ctrl-C",  "key then SIGTERM", "Ctrl-C",
    "Ctrl-\\", "SIGTERM to shell", "SIGHUP to shell"};

// What the screen may show after the report, the terminal's echo of a
// control key aside: nothing, if the signal came before the pause had
// set itself up; a line end, if before the message; or the message and
// its line end.
bool
allowed_after_report(std::string tail)
{
	for (std::string_view echo : {"^C", "^\\"})
		for (auto at = tail.find(echo); at != std::string::npos;
		     at = tail.find(echo))
			tail.erase(at, echo.size());
	return tail.empty() || tail == "\r\n" ||
	       tail == std::string(pause_prompt) + "\r\n";
}

// Whether the shell's own start-up can leave this signal unnoticed before
// the message shows (see the README): no shell program can close those
// windows.
bool
may_go_unnoticed_early(const Shell &shell, Act act)
{
	const std::string_view name = shell.name;
	const bool quit = act == Act::ctrl_backslash;
	const bool intr = act == Act::ctrl_c;
	const bool hup = act == Act::hup;
	if (name == "mksh" || name == "posh" ||
	    name == "mksh_with_toybox_tools")
		return true;
	if (name == "zsh")
		return quit || intr || hup;
	if (name == "bash" || name == "yash")
		return quit || intr;
	return quit && (name == "busybox_ash" || name == "dash" ||
	                name == "ksh93" || name == "dash_with_busybox_tools");
}

class Storm : public testing::TestWithParam<Shell>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(GetParam()));
	}
};

TEST_P(Storm, EveryRunEndsCleanly)
{
	auto [seed, runs, random] =
	    plan_storm("storm", "TABLICA_STORM_RUNS", 42);
	for (unsigned long run = 0; run < runs; run++) {
		const auto act = static_cast<Act>(run % 7);
		// Half the moments in the first milliseconds, where the races
		// are; the others anywhere in a fifth of a second.
		const auto moment = std::chrono::microseconds(
		    random() % 2 == 0 ? random() % 10000 : random() % 200000);
		// The pause ends within milliseconds of its key, so what is
		// to reach it after the key comes within them.
		const auto gap = std::chrono::microseconds(random() % 3000);
		SCOPED_TRACE("run " + std::to_string(run) + ": " +
		             act_names[static_cast<int>(act)] + " at " +
		             std::to_string(moment.count()) + " us, seed " +
		             std::to_string(seed));

		ProgramRun t;
		t.start_program(&GetParam());
		if (HasFatalFailure())
			return;
		t.type(typed_numbers);
		ASSERT_TRUE(t.wait_for(report_end)) << t.pty_.screen;
		pid_t shell = -1;
		// The pause begins when its shell has started: until system()
		// has made the new process a shell, it ignores Ctrl-C and
		// Ctrl-\ as the program does.
		for (auto deadline = Clock::now() + 10s;
		     shell <= 0 && Clock::now() < deadline;) {
			shell = t.pause_shell();
			if (shell > 0 && process_name(shell) == "tablica")
				shell = -1;
		}
		ASSERT_GT(shell, 0) << "no pause";
		const bool keyed = act == Act::key ||
		                   act == Act::key_then_ctrl_c ||
		                   act == Act::key_then_term;
		const bool keyboard =
		    act == Act::ctrl_c || act == Act::ctrl_backslash;
		if (keyed || (keyboard && GetParam().late_keyboard_signals)) {
			ASSERT_TRUE(t.wait_for(pause_prompt)) << t.pty_.screen;
		}
		std::this_thread::sleep_for(moment);
		// Whether the message had shown when the signal was sent (a
		// moment after, at most, as the screen is read now).
		t.pty_.read_for(100us);
		const bool before_message =
		    t.pty_.screen.find(pause_prompt) == std::string::npos;
		const std::string key = random() % 2 == 0 ? "k" : "\x1b[A";
		if (keyed) {
			// Ctrl-C after the pause would end the program itself,
			// so it comes in the key's own write.
			t.type(act == Act::key_then_ctrl_c ? key + "\x03"
			                                   : key);
			std::this_thread::sleep_for(gap);
		}
		switch (act) {
		case Act::key:
		case Act::key_then_ctrl_c:
			break;
		case Act::ctrl_c:
			t.type("\x03");
			break;
		case Act::ctrl_backslash:
			t.type("\x1c");
			break;
		case Act::key_then_term:
		case Act::term:
			kill(shell, SIGTERM);
			break;
		case Act::hup:
			kill(shell, SIGHUP);
			break;
		}
		// In a window of the shell's own start-up (the README names
		// them), the signal goes unnoticed and the pause waits for a
		// key.
		if (before_message && !keyed &&
		    may_go_unnoticed_early(GetParam(), act) &&
		    !t.pty_.wait_exit(1500ms)) {
			ASSERT_TRUE(t.wait_for(pause_prompt)) << t.pty_.screen;
			t.wait_for_key_reader();
			t.type("k");
		}
		t.expect_exit_zero();
		if (HasFatalFailure())
			return;
		t.expect_terminal_as_before();
		// A key that a signal overtook is left whole for whoever
		// reads next; never a part of it.
		const auto unread = t.pty_.unread_input();
		const auto tail = t.after_report_without_echo(
		    unread, key == "k" ? "k" : "^[[A");
		if (act == Act::key_then_term) {
			EXPECT_TRUE(unread == 0 || unread == key.size())
			    << unread << " bytes of the key left";
		} else {
			EXPECT_EQ(unread, 0U);
		}
		EXPECT_TRUE(allowed_after_report(tail))
		    << "after the report: "
		    << testing::PrintToString(t.after_report());
		t.expect_nothing_left_running();
		if (HasFailure())
			return;
	}
}

INSTANTIATE_TEST_SUITE_P(Shells, Storm, testing::ValuesIn(shells), shell_name);

} // namespace
