// A signal at every instant of the pause.  For each /bin/sh and each of
// TERM, INT, QUIT and HUP, the pause's text runs under strace at a terminal
// of its own, with the row's shell at /bin/sh, and the signal sent to its
// shell as it enters one of its system calls, call after call, from its
// first signal call to its exit.  Each run must end with the terminal as it
// was, nothing but the message and its line end on the screen, no key left
// unread and nothing left running; and a signal sent before the key must
// end it by itself.  Only where the row's table of allowances says the
// shell may miss that signal, before an instant that the run's own trace
// shows had not yet come, may it wait for a key instead.
//
// A dry run first finds the calls, traced just as the runs it plans are (the
// shell alone: strace counts a call's `when=` per process): the how-manyth
// of its name each call is, and, by the times in the trace against those at
// which the test saw the message and typed the key, which calls came before
// each.  A run is judged by its own trace, not by the plan: the time the
// signal was sent against the time the key was typed.
//
// By default a sample runs: one call in so many, from a call that a seed
// picks, both printed with the line that replays them.  TABLICA_SWEEP_STEP=n
// takes every n-th call and TABLICA_SWEEP_START the first (a call's number
// as the messages give it); the signal-sweep preset names its own default,
// every call, in TABLICA_SWEEP_DEFAULT_STEP, which these two override.
// Whatever the sample, every run also takes the pinned calls, where faults
// of the pause were found: the first trap's handlers, finish's last stty
// started and reaped, and the line end (unless TABLICA_SWEEP_START is set,
// to replay chosen calls alone).

#include "bin_sh.h"
#include "require.h"
#include "storm.h"
#include "strace.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using namespace tablica_test;

// How long a pause has to end once its signal has been sent, at any load: a
// ticker of a second may be what ends it.
constexpr auto signal_grace = 10s;
// How long a run may take to reach its key or end.
constexpr auto run_deadline = 60s;
// How long the key waits, once the reader is ready, for a call that the
// plan put before it: as long as a turn of the ticker.
constexpr auto call_grace = 1500ms;
// About how many runs a sample has per row and signal.
constexpr unsigned long sample_runs = 32;
constexpr double never = std::numeric_limits<double>::infinity();

// A trace as it stands, while strace may still be writing it.
std::string
read_file(const std::string &path)
{
	std::ifstream file(path);
	return {std::istreambuf_iterator<char>(file),
	        std::istreambuf_iterator<char>()};
}

// A shell's system call: its name, and which of that name's calls it is.
struct Call {
	std::string name;
	unsigned nth;
};

// Whether the line sets a handler for SIGINT or SIGQUIT, as the first trap
// line does.
bool
sets_first_trap(const Traced &line)
{
	const std::string_view text(line.text);
	auto sets = [text](std::string_view start) {
		return text.substr(0, start.size()) == start &&
		       text.substr(start.size(), 4) != "SIG_";
	};
	return sets("rt_sigaction(SIGINT, {sa_handler=") ||
	       sets("rt_sigaction(SIGQUIT, {sa_handler=");
}

bool
starts_a_process(const Traced &line)
{
	return line.name == "clone" || line.name == "clone3" ||
	       line.name == "fork" || line.name == "vfork";
}

// The number a call returned ("= 10849"), or -1.
long
returned(const Traced &line)
{
	const auto at = line.text.rfind(") = ");
	if (at == std::string::npos)
		return -1;
	return std::strtol(line.text.c_str() + at + 4, nullptr, 10);
}

// A run of calls that every run of the sweep takes, whatever its sample:
// the instants where faults of the pause were found, located in the dry
// run's trace by what the shell does there, so that they follow the
// script as it changes.
struct Pinned {
	std::size_t from = 0; // the first call, counted from 1
	std::size_t to = 0;   // the last
	std::string what;
};

// What the dry run tells.
struct Plan {
	std::vector<Call> calls; // every call of the shell, in turn
	std::size_t first = 0;   // the first signal call, counted from 1
	std::size_t message = 0; // calls begun before the message showed
	std::size_t key = 0;     // calls begun before the key was typed
	std::vector<Pinned> pinned;
};

