// The program at a real terminal: a pseudo-terminal whose slave side is the
// controlling terminal of the program's own session, as a shell would set
// it up.  What the tests read is what a person would see on the screen.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view prompt = "Poadj element tablicy: ";
constexpr std::string_view pause_prompt =
    "Aby kontynuowac, nacisnij dowolny klawisz . . . ";
constexpr std::string_view report_end =
    "Najwiekszy element tablicy wynosi: 8\r\n\r\n";

std::size_t
count(std::string_view haystack, std::string_view needle)
{
	std::size_t n = 0;
	for (auto at = haystack.find(needle); at != std::string_view::npos;
	     at = haystack.find(needle, at + needle.size()))
		n++;
	return n;
}

bool
same_settings(const termios &a, const termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
	       a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
	       std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
	       cfgetispeed(&a) == cfgetispeed(&b) &&
	       cfgetospeed(&a) == cfgetospeed(&b);
}

class Terminal : public testing::Test
{
      protected:
	void
	SetUp() override
	{
		winsize size{};
		size.ws_row = 30;
		size.ws_col = 100;
		ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size),
		          0);
		ASSERT_EQ(tcgetattr(slave_, &before_), 0);
		pid_ = fork();
		ASSERT_GE(pid_, 0);
		if (pid_ == 0) {
			setsid();
			ioctl(slave_, TIOCSCTTY, 0);
			dup2(slave_, 0);
			dup2(slave_, 1);
			dup2(slave_, 2);
			close(master_);
			close(slave_);
			execl(TABLICA_PROGRAM, TABLICA_PROGRAM,
			      static_cast<char *>(nullptr));
			_exit(127);
		}
	}

	void
	TearDown() override
	{
		if (pid_ > 0 && !exited_) {
			kill(-pid_, SIGKILL);
			kill(pid_, SIGKILL);
			waitpid(pid_, &status_, 0);
		}
		close(master_);
		close(slave_);
	}

	void
	type(std::string_view keys) const
	{
		ASSERT_EQ(write(master_, keys.data(), keys.size()),
		          static_cast<ssize_t>(keys.size()));
	}

	// Reads the screen until `text` has appeared `times` times, or the
	// deadline passes.
	bool
	wait_for(std::string_view text, std::size_t times = 1,
	         Clock::duration timeout = 10s)
	{
		auto deadline = Clock::now() + timeout;
		while (count(screen_, text) < times) {
			auto left = std::chrono::duration_cast<
			    std::chrono::milliseconds>(deadline - Clock::now());
			if (left.count() <= 0)
				return false;
			read_screen(static_cast<int>(left.count()));
		}
		return true;
	}

	// Keeps reading the screen; returns whether the program has exited
	// by the deadline.
	bool
	wait_exit(Clock::duration timeout = 10s)
	{
		auto deadline = Clock::now() + timeout;
		while (!exited_ && Clock::now() < deadline) {
			read_screen(10);
			if (waitpid(pid_, &status_, WNOHANG) == pid_)
				exited_ = true;
		}
		read_screen(0);
		return exited_;
	}

	bool
	still_running_after(Clock::duration duration)
	{
		return !wait_exit(duration);
	}

	void
	expect_exit_zero()
	{
		ASSERT_TRUE(wait_exit()) << "still running; screen:\n"
		                         << screen_;
		ASSERT_TRUE(WIFEXITED(status_))
		    << "ended by signal " << WTERMSIG(status_);
		EXPECT_EQ(WEXITSTATUS(status_), 0);
	}

	void
	expect_terminal_as_before()
	{
		termios after{};
		ASSERT_EQ(tcgetattr(slave_, &after), 0);
		EXPECT_TRUE(same_settings(before_, after))
		    << "terminal settings changed by the run";
	}

	// Bytes typed at the terminal that nobody has read, a line not yet
	// ended included.  Call it last: it reads them.
	std::size_t
	unread_input() const
	{
		termios saved{};
		tcgetattr(slave_, &saved);
		termios raw = saved;
		raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
		raw.c_cc[VMIN] = 0;
		raw.c_cc[VTIME] = 0;
		tcsetattr(slave_, TCSANOW, &raw);
		std::size_t total = 0;
		char buffer[256];
		for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;)
			total += static_cast<std::size_t>(n);
		tcsetattr(slave_, TCSANOW, &saved);
		return total;
	}

	// Types the worked example and waits for the pause prompt.
	void
	type_numbers_and_wait_for_pause(std::string_view after_last = "")
	{
		ASSERT_TRUE(wait_for(prompt));
		type("3\r0\r-2\r7\r8\r0\r5\r-1\r4\r6\r");
		type(after_last);
		ASSERT_TRUE(wait_for(pause_prompt)) << "screen:\n" << screen_;
		EXPECT_NE(screen_.find(report_end), std::string::npos);
	}

	// The shell the program started for the pause: the process whose
	// parent is the program.
	pid_t
	pause_process() const
	{
		for (const auto &entry :
		     std::filesystem::directory_iterator("/proc")) {
			std::ifstream stat(entry.path() / "stat");
			std::string line;
			if (!std::getline(stat, line))
				continue;
			// pid (comm) state ppid ...; comm may hold blanks.
			std::istringstream rest(
			    line.substr(line.rfind(')') + 1));
			char state = 0;
			pid_t parent = 0;
			if (rest >> state >> parent && parent == pid_)
				return std::stoi(entry.path().filename());
		}
		return -1;
	}

	std::string screen_;

      private:
	void
	read_screen(int timeout_ms)
	{
		pollfd fd{master_, POLLIN, 0};
		if (poll(&fd, 1, timeout_ms) <= 0)
			return;
		char buffer[4096];
		ssize_t n = read(master_, buffer, sizeof buffer);
		if (n > 0)
			screen_.append(buffer, static_cast<std::size_t>(n));
	}

	int master_ = -1;
	int slave_ = -1;
	termios before_{};
	pid_t pid_ = -1;
	bool exited_ = false;
	int status_ = 0;
};

