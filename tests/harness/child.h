// Runs the program under test as a child process with its standard streams
// on pipes, and never waits on it past a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tablica_test
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Input { pipe, closed };
enum class Output { pipe, dev_full, closed };

struct Spawn {
	// NOLINTNEXTLINE(google-explicit-constructor): reads as a command line
	Spawn(std::vector<std::string> command) : argv(std::move(command))
	{
	}

	std::vector<std::string> argv;
	Input input = Input::pipe;
	Output output = Output::pipe;
	// Set in the child's environment on top of the test's own.
	std::vector<std::pair<std::string, std::string>> env;
};

class Child
{
      public:
	explicit Child(const Spawn &spawn);
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;
	// Kills the whole process group if it is still running.
	~Child();

	// Queues bytes for standard input; they are written while pumping.
	void send(std::string_view bytes);
	// Closes standard input once everything queued has been written.
	void close_input();

	// Moves bytes between the pipes until the output contains `text`, the
	// child has exited, or the deadline passes.  Returns whether the text
	// was seen.
	bool pump_until_output(std::string_view text,
	                       Clock::duration timeout = 10s);
	// Pumps until the child exits and its output pipes are at end, or the
	// deadline passes.  Returns whether it exited.
	bool pump_until_exit(Clock::duration timeout = 10s);
	// Pumps for the whole duration; returns whether the child is still
	// running afterwards.
	bool
	still_running_after(Clock::duration duration)
	{
		return !pump_until_exit(duration);
	}

	bool
	exited() const
	{
		return exited_;
	}
	// The wait status, meaningful once exited().
	int
	status() const
	{
		return status_;
	}

	std::string out;
	std::string err;

      private:
	bool pump_once(Clock::time_point deadline);
	void reap(bool block);

	pid_t pid_ = -1;
	int in_fd_ = -1;
	int out_fd_ = -1;
	int err_fd_ = -1;
	std::string pending_;
	bool close_when_sent_ = false;
	bool exited_ = false;
	int status_ = 0;
};

// Runs a command to the end with `input` on standard input (then closed)
// and returns standard output; used to ask the host what it prints.
std::string capture(const Spawn &spawn, std::string_view input,
                    Clock::duration timeout);

} // namespace tablica_test
