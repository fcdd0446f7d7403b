// A pseudo-terminal with a session at its far end, as a terminal emulator
// sets one up: the first process leads a new session whose controlling
// terminal is the pty.  What the tests read is what a person would see on
// the screen, and every wait has a deadline.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tablica_test
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool same_settings(const termios &a, const termios &b);
std::size_t count(std::string_view haystack, std::string_view needle);

// Replaces this process, just forked, with `command`: the path of a
// program, then its arguments.  When that fails (no such program, or no
// command at all) it says why on standard error and ends the process
// with status 127, as a shell does.
[[noreturn]] void exec_command(std::vector<std::string> command);

class Pty
{
      public:
	Pty();
	Pty(const Pty &) = delete;
	Pty &operator=(const Pty &) = delete;
	// Kills whatever is left of the session.
	~Pty();

	// Forks the session leader, with the pty as its controlling terminal
	// and its standard streams, and runs `child` in it, which must exec
	// or _exit.
	void start(const std::function<void()> &child);

	void type(std::string_view keys) const;
	// Reads the screen until `text` has appeared `times` times, or the
	// deadline passes.
	bool wait_for(std::string_view text, std::size_t times = 1,
	              Clock::duration timeout = 10s);
	// Keeps reading the screen; returns whether the session leader has
	// exited by the deadline.  Its exit ends the wait at once.
	bool wait_exit(Clock::duration timeout = 10s);
	bool
	still_running_after(Clock::duration duration)
	{
		return !wait_exit(duration);
	}
	// Waits until the session leader has stopped.
	bool wait_stopped(Clock::duration timeout = 10s);
	// Reads whatever reaches the screen in the time given.
	void read_for(Clock::duration duration);

	termios settings() const;
	void set_settings(const termios &settings) const;
	// Bytes typed that nobody has read, a line not yet ended included.
	// It reads them.
	std::size_t unread_input() const;

	// The terminal's mode and the session's processes, for messages.
	std::string describe() const;
	// The session's processes that are still alive (zombies left out),
	// as "pid comm" for messages.
	std::vector<std::string> session_processes() const;
	// Keeps reading the screen until the session has no process left, or
	// the deadline passes; returns those still alive then.
	std::vector<std::string>
	wait_until_session_empty(Clock::duration timeout = 10s);
	// Waits until a process of the session named `comm` is in `state`
	// (as /proc shows it: S asleep, T stopped); -1 if none is by the
	// deadline.
	pid_t wait_for_process(std::string_view comm, char state,
	                       Clock::duration timeout = 10s) const;
	pid_t
	wait_for_sleeping(std::string_view comm,
	                  Clock::duration timeout = 10s) const
	{
		return wait_for_process(comm, 'S', timeout);
	}
	// Waits until a process of the session named `comm` (any, if "")
	// sleeps in read() on this terminal: it will take the next key.  -1
	// if none does by the deadline, or once the session leader has
	// exited.
	pid_t wait_for_reader(std::string_view comm,
	                      Clock::duration timeout = 10s) const;
	// Waits until the terminal takes keys one at a time, without line
	// mode and echo, as the pause sets it; returns whether it does by the
	// deadline.
	bool wait_for_key_mode(Clock::duration timeout = 10s);

	pid_t
	leader() const
	{
		return pid_;
	}
	int
	status() const
	{
		return status_;
	}

	std::string screen;

      private:
	void read_screen(int timeout_ms);

	int master_ = -1;
	int slave_ = -1;
	dev_t terminal_ = 0; // the device at the session's end
	pid_t pid_ = -1;
	int exit_fd_ = -1; // a pidfd, readable once the leader has exited
	bool exited_ = false;
	int status_ = 0;
};

} // namespace tablica_test
