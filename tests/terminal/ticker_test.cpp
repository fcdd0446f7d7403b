// The pause's ticker, the one process it never signals, and a signal
// injected where no storm can reach: just as the pause's wait begins.
// Each runs the program, or the pause alone, on a pseudo-terminal.

#include "bin_sh.h"
#include "program_run.h"
#include "require.h"
#include "strace.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace tablica_test;

// The pause's ticker ends a second after it starts and its shell reaps it:
// from then on its pid may be another process's.  The program runs in a
// pid namespace of its own, under an init of the test's, which gives the
// ticker's old pid to a process of its own once the ticker has gone (by
// setting the namespace's last pid), and then tells whether the pause, ended
// by a key after more than a second, left that process running.
class PauseTicker : public Terminal, public testing::WithParamInterface<BinSh>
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
	const BinSh &shell = GetParam();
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

INSTANTIATE_TEST_SUITE_P(BinSh, PauseTicker, testing::ValuesIn(bin_shells),
                         bin_sh_name);

// Where the storm cannot reach: a signal that comes just as the pause's
// `wait` begins, which mksh notices only when a child next ends.  mksh runs
// the pause under strace, first to find that moment, then with SIGTERM sent
// to it on entering the very call: the rt_sigprocmask that blocks SIGCHLD
// just before mksh suspends itself in the wait.  (posh has the same window,
// but no system call falls in it, so strace cannot reach it there.)  The
// pause must then end by itself, cleanly, when the ticker ends that wait: a
// second after it began, not sooner (sooner, the signal missed the window).

// Which rt_sigprocmask call, counted from 1, is the last before the wait,
// in a trace of mksh's rt_sigsuspend and rt_sigprocmask calls: the wait is
// the suspension that lasted until the key, the longest; 0 if there is
// none.
unsigned
call_before_the_wait(const std::vector<Traced> &trace)
{
	unsigned calls = 0;
	unsigned found = 0;
	double longest = 0;
	for (const Traced &line : trace) {
		if (line.name == "rt_sigprocmask")
			calls = line.nth;
		if (line.name == "rt_sigsuspend" && line.took > longest) {
			longest = line.took;
			found = calls;
		}
	}
	return found;
}

TEST(InjectedSignal, EndsThePauseWhenTheTickerEnds)
{
	TABLICA_REQUIRE(missing_program("/usr/bin/mksh", "mksh"));
	TABLICA_REQUIRE(missing_program("/usr/bin/strace", "strace"));
	const std::string script = read_whole(TABLICA_PAUSE_SCRIPT);
	ASSERT_FALSE(script.empty());
	const std::string trace_file = std::string(TABLICA_TEST_DIR) +
	                               "/trace-mksh-" +
	                               std::to_string(getpid());
	const std::string calls = "rt_sigsuspend,rt_sigprocmask";
	auto under_strace = [&script](const Strace &strace) {
		return [command =
		            strace.command({"/usr/bin/mksh", "-c", script})] {
			exec_command(command);
		};
	};

	unsigned call = 0;
	{
		Pty dry;
		dry.start(under_strace({trace_file, calls, std::nullopt}));
		ASSERT_TRUE(dry.wait_for(pause_prompt)) << dry.screen;
		ASSERT_GT(dry.wait_for_reader("dd"), 0) << dry.describe();
		dry.read_for(100ms);
		dry.type("k");
		ASSERT_TRUE(dry.wait_exit()) << dry.describe();
		const std::vector<Traced> trace = read_trace(trace_file);
		std::remove(trace_file.c_str());
		call = call_before_the_wait(trace);
		ASSERT_GT(call, 0U) << "no wait found in the trace of "
		                    << trace.size() << " calls";
	}

	Pty pty;
	const termios before = pty.settings();
	const auto started = Clock::now();
	pty.start(under_strace(
	    {"/dev/null", calls, Injection{"rt_sigprocmask", call, "TERM"}}));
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

} // namespace
