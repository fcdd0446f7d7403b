// Both storms: many runs of the program, each doing one thing at a random
// moment of the pause, at each shell at /bin/sh, and Ctrl-Z at interactive
// shells with job control.  Each prints the line that replays it.

#include "bin_sh.h"
#include "interactive.h"
#include "proc.h"
#include "program_run.h"
#include "require.h"
#include "storm.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{

using namespace tablica_test;

// The storm: many runs, each doing one thing at a random moment of the
// pause.  Signals land anywhere from the pause's start on, keys once the
// message is out (a key before it is thrown away, as it should be).  The
// seed is printed; TABLICA_STORM_SEED replays a run of runs, and
// TABLICA_STORM_RUNS sets how many.
enum class StormAct {
	key,
	key_then_ctrl_c,
	key_then_term,
	ctrl_c,
	ctrl_backslash,
	term,
	hup
};
constexpr const char *storm_act_names[] = {
    "key",     "key then Ctrl-C",  "key then SIGTERM", "Ctrl-C",
    "Ctrl-\\", "SIGTERM to shell", "SIGHUP to shell"};
// How many acts there are: hup is the last.
constexpr std::size_t storm_acts = static_cast<std::size_t>(StormAct::hup) + 1;
static_assert(std::size(storm_act_names) == storm_acts);

// What the screen may show after the report, the terminal's echo of a
// control key aside: nothing, if the signal came before the pause had
// set itself up; a line end, if before the message; or the message and
// its line end.  A Ctrl-C or Ctrl-\ typed as the message is written makes
// the terminal throw away the output it has not yet sent (POSIX: with
// ISIG set and NOFLSH not, INTR and QUIT flush the output queue), so then
// the message may be cut short before its line end.  Once the message has
// shown, it must be followed by exactly one line end.
bool
allowed_after_report(std::string tail, bool keyboard_signal,
                     bool before_message)
{
	for (std::string_view echo : {"^C", "^\\"})
		for (auto at = tail.find(echo); at != std::string::npos;
		     at = tail.find(echo))
			tail.erase(at, echo.size());
	if (tail == std::string(pause_prompt) + "\r\n")
		return true;
	if (!before_message)
		return false;
	if (tail.empty() || tail == "\r\n")
		return true;
	const std::size_t shown = tail.size() - 2;
	return keyboard_signal && tail.size() > 2 &&
	       tail.compare(shown, 2, "\r\n") == 0 &&
	       std::string_view(pause_prompt).substr(0, shown) ==
	           std::string_view(tail).substr(0, shown);
}

// The signal an act sends to the pause's shell, or 0 for a key.
int
signal_of(StormAct act)
{
	switch (act) {
	case StormAct::ctrl_c:
		return SIGINT;
	case StormAct::ctrl_backslash:
		return SIGQUIT;
	case StormAct::term:
		return SIGTERM;
	case StormAct::hup:
		return SIGHUP;
	default:
		return 0;
	}
}

class Storm : public testing::TestWithParam<BinSh>
{
      protected:
	void
	SetUp() override
	{
		TABLICA_REQUIRE(missing_for(GetParam()));
	}
};

