// The program driven through pipes, as a script drives it: every byte of
// standard output and the exit status, for each row of the table of cases.

#include "cases.h"
#include "child.h"
#include "host.h"
#include "require.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tablica_test
{
namespace
{

// Set by the build: the program, and where it runs (host.h).
const std::string program = TABLICA_PROGRAM;
const std::string eol = windows_host ? "\r\n" : "\n";

std::vector<std::string>
command(const std::vector<std::string> &args = {})
{
	return on_host(program, args);
}

// What the pause shows when its input is at end of file, with `env` set.
// A POSIX pause with standard input not a terminal shows nothing; the
// host's own PAUSE is asked what it prints, which depends on its locale.
std::string
pause_text_with(const std::vector<std::pair<std::string, std::string>> &env)
{
	if (!windows_host)
		return {};
	Spawn spawn(on_host("cmd", {"/c", "PAUSE"}));
	spawn.env = env;
	return capture(spawn, "", 300s);
}

const std::string &
pause_text()
{
	static const std::string text = pause_text_with({});
	return text;
}

// Deadlines are generous: an emulator starts slowly.
constexpr auto run_timeout = 60s;

void
expect_clean_exit(const Child &child)
{
	ASSERT_TRUE(child.exited()) << "still running at the deadline";
	ASSERT_TRUE(WIFEXITED(child.status()))
	    << "ended by signal " << WTERMSIG(child.status());
	EXPECT_EQ(WEXITSTATUS(child.status()), 0);
	// Nothing is written to standard error, not even by the pause (Wine
	// may write there).
	if (!windows_host) {
		EXPECT_EQ(child.err, "");
	}
}

// Sends `input`, closes standard input and waits for a clean exit.
void
run_with(Child &child, std::string_view input)
{
	child.send(input);
	child.close_input();
	child.pump_until_exit(run_timeout);
	expect_clean_exit(child);
}

// With standard input still open, the whole report must come out.  A
// POSIX run then ends by itself; Windows' own PAUSE reads standard input
// too, so there the input is closed to end it.
void
expect_report_without_more_input(Child &child, const std::string &report)
{
	ASSERT_TRUE(child.pump_until_output(report, run_timeout)) << child.out;
	if (!windows_host) {
		EXPECT_TRUE(child.pump_until_exit(10s)) << "waiting for input";
	}
	run_with(child, "");
	EXPECT_EQ(child.out, report + pause_text());
}

// A folder of the test's own, removed with what it holds when it goes.
struct TemporaryFolder {
	TemporaryFolder()
	{
		std::string name =
		    (std::filesystem::temp_directory_path() / "tablica.XXXXXX")
		        .string();
		if (mkdtemp(name.data()) == nullptr)
			throw std::runtime_error("mkdtemp: " + name);
		path = name;
	}
	TemporaryFolder(const TemporaryFolder &) = delete;
	TemporaryFolder &operator=(const TemporaryFolder &) = delete;
	~TemporaryFolder()
	{
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}

	std::string path;
};

// Why the test cannot run in `locale`, or "" when it can.  A locale the
// machine has not made is made for the test alone, from the sources the
// locales package installs, into `dir`, and `env` gains LOCPATH naming it.
// (With LOCPATH set, the C library looks nowhere else.)
std::string
missing_locale(const std::string &locale, const std::string &dir,
               std::vector<std::pair<std::string, std::string>> &env)
{
	locale_t made = newlocale(LC_ALL_MASK, locale.c_str(), nullptr);
	if (made != nullptr) {
		freelocale(made);
		return "";
	}
	const std::string name = locale.substr(0, locale.find('.'));
	std::string why = "no locale " + name + ": install locales";
	if (access(("/usr/share/i18n/locales/" + name).c_str(), R_OK) != 0)
		return why;
	// -c writes the locale despite the warnings some sources give.
	Child localedef({{"localedef", "-c", "-i", name, "-f", "UTF-8",
	                  dir + "/" + locale}});
	localedef.close_input();
	localedef.pump_until_exit(60s);
	if (access((dir + "/" + locale + "/LC_NUMERIC").c_str(), R_OK) != 0)
		return why + " (localedef made no " + locale + ")";
	env.emplace_back("LOCPATH", dir);
	return "";
}

Case
case_named(const std::string &name)
{
	for (const auto &c : cases())
		if (c.name == name)
			return c;
	ADD_FAILURE() << "no case " << name;
	return {};
}

} // namespace

// Names the row in test output instead of dumping its bytes.
void
PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

namespace
{

class TableCase : public testing::TestWithParam<Case>
{
};

TEST_P(TableCase, WritesExactOutputAndExitsZero)
{
	const Case &c = GetParam();
	Child child(command());
	run_with(child, c.input);
	EXPECT_EQ(child.out, expected_output(c, eol) + pause_text());
}

INSTANTIATE_TEST_SUITE_P(Cases, TableCase, testing::ValuesIn(cases()),
                         [](const auto &row) { return row.param.name; });

// The exact bytes of the worked example, as its file spells them out, with
// the host's line ends.
TEST(Output, WorkedExampleByteForByte)
{
	std::string expected;
	for (const char c : worked_example_output())
		expected += c == '\n' ? eol : std::string(1, c);
	Child child(command());
	run_with(child, worked_example_input());
	EXPECT_EQ(child.out, expected + pause_text());
}

// Each prompt is on the output before the read behind it waits.
TEST(Output, PromptIsFlushedBeforeEachRead)
{
	Child child(command());
	std::string shown;
	for (int i = 1; i <= 10; i++) {
		shown += prompt;
		ASSERT_TRUE(child.pump_until_output(shown, run_timeout))
		    << "prompt " << i
		    << " not shown; output so far: " << child.out;
		EXPECT_EQ(child.out, shown);
		child.send(std::to_string(i) + "\n");
	}
	run_with(child, "");
}

// With the writer still open: a failed read never waits for more input,
// and empty lines never end a read.
TEST(HeldOpenInput, FailedReadDoesNotWait)
{
	Child child(command());
	child.send("1 2 x");
	expect_report_without_more_input(
	    child, expected_output({"", "", {1, 2}, {8, 2, 9, 2}}, eol));
}

TEST(HeldOpenInput, EmptyLinesKeepTheReadWaiting)
{
	Child child(command());
	child.send("\n\n\r\n\n");
	EXPECT_TRUE(child.still_running_after(500ms));
	EXPECT_EQ(child.out, prompt);
	child.send(worked_example_input());
	expect_report_without_more_input(
	    child, expected_output(case_named("worked_example"), eol));
}

TEST(Streams, ClosedInputReadsAsEmpty)
{
	Spawn spawn{command()};
	spawn.input = Input::closed;
	Child child(spawn);
	run_with(child, "");
	EXPECT_EQ(child.out, expected_output(case_named("empty_input"), eol) +
	                         pause_text());
}

TEST(Streams, FullOrClosedOutputStillExitsZero)
{
	for (Output output : {Output::dev_full, Output::closed}) {
		Spawn spawn{command()};
		spawn.output = output;
		Child child(spawn);
		run_with(child, worked_example_input());
	}
}

// Arguments alone, then with the locale variables naming Polish, the
// language of the program's texts, and German, which groups thousands with
// a dot.
TEST(Streams, ArgumentsAndEnvironmentChangeNothing)
{
	const Case &c = case_named("limits");
	Spawn spawn{command({"--help", "-x", "12", "PAUSE"})};
	{
		Child child(spawn);
		run_with(child, c.input);
		EXPECT_EQ(child.out, expected_output(c, eol) + pause_text())
		    << "arguments alone";
	}
	const TemporaryFolder made_locales;
	for (const char *locale : {"pl_PL.UTF-8", "de_DE.UTF-8"}) {
		spawn.env.clear();
		for (const char *name :
		     {"LANG", "LC_ALL", "LC_NUMERIC", "LC_CTYPE"})
			spawn.env.emplace_back(name, locale);
		TABLICA_REQUIRE(
		    missing_locale(locale, made_locales.path, spawn.env));
		Child child(spawn);
		run_with(child, c.input);
		EXPECT_EQ(child.out,
		          expected_output(c, eol) + pause_text_with(spawn.env))
		    << locale;
	}
}

} // namespace
} // namespace tablica_test
