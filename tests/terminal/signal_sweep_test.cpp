// A signal at every instant of the pause.  For each /bin/sh and each of
// TERM, INT, QUIT and HUP, the pause's text runs under strace at a terminal
// of its own, with the signal sent to its shell as it enters one of its
// system calls, call after call, from its first signal call to its exit.
// Each run must end with the terminal as it was, nothing but the message
// and its line end on the screen, no key left unread and nothing left
// running; and it must end by itself, or on the key when the signal came
// after the key reader started.  Only where the shell's own start-up leaves
// a signal unnoticed, before the message shows (the README names those
// windows), may a run wait for a key instead.
//
// A dry run first finds the calls: the trace of the shell and its children
// tells which call is the how-manyth of its name (strace counts each name's
// calls apart), which calls come before the message is written, and which
// before the key is read.  TABLICA_SWEEP_STEP=n takes every n-th call (1
// by default under the signal-sweep preset, a sample in the default
// workflow), from the TABLICA_SWEEP_START-th, which is random when unset
// and printed.

#include "link_folder.h"
#include "require.h"
#include "storm.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace
{

using namespace tablica_test;

// A /bin/sh row: the shell, what provides it, the directory whose stty and
// dd come first on PATH ("" for the machine's own), and the signals that
// its start-up can leave unnoticed before the message shows.
struct Row {
	const char *name;
	const char *shell;
	const char *package;
	const char *tools;
	std::vector<int> unnoticed_early;
};

const Row rows[] = {
    {"dash", "/usr/bin/dash", "dash", "", {SIGQUIT}},
    {"bash", "/usr/bin/bash", "bash", "", {SIGINT, SIGQUIT}},
    {"busybox_ash", "/usr/bin/busybox", "busybox", "", {SIGQUIT}},
    {"mksh", "/usr/bin/mksh", "mksh", "", {SIGTERM, SIGINT, SIGQUIT, SIGHUP}},
    {"ksh93", "/usr/bin/ksh93", "ksh", "", {SIGQUIT}},
    {"posh", "/usr/bin/posh", "posh", "", {SIGTERM, SIGINT, SIGQUIT, SIGHUP}},
    {"yash", "/usr/bin/yash", "yash", "", {SIGINT, SIGQUIT}},
    {"zsh", "/usr/bin/zsh", "zsh", "", {SIGQUIT, SIGINT, SIGHUP}},
    {"dash_with_busybox_tools", "/usr/bin/dash", "dash", "busybox", {SIGQUIT}},
    {"mksh_with_toybox_tools",
     "/usr/bin/mksh",
     "mksh",
     "toybox",
     {SIGTERM, SIGINT, SIGQUIT, SIGHUP}},
};

void
PrintTo(const Row &row, std::ostream *out)
{
	*out << row.name;
}

std::string
read_file(const std::string &path)
{
	std::ifstream file(path);
	return {std::istreambuf_iterator<char>(file),
	        std::istreambuf_iterator<char>()};
}

// What a row lacks here, or "".
std::string
missing_for(const Row &row)
{
	std::string why = missing_program(row.shell, row.package);
	if (why.empty())
		why = missing_program("/usr/bin/strace", "strace");
	if (why.empty() && std::string_view(row.tools) == "busybox")
		why = missing_program("/usr/bin/busybox", "busybox");
	if (why.empty() && std::string_view(row.tools) == "toybox") {
		why = missing_built(TABLICA_TEST_DIR "/toybox/bin/dd",
		                    "tests/terminal/toybox_tools.sh builds it");
		const std::string reason =
		    read_file(TABLICA_TEST_DIR "/toybox/missing");
		if (!why.empty() && !reason.empty())
			why += " (" + reason.substr(0, reason.find('\n')) + ")";
	}
	return why;
}

// A directory with `sh`, a link to the row's shell (so that bash and zsh
// run as sh, and BusyBox as its ash), and the row's stty and dd.
std::string
shell_directory(const Row &row)
{
	std::vector<std::pair<std::string, std::string>> links = {
	    {"sh", row.shell}};
	const std::string_view tools(row.tools);
	for (const char *tool : {"stty", "dd"}) {
		if (tools == "busybox")
			links.emplace_back(tool, "/usr/bin/busybox");
		if (tools == "toybox")
			links.emplace_back(tool,
			                   TABLICA_TEST_DIR "/toybox/toybox");
	}
	return link_directory(
	    std::string(TABLICA_TEST_DIR) + "/sweep-" + row.name, links);
}

// A shell's system call: its name, and which of that name's calls it is.
struct Call {
	std::string name;
	unsigned nth;
};

// What the dry run tells.
struct Plan {
	std::vector<Call> calls; // every call of the shell, in turn
	std::size_t first = 0;   // the first signal call, counted from 1
	std::size_t message = 0; // calls begun before the message is written
	std::size_t key = 0;     // calls begun before the key is read
};

// Reads a trace of `strace -f`: "PID name(args...", "PID <... name
// resumed>...", "PID --- SIGNAL ...", "PID +++ exited ...".  The first
// pid is the shell's.
Plan
plan_from(const std::string &trace)
{
	Plan plan;
	std::istringstream lines(trace);
	std::map<std::string, unsigned> seen;
	long shell = -1;
	for (std::string line; std::getline(lines, line);) {
		const long pid = std::strtol(line.c_str(), nullptr, 10);
		if (shell < 0)
			shell = pid;
		const auto at = line.find_first_not_of(' ', line.find(' '));
		if (at == std::string::npos)
			continue;
		const std::string rest = line.substr(at);
		if (plan.message == 0 &&
		    rest.find("\"Aby kontynuowac") != std::string::npos &&
		    rest.rfind("write(", 0) == 0)
			plan.message = plan.calls.size();
		if (plan.key == 0 &&
		    (rest.rfind("read(0, \"k\"", 0) == 0 ||
		     rest.rfind("<... read resumed>\"k\"", 0) == 0))
			plan.key = plan.calls.size();
		const auto paren = rest.find('(');
		if (pid != shell || paren == std::string::npos ||
		    rest[0] < 'a' || rest[0] > 'z')
			continue;
		const std::string name = rest.substr(0, paren);
		plan.calls.push_back({name, ++seen[name]});
		if (plan.first == 0 && name.rfind("rt_sig", 0) == 0 &&
		    name != "rt_sigreturn")
			plan.first = plan.calls.size();
	}
	return plan;
}

class SignalSweep : public testing::TestWithParam<std::tuple<Row, int>>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(std::get<0>(GetParam())));
		script_ = read_file(TABLICA_PAUSE_SCRIPT);
		ASSERT_FALSE(script_.empty());
		dir_ = shell_directory(std::get<0>(GetParam()));
	}

	// Starts the pause's shell under strace with `strace_args`.
	void
	start(Pty &pty, const std::vector<std::string> &strace_args) const
	{
		std::vector<std::string> all = {"/usr/bin/strace", "-qq"};
		all.insert(all.end(), strace_args.begin(), strace_args.end());
		all.insert(all.end(), {dir_ + "/sh", "-c", script_});
		const std::string path =
		    dir_ + ":" + std::string(std::getenv("PATH"));
		pty.start([all, path] {
			setenv("PATH", path.c_str(), 1);
			exec_command(all);
		});
	}

	// Waits until the pause waits for its key: the message shown and its
	// key reader asleep.
	static bool
	wait_for_key_reader(Pty &pty)
	{
		return pty.wait_for(pause_prompt) &&
		       pty.wait_for_sleeping("dd") > 0;
	}

	std::string script_;
	std::string dir_;
};