TEST_P(Storm, StatusZeroScreenCleanNothingLeft)
{
	StormPlan plan;
	ASSERT_NO_THROW(plan = plan_storm("storm", "TABLICA_STORM_RUNS", 42));
	auto &[seed, runs, random] = plan;
	for (unsigned long run = 0; run < runs; run++) {
		const auto act = static_cast<StormAct>(run % storm_acts);
		// Half the moments in the first milliseconds, where the races
		// are; the others anywhere in a fifth of a second.
		const auto moment = std::chrono::microseconds(
		    random() % 2 == 0 ? random() % 10000 : random() % 200000);
		// The pause ends within milliseconds of its key, so what is
		// to reach it after the key comes within them.
		const auto gap = std::chrono::microseconds(random() % 3000);
		SCOPED_TRACE("run " + std::to_string(run) + ": " +
		             storm_act_names[static_cast<int>(act)] + " at " +
		             std::to_string(moment.count()) + " us, seed " +
		             std::to_string(seed));

		ProgramRun t;
		t.start_program(&GetParam());
		if (HasFatalFailure())
			return;
		t.type(typed_numbers);
		ASSERT_TRUE(t.wait_for(report_end)) << t.screen();
		const pid_t shell = t.wait_for_pause_shell();
		ASSERT_GT(shell, 0) << "no pause";
		const bool keyed = act == StormAct::key ||
		                   act == StormAct::key_then_ctrl_c ||
		                   act == StormAct::key_then_term;
		const bool keyboard =
		    act == StormAct::ctrl_c || act == StormAct::ctrl_backslash;
		// A keyboard signal that the row may miss until the message
		// shows is sent once it has, where it must be noticed.
		const auto may_miss =
		    may_miss_until(GetParam(), signal_of(act));
		if (keyed || (keyboard && may_miss == Instant::message)) {
			ASSERT_TRUE(t.wait_for(pause_prompt)) << t.screen();
		}
		std::this_thread::sleep_for(moment);
		// Whether the message had shown when the signal was sent (a
		// moment after, at most, as the screen is read now).
		const bool before_message = !t.message_shown();
		const std::string key = random() % 2 == 0 ? "k" : "\x1b[A";
		if (keyed) {
			// Ctrl-C after the pause would end the program itself,
			// so it comes in the key's own write.
			t.type(act == StormAct::key_then_ctrl_c ? key + "\x03"
			                                        : key);
			std::this_thread::sleep_for(gap);
		}
		switch (act) {
		case StormAct::key:
		case StormAct::key_then_ctrl_c:
			break;
		case StormAct::ctrl_c:
			t.type("\x03");
			break;
		case StormAct::ctrl_backslash:
			t.type("\x1c");
			break;
		case StormAct::key_then_term:
		case StormAct::term:
			kill(shell, SIGTERM);
			break;
		case StormAct::hup:
			kill(shell, SIGHUP);
			break;
		}
		// In a window of the shell's own start-up (doc/pause.md names
		// them), the signal goes unnoticed and the pause waits for a
		// key: the storm cannot tell those instants apart, only that
		// the message had not shown.
		if (before_message && !keyed && may_miss.has_value() &&
		    !t.exits_within(1500ms)) {
			ASSERT_TRUE(t.wait_for(pause_prompt)) << t.screen();
			t.wait_for_key_reader();
			t.type("k");
		}
		t.expect_exit_zero();
		if (HasFatalFailure())
			return;
		t.expect_terminal_as_before();
		// A key that a signal overtook is left whole for whoever
		// reads next; never a part of it.
		const auto unread = t.unread_input();
		const auto tail = t.after_report_without_echo(
		    unread, key == "k" ? "k" : "^[[A");
		if (act == StormAct::key_then_term) {
			EXPECT_TRUE(unread == 0 || unread == key.size())
			    << unread << " bytes of the key left";
		} else {
			EXPECT_EQ(unread, 0U);
		}
		EXPECT_TRUE(
		    allowed_after_report(tail, keyboard, before_message))
		    << "after the report: "
		    << testing::PrintToString(t.after_report());
		t.expect_nothing_left_running();
		if (HasFailure())
			return;
	}
}

INSTANTIATE_TEST_SUITE_P(BinSh, Storm, testing::ValuesIn(bin_shells),
                         bin_sh_name);

// The stop storm: at an interactive bash and dash, runs of the program in
// one session, each with Ctrl-Z at a random moment from 1 ms after the
// report on, then, if the job stopped, `fg` typed as a person would, about
// 0.2 s after the prompt shows, then a key.  Its moments start once the
// pause's shell has started: until system()'s child has become the shell,
// a stop hangs the job in any program (see the README).  A Ctrl-Z while the
// pause throws typeahead away is thrown away with it, and one just after is
// taken for the key.  The seed is printed: TABLICA_STORM_SEED replays it,
// and TABLICA_STOP_STORM_RUNS sets how many runs there are.
class StopStorm : public InteractiveSession,
                  public testing::WithParamInterface<InteractiveShell>
{
};

TEST_P(StopStorm, StatusZeroNextLineWholeNothingLeft)
{
	const InteractiveShell &shell = GetParam();
	TABLICA_REQUIRE(missing_program(shell.argv[0], shell.package));
	StormPlan plan;
	ASSERT_NO_THROW(
	    plan = plan_storm("stop storm", "TABLICA_STOP_STORM_RUNS", 8));
	auto &[seed, runs, random] = plan;

	ASSERT_NO_FATAL_FAILURE(start_shell(shell, std::getenv("PATH")));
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

		expect_status_zero_and_line_intact(before);
		const auto left = left_running();
		EXPECT_TRUE(left.empty()) << "left running: " << left.front();
		if (HasFailure())
			return;
	}
}

INSTANTIATE_TEST_SUITE_P(Interactive, StopStorm,
                         testing::Values(interactive_shells[0],
                                         interactive_shells[1]),
                         [](const auto &row) {
	                         return std::string(row.param.name);
                         });

} // namespace