TEST_F(Terminal, EachPromptComesBeforeTheNumberIsTyped)
{
	ASSERT_TRUE(wait_for(prompt));
	EXPECT_TRUE(still_running_after(200ms));
	EXPECT_EQ(screen_, prompt);
	for (std::size_t i = 1; i <= 9; i++) {
		type(std::to_string(i) + "\r");
		ASSERT_TRUE(wait_for(prompt, i + 1)) << "screen:\n" << screen_;
	}
	type("10\r");
	ASSERT_TRUE(wait_for(pause_prompt));
	// The typed digits are the terminal's echo; the program adds the
	// empty line and the echo line.
	EXPECT_NE(screen_.find(std::string(prompt) +
	                       "10\r\n\r\n"
	                       " 1 2 3 4 5 6 7 8 9 10\r\n"),
	          std::string::npos)
	    << screen_;
	type("q");
	expect_exit_zero();
}

TEST_F(Terminal, SeveralNumbersOnOneLineBringPromptsBackToBack)
{
	ASSERT_TRUE(wait_for(prompt));
	type("3 0 -2\r");
	const std::string p(prompt);
	ASSERT_TRUE(wait_for(p + "3 0 -2\r\n" + p + p + p));
	EXPECT_TRUE(still_running_after(300ms));
	EXPECT_EQ(count(screen_, prompt), 4U);
	type("7 8 0 5 -1 4 6\r");
	ASSERT_TRUE(wait_for(pause_prompt));
	type(" ");
	expect_exit_zero();
}

TEST_F(Terminal, PauseWaitsForOneKeyWithoutEcho)
{
	type_numbers_and_wait_for_pause();
	EXPECT_TRUE(still_running_after(500ms));
	type("k");
	expect_exit_zero();
	// The key is not echoed; the pause ends its line.
	EXPECT_EQ(screen_.substr(screen_.size() - pause_prompt.size() - 2),
	          std::string(pause_prompt) + "\r\n");
	expect_terminal_as_before();
	EXPECT_EQ(unread_input(), 0U);
}

TEST_F(Terminal, KeyWithSeveralBytesCountsOnceAndLeavesNothing)
{
	type_numbers_and_wait_for_pause();
	type("\x1b[A");
	expect_exit_zero();
	expect_terminal_as_before();
	EXPECT_EQ(unread_input(), 0U);
}

TEST_F(Terminal, KeyWhoseBytesArriveApartLeavesNothing)
{
	type_numbers_and_wait_for_pause();
	type("\x1b");
	std::this_thread::sleep_for(20ms);
	type("[15~");
	expect_exit_zero();
	expect_terminal_as_before();
	EXPECT_EQ(unread_input(), 0U);
}

TEST_F(Terminal, TypeaheadDoesNotEndThePause)
{
	type_numbers_and_wait_for_pause("one line too many\r");
	EXPECT_TRUE(still_running_after(500ms));
	type("x");
	expect_exit_zero();
	expect_terminal_as_before();
	EXPECT_EQ(unread_input(), 0U);
}

TEST_F(Terminal, CtrlCEndsThePauseAndTheRunStillSucceeds)
{
	type_numbers_and_wait_for_pause();
	type("\x03");
	expect_exit_zero();
	expect_terminal_as_before();
}

class TerminalSignal : public Terminal, public testing::WithParamInterface<int>
{
};

TEST_P(TerminalSignal, EndsThePauseAndRestoresTheTerminal)
{
	type_numbers_and_wait_for_pause();
	// Give the shell time to start waiting for the key.
	EXPECT_TRUE(still_running_after(200ms));
	pid_t shell = pause_process();
	ASSERT_GT(shell, 0);
	ASSERT_EQ(kill(shell, GetParam()), 0);
	expect_exit_zero();
	expect_terminal_as_before();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         testing::Values(SIGTERM, SIGHUP), [](const auto &row) {
	                         return std::string(sigabbrev_np(row.param));
                         });

} // namespace