TEST_P(SignalSweep, EveryCallEndsCleanly)
{
	const Row &row = std::get<0>(GetParam());
	const int sig = std::get<1>(GetParam());
	const std::string sig_name = sigabbrev_np(sig);
	const std::string trace_file = std::string(TABLICA_TEST_DIR) +
	                               "/sweep-trace-" + row.name + "-" +
	                               sig_name;

	Plan plan;
	{
		Pty dry;
		start(dry, {"-f", "-o", trace_file});
		ASSERT_TRUE(wait_for_key_reader(dry)) << dry.describe();
		dry.read_for(100ms);
		dry.type("k");
		ASSERT_TRUE(dry.wait_exit()) << dry.describe();
		plan = plan_from(read_file(trace_file));
		std::remove(trace_file.c_str());
	}
	ASSERT_GT(plan.first, 0U) << "no signal call in the dry run";
	ASSERT_GT(plan.message, plan.first);
	ASSERT_GT(plan.key, plan.message);

	// Every step-th call, from the start-th of them (counted from 1).
	const unsigned long step = setting("TABLICA_SWEEP_STEP", 50);
	const unsigned long start_at =
	    (setting("TABLICA_SWEEP_START",
	             1 + (std::random_device{}() % step)) -
	     1) %
	    step;
	std::printf("%s, SIG%s: calls %zu to %zu, the message at %zu, the "
	            "key at %zu; every %lu-th from %lu "
	            "(TABLICA_SWEEP_STEP=%lu TABLICA_SWEEP_START=%lu)\n",
	            row.name, sig_name.c_str(), plan.first, plan.calls.size(),
	            plan.message, plan.key, step, start_at, step, start_at + 1);

	const bool may_go_unnoticed =
	    std::find(row.unnoticed_early.begin(), row.unnoticed_early.end(),
	              sig) != row.unnoticed_early.end();
	unsigned swept = 0;
	unsigned waited_for_a_key = 0;
	unsigned not_reached = 0;
	for (std::size_t k = plan.first + start_at; k <= plan.calls.size();
	     k += step) {
		const Call &call = plan.calls[k - 1];
		SCOPED_TRACE("SIG" + sig_name + " at call " +
		             std::to_string(k) + ", " + call.name + " #" +
		             std::to_string(call.nth));
		swept++;
		Pty pty;
		const termios before = pty.settings();
		const std::string injected =
		    trace_file + "-" + std::to_string(k);
		start(pty, {"-o", injected, "-e", "trace=" + call.name, "-e",
		            "inject=" + call.name + ":signal=" + sig_name +
		                ":when=" + std::to_string(call.nth)});
		if (k > plan.key) {
			ASSERT_TRUE(wait_for_key_reader(pty)) << pty.describe();
			pty.type("k");
		}
		bool waited = false;
		if (!pty.wait_exit(3s)) {
			// Noticed at the key, if at all.
			waited = true;
			ASSERT_TRUE(wait_for_key_reader(pty))
			    << "hangs where no key can end it; "
			    << pty.describe() << "; screen: "
			    << testing::PrintToString(pty.screen);
			pty.type("k");
			ASSERT_TRUE(pty.wait_exit(3s)) << pty.describe();
		}
		const bool delivered =
		    read_file(injected).find("--- SIG" + sig_name) !=
		    std::string::npos;
		std::remove(injected.c_str());
		if (!delivered) {
			// This run had fewer calls of that name than the dry
			// run; it is still checked.
			not_reached++;
		} else if (waited) {
			waited_for_a_key++;
			EXPECT_TRUE(may_go_unnoticed && k <= plan.message)
			    << "the signal went unnoticed until the key";
		}
		// strace ends as its shell did: 0, or by the signal (or with
		// 128 and its number, as some shells' default action has it);
		// before the message, a shell starting up may end as it will
		// (the program's status is 0 all the same).
		const int status = pty.status();
		EXPECT_TRUE(
		    k < plan.message ||
		    (WIFEXITED(status) && (WEXITSTATUS(status) == 0 ||
		                           WEXITSTATUS(status) == 128 + sig)) ||
		    (WIFSIGNALED(status) && WTERMSIG(status) == sig))
		    << "status " << status;
		EXPECT_TRUE(same_settings(before, pty.settings()))
		    << "the terminal left changed: " << pty.describe();
		const std::string message(pause_prompt);
		EXPECT_TRUE(pty.screen.empty() || pty.screen == "\r\n" ||
		            pty.screen == message + "\r\n")
		    << testing::PrintToString(pty.screen);
		EXPECT_EQ(pty.unread_input(), 0U);
		const auto left = pty.wait_until_session_empty(5s);
		EXPECT_TRUE(left.empty())
		    << "left running: " << testing::PrintToString(left);
		if (HasFailure())
			break;
	}
	std::printf("%s, SIG%s: %u calls swept, %u waited for a key, %u not "
	            "reached\n",
	            row.name, sig_name.c_str(), swept, waited_for_a_key,
	            not_reached);
}

INSTANTIATE_TEST_SUITE_P(
    BinSh, SignalSweep,
    testing::Combine(testing::ValuesIn(rows),
                     testing::Values(SIGTERM, SIGINT, SIGQUIT, SIGHUP)),
    [](const auto &row) {
	    return std::string(std::get<0>(row.param).name) + "_" +
	           sigabbrev_np(std::get<1>(row.param));
    });

} // namespace