// The pinned calls.  The shell is traced alone, so the utilities it runs
// are seen only as the processes it starts and reaps: finish's last
// `stty "$saved"` is the last process started before the line end, which
// is the shell's last write of "\n" to its output or, where a child
// writes it, the last process the shell starts.
std::vector<Pinned>
pinned_in(const std::vector<Traced> &trace)
{
	std::vector<const Traced *> calls;
	for (const Traced &line : trace)
		if (!line.name.empty())
			calls.push_back(&line);
	const std::size_t none = calls.size();
	auto last = [&](std::size_t before, auto &&is) {
		for (std::size_t i = before; i-- > 0;)
			if (is(*calls[i]))
				return i;
		return none;
	};
	auto call = [&](std::size_t i) {
		return " (" + calls[i]->name + " #" +
		       std::to_string(calls[i]->nth) + ")";
	};
	// Calls from - before to + after, counted from 1.
	auto around = [&](std::size_t i, std::size_t before, std::size_t after,
	                  std::string what) {
		return Pinned{i - std::min(i, before) + 1,
		              std::min(i + after, none - 1) + 1,
		              std::move(what)};
	};
	std::vector<Pinned> pinned;

	// The first trap line's handlers for QUIT and INT, and the call
	// after them.
	std::size_t trap = none;
	for (std::size_t i = 0; i < none && trap == none; i++)
		if (sets_first_trap(*calls[i]))
			trap = i;
	if (trap != none) {
		const std::string_view first =
		    std::string_view(calls[trap]->text).substr(0, 19);
		std::size_t other = trap;
		for (std::size_t i = trap + 1; i < none && other == trap; i++)
			if (sets_first_trap(*calls[i]) &&
			    std::string_view(calls[i]->text).substr(0, 19) !=
			        first)
				other = i;
		pinned.push_back(
		    around(trap, 0, other - trap + 1,
		           "the first trap's handlers" + call(trap)));
	}

	const std::size_t write = last(none, [](const Traced &line) {
		return line.name == "write" &&
		       line.text.rfind("write(1, \"\\n\", ", 0) == 0;
	});
	const std::size_t last_start = last(none, starts_a_process);
	const std::size_t line_end = write != none ? write : last_start;
	if (line_end == none)
		return pinned;
	pinned.push_back(around(line_end, 0, 0,
	                        (write != none ? "the line end's write"
	                                       : "the start of the line "
	                                         "end's writer") +
	                            call(line_end)));
	const std::size_t stty = last(line_end, starts_a_process);
	if (stty == none)
		return pinned;
	pinned.push_back(
	    around(stty, 2, 2,
	           "the last stty's start and its neighbours" + call(stty)));
	const long pid = returned(*calls[stty]);
	for (std::size_t i = stty + 1; i < line_end; i++)
		if (calls[i]->name == "wait4" && returned(*calls[i]) == pid) {
			pinned.push_back(around(
			    i, 0, 1, "the wait4 that reaps it" + call(i)));
			break;
		}
	return pinned;
}

Plan
plan_from(const std::vector<Traced> &trace, double message_at, double key_at)
{
	Plan plan;
	for (const Traced &line : trace) {
		if (line.name.empty())
			continue;
		plan.calls.push_back({line.name, line.nth});
		if (line.at < message_at)
			plan.message = plan.calls.size();
		if (line.at < key_at)
			plan.key = plan.calls.size();
		if (plan.first == 0 && line.name.rfind("rt_sig", 0) == 0 &&
		    line.name != "rt_sigreturn")
			plan.first = plan.calls.size();
	}
	plan.pinned = pinned_in(trace);
	std::sort(
	    plan.pinned.begin(), plan.pinned.end(),
	    [](const Pinned &a, const Pinned &b) { return a.from < b.from; });
	return plan;
}

// Where a run's signal was sent: the line in its trace and its time, and
// the time at which the test first saw the message.
struct Landing {
	std::vector<Traced> trace;
	std::size_t line = 0; // the signal's line, or trace.size() if none
	double at = -1;
	double message_at = never;

	bool
	sent() const
	{
		return line < trace.size();
	}

	// Whether the signal was sent before `instant`.
	bool
	before(Instant instant) const
	{
		if (instant == Instant::message)
			return at < message_at;
		for (std::size_t i = 0; i < line; i++)
			if (instant == Instant::first_trap
			        ? sets_first_trap(trace[i])
			        : starts_a_process(trace[i]))
				return false;
		return true;
	}

	// Which instants had come, for messages.
	std::string
	describe() const
	{
		for (Instant instant :
		     {Instant::first_trap, Instant::first_utility,
		      Instant::message})
			if (before(instant))
				return name_of(instant);
		return "after the message showed";
	}
};

