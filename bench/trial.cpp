/*
 * Runs commands as child processes and measures them. Plain and traced runs share one
 * fork-and-exec path that sets up the child's input and output; the parent then either takes time
 * and memory from wait4, or steps the child through ptrace stops to read its memory at exit.
 * Terminal runs go through a Pty instead, and start the clock only once the pause is waiting. A
 * run that fails its checks in the timed paths ends the whole benchmark.
 */
#include "trial.h"

#include "proc.h"
#include "terminal.h"
#include "texts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tablica_bench
{

namespace
{

// Starts `command` with `input` on standard input and standard output on
// /dev/null; a traced one stops at its exec for the tracer.
pid_t
start(const Command &command, const Input &input, bool traced)
{
	pid_t pid = fork();
	if (pid < 0)
		fail("fork");
	if (pid > 0)
		return pid;
	int in = open(input.path.c_str(), O_RDONLY);
	int out = open("/dev/null", O_WRONLY);
	// The offset belongs to the open file, which dup2 shares, so the program's first read starts
	// at `input.from`. _exit leaves unflushed stdio output copied from the parent unwritten.
	if (in < 0 || out < 0 || lseek(in, input.from, SEEK_SET) < 0 ||
	    dup2(in, 0) < 0 || dup2(out, 1) < 0)
		_exit(126);
	close(in);
	close(out);
	// Tracing survives the exec, which then stops the child with SIGTRAP; own_peak_kib waits for
	// that stop first.
	if (traced)
		ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
	tablica_test::exec_command(command);
}

// ptrace takes options and signals in its pointer argument.
void *
as_data(long value)
{
	// NOLINTNEXTLINE(performance-no-int-to-ptr)
	return reinterpret_cast<void *>(value);
}

// Ends the benchmark on a run that did not do its part.
[[noreturn]] void
give_up(const tablica_test::Pty &pty, const std::string &what)
{
	std::fprintf(stderr, "pause key-to-exit: %s; the screen so far:\n%s\n",
	             what.c_str(), pty.screen.c_str());
	// A negative pid signals the whole process group, so a shell started in it goes too.
	kill(-pty.leader(), SIGKILL);
	std::exit(1);
}

// What did not happen by the deadline.
std::string
not_in_time(const char *what)
{
	return what + std::string(" within ") +
	       std::to_string(pause_deadline.count()) + " s";
}

} // namespace

[[noreturn]] void
fail(const std::string &what)
{
	std::perror(what.c_str());
	std::exit(1);
}

Run
timed_run(const Command &command, const Input &input)
{
	// Taken before the fork, so process creation and exec count in the time.
	auto started = Clock::now();
	pid_t pid = start(command, input, false);
	int status = 0;
	rusage usage{};
	if (wait4(pid, &status, 0, &usage) != pid)
		fail("wait4");
	std::chrono::duration<double> elapsed = Clock::now() - started;
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "%s failed on %s\n",
		             command.back().c_str(), input.path.c_str());
		std::exit(1);
	}
	return {elapsed.count(), usage.ru_maxrss};
}

long
own_peak_kib(const Command &command, const Input &input)
{
	pid_t pid = start(command, input, true);
	long peak = -1;
	int status = 0;
	waitpid(pid, &status, 0); // stopped at exec
	// Set while the child is still held at its exec, so its exit cannot slip by unreported.
	ptrace(PTRACE_SETOPTIONS, pid, nullptr, as_data(PTRACE_O_TRACEEXIT));
	ptrace(PTRACE_CONT, pid, nullptr, nullptr);
	while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
		long signal = 0;
		// An event stop carries the event number above SIGTRAP in the status. At this one the
		// child has not yet released its memory.
		if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
			peak = tablica_test::peak_resident_kib(pid);
		else
			signal = WSTOPSIG(status);
		// A signal caught by the tracer must be handed back here, or the child would never receive
		// it; 0 resumes it with none.
		ptrace(PTRACE_CONT, pid, nullptr, as_data(signal));
	}
	return peak;
}

Input
write_input(const std::string &path, std::size_t filler_bytes, char filler,
            const std::string &tail)
{
	std::ofstream out(path, std::ios::binary);
	std::string block(1 << 20, filler);
	for (std::size_t left = filler_bytes; left > 0;) {
		std::size_t n = std::min(left, block.size());
		out.write(block.data(), static_cast<std::streamsize>(n));
		left -= n;
	}
	out << tail;
	if (!out)
		fail(path);
	return {path};
}

std::vector<double>
best_of(int n, const std::vector<Trial> &trials)
{
	// A starting value in seconds far above a real run, so the first round replaces it.
	std::vector<double> best(trials.size(), 1e9);
	for (int round = 0; round < n; round++)
		for (std::size_t j = 0; j < trials.size(); j++)
			best[j] =
			    std::min(best[j], timed_run(*trials[j].command,
			                                *trials[j].input)
			                          .seconds);
	return best;
}

double
key_to_exit(const Command &command, std::string_view typed)
{
	tablica_test::Pty pty;
	pty.start([&command] { tablica_test::exec_command(command); });
	pty.type(typed);
	if (!pty.wait_for(tablica_test::pause_prompt, 1, pause_deadline))
		give_up(pty, not_in_time("the message did not show"));
	// Waiting for a sleeping reader keeps the pause's own start-up out of the measured time.
	if (pty.wait_for_reader("", pause_deadline) < 0)
		give_up(
		    pty,
		    pty.wait_exit(std::chrono::seconds(0))
		        ? "the run ended before the key"
		        : not_in_time("no process slept reading the terminal"));
	const auto typed_at = Clock::now();
	pty.type("k");
	if (!pty.wait_exit(pause_deadline))
		give_up(pty, not_in_time("the key did not end the run"));
	const std::chrono::duration<double> took = Clock::now() - typed_at;
	if (!WIFEXITED(pty.status()) || WEXITSTATUS(pty.status()) != 0)
		give_up(pty, "the run did not end with status 0");
	return took.count();
}

} // namespace tablica_bench
