/*
 * Runs a child as leader of a new session on a pty and lets the test act as the person at it. The
 * parent types into and reads from master_, and keeps slave_ open to inspect the terminal's
 * settings and unread input. Output collects in screen, which is never cleared here, through
 * read_screen(); several waits call it as they loop, so that output is drained while they wait.
 * start() must come before the waits on processes, which find the session by the leader's pid.
 */
#include "terminal.h"

#include "proc.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tablica_test
{

namespace
{

// Never negative, since poll() would take that as no time limit; under a millisecond left gives 0.
int
milliseconds_until(Clock::time_point deadline)
{
	const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
	    deadline - Clock::now());
	return static_cast<int>(std::max<long long>(left.count(), 0));
}

} // namespace

bool
same_settings(const termios &a, const termios &b)
{
	// Compared by field, as padding in the structure could differ between equal settings.
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
	       a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
	       std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
	       cfgetispeed(&a) == cfgetispeed(&b) &&
	       cfgetospeed(&a) == cfgetospeed(&b);
}

void
exec_command(std::vector<std::string> command)
{
	if (command.empty()) {
		std::fputs("exec_command: no command\n", stderr);
		_exit(127);
	}
	// The pointers borrow from the strings in command, which must stay unchanged until execv().
	std::vector<char *> argv;
	argv.reserve(command.size() + 1);
	for (auto &arg : command)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	execv(argv[0], argv.data());
	std::perror(argv[0]);
	// _exit() leaves alone the stdio buffers and exit handlers inherited from the test process.
	_exit(127);
}

std::size_t
count(std::string_view haystack, std::string_view needle)
{
	std::size_t n = 0;
	// Matches do not overlap: "aa" is counted once in "aaa". The needle must not be empty, or the
	// search would not advance.
	for (auto at = haystack.find(needle); at != std::string_view::npos;
	     at = haystack.find(needle, at + needle.size()))
		n++;
	return n;
}

Pty::Pty()
{
	winsize size{};
	size.ws_row = 30;
	size.ws_col = 100;
	struct stat device = {};
	if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0 ||
	    fstat(slave_, &device) != 0)
		throw std::runtime_error("openpty failed");
	terminal_ = device.st_rdev;
	// The program run by exec gets neither descriptor; the copies dup2() makes as 0, 1 and 2 do
	// not inherit the flag.
	fcntl(master_, F_SETFD, FD_CLOEXEC);
	fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty()
{
	if (pid_ > 0) {
		// An interactive shell puts jobs in process groups of their own, so each process is found
		// by its session, whose id is the leader's pid.
		for (const auto &process : processes())
			if (process.session == pid_)
				kill(process.pid, SIGKILL);
		kill(pid_, SIGKILL);
		// A leader already reaped by a wait must not be waited for again.
		if (!exited_)
			waitpid(pid_, &status_, 0);
	}
	if (exit_fd_ >= 0)
		close(exit_fd_);
	close(master_);
	close(slave_);
}

void
Pty::start(const std::function<void()> &child)
{
	pid_ = fork();
	if (pid_ < 0)
		throw std::runtime_error("fork failed");
	if (pid_ > 0) {
		// The system call itself: not every libc declares pidfd_open
		// for C++ (some lack the extern "C" around <sys/pidfd.h>).
		exit_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
		return;
	}
	// setsid() comes first: only a session leader without a controlling terminal can take one with
	// TIOCSCTTY.
	setsid();
	ioctl(slave_, TIOCSCTTY, 0);
	dup2(slave_, 0);
	dup2(slave_, 1);
	dup2(slave_, 2);
	// What the test process ignores or blocks must not reach the child,
	// a test run in the background of a script included, where SIGINT
	// and SIGQUIT are ignored: a terminal starts its session clean.
	for (int sig = 1; sig < NSIG; sig++)
		signal(sig, SIG_DFL);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	child();
	_exit(127);
}

void
Pty::type(std::string_view keys) const
{
	// The terminal handles these bytes as keys, so "\x03" can become SIGINT. A partial write
	// throws as well.
	if (write(master_, keys.data(), keys.size()) !=
	    static_cast<ssize_t>(keys.size()))
		throw std::runtime_error("typing at the terminal failed");
}

bool
Pty::wait_for(std::string_view text, std::size_t times, Clock::duration timeout)
{
	auto deadline = Clock::now() + timeout;
	// Counts over the whole screen so far, so text shown earlier counts too: to await a new prompt
	// after two, ask for three. A text split between two reads is still found.
	while (count(screen, text) < times) {
		auto left =
		    std::chrono::duration_cast<std::chrono::milliseconds>(
		        deadline - Clock::now());
		if (left.count() <= 0)
			return false;
		read_screen(static_cast<int>(left.count()));
	}
	return true;
}

bool
Pty::wait_exit(Clock::duration timeout)
{
	auto deadline = Clock::now() + timeout;
	while (!exited_) {
		if (waitpid(pid_, &status_, WNOHANG) == pid_) {
			exited_ = true;
			break;
		}
		const int left = milliseconds_until(deadline);
		if (left <= 0)
			break;
		// The pidfd wakes the poll at the exit; where the kernel has
		// none, the exit is looked for every 5 ms.
		pollfd fds[2] = {{master_, POLLIN, 0}, {exit_fd_, POLLIN, 0}};
		// poll() ignores a negative descriptor, so without a pidfd only the screen can wake it
		// early.
		if (poll(fds, 2, exit_fd_ >= 0 ? left : std::min(left, 5)) >
		        0 &&
		    (fds[0].revents & POLLIN) != 0)
			read_screen(0);
	}
	// Output written just before the exit may still be waiting in the pty.
	read_screen(0);
	return exited_;
}