Landing
landing(const std::string &trace_file, int sig)
{
	Landing found;
	found.trace = read_trace(trace_file);
	const std::string name = std::string("SIG") + sigabbrev_np(sig);
	for (found.line = 0; found.line < found.trace.size(); found.line++)
		if (found.trace[found.line].injected &&
		    found.trace[found.line].signal == name)
			break;
	// strace sends it as the shell enters the call, the line before,
	// and tells of it once the shell has it.
	if (found.sent())
		found.at =
		    found.trace[found.line > 0 ? found.line - 1 : found.line]
		        .at;
	return found;
}

class SignalSweep : public testing::TestWithParam<std::tuple<BinSh, int>>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(std::get<0>(GetParam())));
		TABLICA_REQUIRE(missing_program("/usr/bin/strace", "strace"));
		script_ = read_whole(TABLICA_PAUSE_SCRIPT);
		ASSERT_FALSE(script_.empty());
	}

	// Starts the pause's shell under strace, at /bin/sh, as the program
	// runs it.
	void
	start(Pty &pty, const Strace &strace) const
	{
		const BinSh &shell = std::get<0>(GetParam());
		const std::vector<std::string> command =
		    strace.command({"/bin/sh", "-c", script_});
		const std::string path = tools_path(shell);
		const char *const at = shell.path;
		pty.start([command, path, at] {
			if (!put_at_bin_sh(at))
				_exit(125);
			if (!path.empty())
				setenv("PATH", path.c_str(), 1);
			exec_command(command);
		});
	}

	// Waits until the pause waits for its key: the message shown and its
	// key reader asleep on the terminal.
	static bool
	wait_for_key_reader(Pty &pty)
	{
		return pty.wait_for(pause_prompt) &&
		       pty.wait_for_reader("dd") > 0;
	}

	std::string script_;
};

// The line that replays a run of calls of this test.
std::string
replay_line(unsigned long step, unsigned long start)
{
	const auto *test =
	    testing::UnitTest::GetInstance()->current_test_info();
	return "TABLICA_SWEEP_STEP=" + std::to_string(step) +
	       " TABLICA_SWEEP_START=" + std::to_string(start) +
	       " ctest --preset default -R '^sweep\\." +
	       test->test_suite_name() + "\\." + test->name() + "$'";
}

// How long before or after the key the signal was sent, for messages.
std::string
from_the_key(double signal_at, double key_at)
{
	if (key_at == never)
		return "no key typed";
	std::ostringstream text;
	text.precision(3);
	text << std::fixed << std::abs(signal_at - key_at) * 1000 << " ms "
	     << (signal_at < key_at ? "before" : "after") << " the key";
	return text.str();
}

// How many failures the test has had so far.
int
failures()
{
	return testing::UnitTest::GetInstance()
	    ->current_test_info()
	    ->result()
	    ->total_part_count();
}

