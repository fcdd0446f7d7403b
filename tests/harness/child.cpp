/*
 * Starts a command with its standard streams on pipes and moves bytes through them with poll, one
 * short round at a time. Bytes to send gather in pending_ and are written only inside a round,
 * which also appends what the command printed to out and err and collects its exit status. So a
 * caller queues input, asks for it to be closed, then pumps, which is the order capture follows.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tablica_test
{

namespace
{

// Takes the error number that the posix_spawn family returns; errno is not consulted.
void
check(int result, const char *what)
{
	if (result != 0)
		throw std::runtime_error(std::string(what) + ": " +
		                         std::strerror(result));
}

void
make_pipe(int fds[2])
{
	// Close-on-exec keeps the child from inheriting the test's ends; holding the write end of its
	// own input, it would never see end of file. The copies dup2 makes on 0, 1 and 2 lose the
	// flag.
	if (pipe2(fds, O_CLOEXEC) != 0)
		throw std::runtime_error(std::string("pipe: ") +
		                         std::strerror(errno));
}

void
close_fd(int &fd)
{
	if (fd >= 0)
		close(fd);
	fd = -1;
}

} // namespace

Child::Child(const Spawn &spawn)
{
	// A child that exits before reading all its input must not kill the
	// test with SIGPIPE.
	signal(SIGPIPE, SIG_IGN);

	int in[2] = {-1, -1};
	int to[2] = {-1, -1};
	int diag[2] = {-1, -1};
	make_pipe(in);
	make_pipe(to);
	make_pipe(diag);

	posix_spawn_file_actions_t actions;
	check(posix_spawn_file_actions_init(&actions), "file actions");
	if (spawn.input == Input::pipe)
		posix_spawn_file_actions_adddup2(&actions, in[0], 0);
	else
		posix_spawn_file_actions_addclose(&actions, 0);
	switch (spawn.output) {
	case Output::pipe:
		posix_spawn_file_actions_adddup2(&actions, to[1], 1);
		break;
	case Output::dev_full:
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full",
		                                 O_WRONLY, 0);
		break;
	case Output::closed:
		posix_spawn_file_actions_addclose(&actions, 1);
		break;
	}
	posix_spawn_file_actions_adddup2(&actions, diag[1], 2);

	// Its own process group, so that the shell it starts for the pause
	// can be killed with it.
	posix_spawnattr_t attr;
	check(posix_spawnattr_init(&attr), "spawn attributes");
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
	// Group 0 makes the child's pid the group's number, which the destructor's kill relies on.
	posix_spawnattr_setpgroup(&attr, 0);

	std::vector<std::string> env_strings;
	for (char **e = environ; *e != nullptr; e++) {
		std::string_view entry(*e);
		bool replaced = false;
		// The "=" is part of the comparison, so LANG replaces "LANG=C" but leaves "LANGUAGE=pl"
		// alone.
		for (const auto &[name, value] : spawn.env)
			if (entry.substr(0, name.size() + 1) == name + "=")
				replaced = true;
		if (!replaced)
			env_strings.emplace_back(entry);
	}
	for (const auto &[name, value] : spawn.env)
		env_strings.push_back(name + '=' += value);

	std::vector<char *> argv;
	std::vector<char *> envp;
	argv.reserve(spawn.argv.size() + 1);
	envp.reserve(env_strings.size() + 1);
	// These arrays point into spawn.argv and env_strings, so neither may change until the spawn
	// returns.
	for (const auto &arg : spawn.argv)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	for (auto &entry : env_strings)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	int result = posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(),
	                          envp.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	// While the test held a write end of the output pipes, reading them would never reach end of
	// file.
	close(in[0]);
	close(to[1]);
	close(diag[1]);
	in_fd_ = in[1];
	out_fd_ = to[0];
	err_fd_ = diag[0];
	if (spawn.input != Input::pipe)
		close_fd(in_fd_);
	check(result, spawn.argv[0].c_str());
	// A write larger than the room in the pipe must return short, not block while the child itself
	// waits for its output to be read.
	fcntl(in_fd_, F_SETFL, O_NONBLOCK);
}

Child::~Child()
{
	if (!exited_ && pid_ > 0) {
		kill(-pid_, SIGKILL);
		reap(true);
	}
	close_fd(in_fd_);
	close_fd(out_fd_);
	close_fd(err_fd_);
}

void
Child::send(std::string_view bytes)
{
	pending_.append(bytes);
}

void
Child::close_input()
{
	close_when_sent_ = true;
	// With nothing queued no later round would write, and pump_once closes the input only after a
	// write.
	if (pending_.empty())
		close_fd(in_fd_);
}

void
Child::reap(bool block)
{
	if (exited_)
		return;
	int status = 0;
	pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
	if (r == pid_) {
		exited_ = true;
		status_ = status;
	}
}

// One round of poll over the pipes; returns false once there is nothing
// left to wait for.
bool
Child::pump_once(Clock::time_point deadline)
{
	pollfd fds[3];
	int n = 0;
	// Polled only with bytes queued: an idle pipe with room is always writable and would end each
	// poll at once.
	if (in_fd_ >= 0 && !pending_.empty())
		fds[n++] = {in_fd_, POLLOUT, 0};
	if (out_fd_ >= 0)
		fds[n++] = {out_fd_, POLLIN, 0};
	if (err_fd_ >= 0)
		fds[n++] = {err_fd_, POLLIN, 0};

	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
	    deadline - Clock::now());
	if (left.count() < 0)
		left = 0ms;
	// Wake up now and then to notice an exit.
	if (left > 20ms)
		left = 20ms;
	if (n == 0) {
		reap(false);
		if (!exited_)
			usleep(1000);
		return !exited_;
	}
	// Taken before the poll, so a quiet round counts as the end only if the exit was known
	// earlier. If round 3 reaps the child and round 4 still reads 10 bytes, pumping goes on; a
	// round 5 that reads nothing stops it.
	const bool had_exited = exited_;
	bool read_any = false;
	if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) <
	    0)
		return errno == EINTR;

	for (int i = 0; i < n; i++) {
		if (fds[i].revents == 0)
			continue;
		if (fds[i].fd == in_fd_) {
			ssize_t w =
			    write(in_fd_, pending_.data(), pending_.size());
			// A short write leaves the rest queued. On an error such as a closed reader the rest
			// is dropped, so that the requested close can still happen.
			if (w > 0)
				pending_.erase(0, static_cast<size_t>(w));
			else if (w < 0 && errno != EAGAIN)
				pending_.clear();
			if (pending_.empty() && close_when_sent_)
				close_fd(in_fd_);
			continue;
		}
		char buffer[65536];
		ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
		bool is_out = fds[i].fd == out_fd_;
		read_any = read_any || r >= 0;
		if (r > 0)
			(is_out ? out : err)
			    .append(buffer, static_cast<size_t>(r));
		else if (r == 0 || errno != EAGAIN)
			close_fd(is_out ? out_fd_ : err_fd_);
	}
	reap(false);
	// Everything the child wrote before it exited is in the pipes by now;
	// a process it left behind (a Wine service, say) may hold them open
	// for much longer, and what it writes is not the child's.
	if (had_exited && !read_any)
		return false;
	return !exited_ || out_fd_ >= 0 || err_fd_ >= 0;
}

bool
Child::pump_until_output(std::string_view text, Clock::duration timeout)
{
	auto deadline = Clock::now() + timeout;
	while (out.find(text) == std::string::npos && Clock::now() < deadline)
		if (!pump_once(deadline))
			break;
	// Searched again because the round that ended the loop may have brought the text.
	return out.find(text) != std::string::npos;
}

bool
Child::pump_until_exit(Clock::duration timeout)
{
	auto deadline = Clock::now() + timeout;
	while (Clock::now() < deadline)
		if (!pump_once(deadline))
			break;
	return exited_;
}

std::string
capture(const Spawn &spawn, std::string_view input, Clock::duration timeout)
{
	Child child(spawn);
	child.send(input);
	child.close_input();
	child.pump_until_exit(timeout);
	return child.out;
}

} // namespace tablica_test