bool
Pty::wait_stopped(Clock::duration timeout)
{
	auto deadline = Clock::now() + timeout;
	while (Clock::now() < deadline) {
		read_screen(5);
		// Kept apart from status_, which takes only the status of an exit. waitpid() reports each
		// stop once, so a second call needs a new stop.
		int status = 0;
		if (waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_) {
			if (WIFSTOPPED(status))
				return true;
			exited_ = true;
			status_ = status;
			return false;
		}
	}
	return false;
}

void
Pty::read_for(Clock::duration duration)
{
	auto deadline = Clock::now() + duration;
	// read_screen() returns after one read, so it is called again until the time is up.
	for (auto now = Clock::now(); now < deadline; now = Clock::now())
		read_screen(static_cast<int>(
		    std::chrono::duration_cast<std::chrono::milliseconds>(
		        deadline - now)
		        .count()));
}

termios
Pty::settings() const
{
	termios now{};
	if (tcgetattr(slave_, &now) != 0)
		throw std::runtime_error("tcgetattr failed");
	return now;
}

void
Pty::set_settings(const termios &settings) const
{
	tcsetattr(slave_, TCSANOW, &settings);
}

std::size_t
Pty::unread_input() const
{
	termios saved = settings();
	// In line mode read() would hold back a line without its Enter. With ICANON off and VMIN and
	// VTIME 0, "ab" alone counts as 2, and an empty queue returns 0, which ends the loop.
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

std::string
Pty::describe() const
{
	std::ostringstream out;
	termios now = settings();
	out << "lflag " << std::oct << now.c_lflag << std::dec << " MIN "
	    << int{now.c_cc[VMIN]} << " TIME " << int{now.c_cc[VTIME]}
	    << "; processes:";
	for (const auto &process : processes())
		if (process.session == pid_) {
			// Names the kernel function the process sleeps in, where the kernel shows it; where
			// stays empty if the file cannot be read.
			std::ifstream wchan(
			    "/proc/" + std::to_string(process.pid) + "/wchan");
			std::string where;
			std::getline(wchan, where);
			out << ' ' << process.pid << '(' << process.comm << ' '
			    << process.state << ' ' << process.parent << ' '
			    << where << ')';
		}
	return out.str();
}

std::vector<std::string>
Pty::session_processes() const
{
	std::vector<std::string> alive;
	// The leader is listed too while it lives.
	for (const auto &process : processes())
		if (process.session == pid_ && process.state != 'Z')
			alive.push_back(std::to_string(process.pid) + " " +
			                process.comm);
	return alive;
}

std::vector<std::string>
Pty::wait_until_session_empty(Clock::duration timeout)
{
	auto deadline = Clock::now() + timeout;
	// The list is taken before the clock is checked, so even a zero timeout looks once.
	for (auto alive = session_processes();; alive = session_processes()) {
		if (alive.empty() || Clock::now() >= deadline)
			return alive;
		read_screen(2);
	}
}

pid_t
Pty::wait_for_process(std::string_view comm, char state,
                      Clock::duration timeout) const
{
	auto deadline = Clock::now() + timeout;
	// Does not read the screen, so output from this time waits in the pty for a later read.
	while (Clock::now() < deadline) {
		for (const auto &process : processes())
			if (process.session == pid_ && process.comm == comm &&
			    process.state == state)
				return process.pid;
		std::this_thread::sleep_for(2ms);
	}
	return -1;
}

pid_t
Pty::wait_for_reader(std::string_view comm, Clock::duration timeout) const
{
	auto deadline = Clock::now() + timeout;
	for (;;) {
		// A zero timeout only asks whether the leader has exited; without a pidfd, exited_ alone
		// can tell.
		pollfd ended{exit_fd_, POLLIN, 0};
		if (exited_ || (exit_fd_ >= 0 && poll(&ended, 1, 0) == 1))
			return -1;
		for (const auto &process : processes())
			if (process.session == pid_ && process.state == 'S' &&
			    (comm.empty() || process.comm == comm) &&
			    reads_terminal(process.pid, terminal_))
				return process.pid;
		if (Clock::now() >= deadline)
			return -1;
		std::this_thread::sleep_for(1ms);
	}
}

bool
Pty::wait_for_key_mode(Clock::duration timeout)
{
	auto deadline = Clock::now() + timeout;
	const auto line_mode = static_cast<tcflag_t>(ICANON | ECHO);
	// Both flags must be off: with ICANON cleared but ECHO still set, the wait goes on.
	while ((settings().c_lflag & line_mode) != 0) {
		if (Clock::now() >= deadline)
			return false;
		read_screen(2);
	}
	return true;
}

void
Pty::read_screen(int timeout_ms)
{
	pollfd fd{master_, POLLIN, 0};
	// Takes at most one read of 4096 bytes; a timeout or an error leaves screen as it was.
	if (poll(&fd, 1, timeout_ms) <= 0)
		return;
	char buffer[4096];
	ssize_t n = read(master_, buffer, sizeof buffer);
	if (n > 0)
		screen.append(buffer, static_cast<std::size_t>(n));
}

} // namespace tablica_test