TEST_P(SignalSweep, TerminalPutBackAndNoReaderLeft)
{
	const BinSh &row = std::get<0>(GetParam());
	const int sig = std::get<1>(GetParam());
	const std::string sig_name = sigabbrev_np(sig);
	const std::string trace_file = std::string(TABLICA_TEST_DIR) +
	                               "/sweep-trace-" + row.name + "-" +
	                               sig_name;

	Plan plan;
	{
		Pty dry;
		start(dry, {trace_file, "", std::nullopt});
		ASSERT_TRUE(dry.wait_for(pause_prompt)) << dry.describe();
		const double message_at = realtime_now();
		ASSERT_GT(dry.wait_for_reader("dd"), 0) << dry.describe();
		dry.read_for(100ms);
		const double key_at = realtime_now();
		dry.type("k");
		ASSERT_TRUE(dry.wait_exit()) << dry.describe();
		plan = plan_from(read_trace(trace_file), message_at, key_at);
		std::remove(trace_file.c_str());
	}
	ASSERT_GT(plan.first, 0U) << "no signal call in the dry run";
	ASSERT_GT(plan.message, plan.first);
	ASSERT_GE(plan.key, plan.message);

	// One call in `step`, from the start-th (counted from 1, as the
	// messages count them); a sample unless a setting says otherwise.
	const std::size_t span = plan.calls.size() - plan.first + 1;
	unsigned long step = 0;
	unsigned long seed = 0;
	unsigned long start_at = 0;
	try {
		step = setting(
		    "TABLICA_SWEEP_STEP",
		    setting("TABLICA_SWEEP_DEFAULT_STEP",
		            std::max<unsigned long>(1, span / sample_runs)));
		while (seed == 0)
			seed = std::random_device{}();
		seed = setting("TABLICA_SWEEP_SEED", seed);
		start_at =
		    setting("TABLICA_SWEEP_START", plan.first + (seed % step));
	} catch (const std::invalid_argument &wrong) {
		FAIL() << wrong.what();
	}
	const std::string which =
	    step == 1 ? "every call from call " + std::to_string(start_at)
	              : "one call in " + std::to_string(step) + " from call " +
	                    std::to_string(start_at);
	std::set<std::size_t> sweep;
	for (std::size_t k = start_at; k <= plan.calls.size(); k += step)
		sweep.insert(k);
	// A replay of chosen calls (TABLICA_SWEEP_START) takes those alone.
	std::string pinned = "none";
	if (std::getenv("TABLICA_SWEEP_START") == nullptr) {
		pinned.clear();
		for (const Pinned &calls : plan.pinned) {
			for (std::size_t k = calls.from; k <= calls.to; k++)
				sweep.insert(k);
			pinned +=
			    (pinned.empty() ? "" : ", ") +
			    (calls.from == calls.to
			         ? "call " + std::to_string(calls.from)
			         : "calls " + std::to_string(calls.from) +
			               " to " + std::to_string(calls.to)) +
			    ", " + calls.what;
		}
		if (pinned.empty())
			pinned = "none found";
	}
	std::printf("%s, SIG%s: calls %zu to %zu, the message at %zu, the "
	            "key at %zu; %s (seed %lu); %s replays them; pinned: %s\n",
	            row.name, sig_name.c_str(), plan.first, plan.calls.size(),
	            plan.message, plan.key, which.c_str(), seed,
	            replay_line(step, start_at).c_str(), pinned.c_str());

	const std::optional<Instant> may_miss = may_miss_until(row, sig);
	// How strace tells of the signal it sent.
	const std::string injected_line = "--- SIG" + sig_name +
	                                  " {si_signo=SIG" + sig_name +
	                                  ", si_code=SI_KERNEL";
	unsigned swept = 0;
	unsigned waited_for_a_key = 0;
	unsigned after_the_key = 0;
	unsigned not_reached = 0;
	unsigned failing_calls = 0;
	for (const std::size_t k : sweep) {
		const Call &call = plan.calls[k - 1];
		SCOPED_TRACE("SIG" + sig_name + " at call " +
		             std::to_string(k) + ", " + call.name + " #" +
		             std::to_string(call.nth) + "; " +
		             replay_line(plan.calls.size(), k) + " replays it");
		swept++;
		const int failures_before = failures();
		Pty pty;
		const termios before = pty.settings();
		const std::string injected =
		    trace_file + "-" + std::to_string(k);
		start(pty,
		      {injected, "", Injection{call.name, call.nth, sig_name}});

		// Until the signal is sent or the pause ends.  The key is
		// typed once the reader waits for it, at once if the plan put
		// the call after the key, else a while later, if the call has
		// not come by then.
		double message_at = never;
		double key_at = never;
		bool ended = false;
		bool sent = false;
		auto reader_ready = Clock::time_point::max();
		off_t traced = 0;
		for (const auto deadline = Clock::now() + run_deadline;
		     !ended && !sent && Clock::now() < deadline;) {
			ended = pty.wait_exit(2ms);
			if (message_at == never &&
			    pty.screen.find(pause_prompt) != std::string::npos)
				message_at = realtime_now();
			struct stat grown = {};
			if (stat(injected.c_str(), &grown) == 0 &&
			    grown.st_size != traced) {
				traced = grown.st_size;
				sent = read_file(injected).find(
				           injected_line) != std::string::npos;
			}
			if (ended || sent || key_at != never ||
			    message_at == never)
				continue;
			if (reader_ready == Clock::time_point::max() &&
			    pty.wait_for_reader("dd", 0ms) > 0)
				reader_ready = Clock::now();
			if (k > plan.key ||
			    Clock::now() - reader_ready > call_grace) {
				key_at = realtime_now();
				pty.type("k");
			}
		}
		ASSERT_TRUE(ended || sent)
		    << "neither ended nor sent the signal in "
		    << run_deadline.count() << " s; " << pty.describe()
		    << "; screen: " << testing::PrintToString(pty.screen);
		bool waited = false;
		if (!ended && !pty.wait_exit(signal_grace)) {
			ASSERT_EQ(key_at, never)
			    << "still running " << signal_grace.count()
			    << " s after the key and the signal; "
			    << pty.describe();
			// Noticed at the key, if at all.
			waited = true;
			ASSERT_TRUE(wait_for_key_reader(pty))
			    << "hangs where no key can end it; "
			    << pty.describe() << "; screen: "
			    << testing::PrintToString(pty.screen);
			key_at = realtime_now();
			pty.type("k");
			ASSERT_TRUE(pty.wait_exit(signal_grace))
			    << pty.describe();
		}
		Landing landed = landing(injected, sig);
		landed.message_at = message_at;
		std::remove(injected.c_str());
		SCOPED_TRACE(landed.sent()
		                 ? "sent " + landed.describe() + ", " +
		                       from_the_key(landed.at, key_at)
		                 : "not sent");
		if (!landed.sent()) {
			// This run had fewer calls of that name than the dry
			// run; it is still checked.
			not_reached++;
		} else if (landed.at >= key_at) {
			after_the_key++;
		} else if (waited) {
			waited_for_a_key++;
			std::printf("%s, SIG%s: call %zu (%s #%u), sent %s, "
			            "waited for a key\n",
			            row.name, sig_name.c_str(), k,
			            call.name.c_str(), call.nth,
			            landed.describe().c_str());
			EXPECT_TRUE(may_miss && landed.before(*may_miss))
			    << "SIG" << sig_name << ", sent "
			    << landed.describe()
			    << ", went unnoticed until the key";
		}
		// strace ends as its shell did: 0, or by the signal (or with
		// 128 and its number, as some shells' default action has it);
		// before the message shows, a shell starting up may end as it
		// will (the program's status is 0 all the same).
		const int status = pty.status();
		EXPECT_TRUE(
		    (landed.sent() && landed.before(Instant::message)) ||
		    (WIFEXITED(status) && (WEXITSTATUS(status) == 0 ||
		                           WEXITSTATUS(status) == 128 + sig)) ||
		    (WIFSIGNALED(status) && WTERMSIG(status) == sig))
		    << "status " << status << ", the signal sent "
		    << landed.describe();
		EXPECT_TRUE(same_settings(before, pty.settings()))
		    << "the terminal left changed: " << pty.describe();
		// A key typed as the signal comes, after the test last saw no
		// signal, is taken by the pause or left whole for the shell
		// that runs next; left, it came once the settings were put
		// back, and the terminal echoed it, before the line end or
		// after it.
		const bool overtaken =
		    !waited && landed.sent() && landed.at < key_at;
		std::string screen = pty.screen;
		const std::size_t unread = pty.unread_input();
		const auto echo = screen.find('k', pause_prompt.size());
		if (overtaken && unread == 1 && echo != std::string::npos)
			screen.erase(echo, 1);
		// The message and exactly one line end; before the message, a
		// pause that ends may show a line end alone, or nothing.
		const std::string message(pause_prompt);
		const bool before_message =
		    landed.sent() && landed.before(Instant::message);
		EXPECT_TRUE(
		    screen == message + "\r\n" ||
		    (before_message && (screen.empty() || screen == "\r\n")))
		    << testing::PrintToString(pty.screen) << ", the signal "
		    << (landed.sent() ? "sent " + landed.describe()
		                      : "not sent");
		EXPECT_TRUE(unread == 0 || (overtaken && unread == 1))
		    << unread << " bytes left unread";
		const auto left = pty.wait_until_session_empty(signal_grace);
		EXPECT_TRUE(left.empty())
		    << "left running: " << testing::PrintToString(left);
		// A few failing calls tell their neighbours apart; more only
		// repeat them.
		if (failures() > failures_before && ++failing_calls == 5)
			break;
	}
	std::printf("%s, SIG%s: %u calls swept, %u waited for a key, %u sent "
	            "after the key, %u not reached\n",
	            row.name, sig_name.c_str(), swept, waited_for_a_key,
	            after_the_key, not_reached);
}

INSTANTIATE_TEST_SUITE_P(
    BinSh, SignalSweep,
    testing::Combine(testing::ValuesIn(bin_shells),
                     testing::Values(SIGTERM, SIGINT, SIGQUIT, SIGHUP)),
    [](const auto &row) {
	    return std::string(std::get<0>(row.param).name) + "_" +
	           sigabbrev_np(std::get<1>(row.param));
    });

} // namespace
