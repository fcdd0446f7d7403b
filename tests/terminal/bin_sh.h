// The shells that the pause's cases put at /bin/sh, one row each, what each
// may miss and when, and how a row's shell gets there: in a mount namespace
// of the program's own, so that the program's system() request really
// runs it.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tablica_test
{

// Whose stty and dd the pause runs: the machine's own (GNU's), BusyBox's,
// toybox's stty, dd, env, printf and sleep, as on Android
// (tests/terminal/toybox_tools.sh builds them), or the machine's own with a
// dd that dies of SIGINT, as BSD's and macOS's do
// (tests/terminal/dd_dying_of_sigint.cpp).
enum class Tools { own, busybox, toybox, dd_dying_of_sigint };

// Instants of the pause, in the order they come, before which a shell may
// leave a signal unnoticed.
enum class Instant {
	// Before the first trap is set: the shell's own start-up.
	first_trap,
	// Before the first utility starts: until the first trap line, and
	// what the shell does to set up its traps, is done.
	first_utility,
	// Before the message shows.
	message,
};
const char *name_of(Instant instant);

// Signals that a shell may leave unnoticed when sent before `until`: the
// message then shows and the pause waits for a key (doc/pause.md names
// these windows).
struct Allowance {
	std::vector<int> signals;
	Instant until;
};

// A shell to stand at /bin/sh, with the tools it runs and what it may miss.
struct BinSh {
	const char *name;
	const char *path;
	const char *package;
	Tools tools;
	std::vector<Allowance> may_miss;
};

inline const BinSh bin_shells[] = {
    {"dash", "/usr/bin/dash", "dash", Tools::own, {}},
    {"bash",
     "/usr/bin/bash",
     "bash",
     Tools::own,
     {{{SIGINT, SIGQUIT}, Instant::first_utility}}},
    {"busybox_ash",
     "/usr/bin/busybox",
     "busybox",
     Tools::own,
     {{{SIGQUIT}, Instant::first_utility}}},
    {"mksh",
     "/usr/bin/mksh",
     "mksh",
     Tools::own,
     {{{SIGTERM, SIGINT, SIGQUIT, SIGHUP}, Instant::first_trap}}},
    {"ksh93", "/usr/bin/ksh93", "ksh", Tools::own, {}},
    {"posh",
     "/usr/bin/posh",
     "posh",
     Tools::own,
     {{{SIGTERM, SIGINT, SIGQUIT, SIGHUP}, Instant::first_trap}}},
    {"yash", "/usr/bin/yash", "yash", Tools::own, {}},
    {"zsh",
     "/usr/bin/zsh",
     "zsh",
     Tools::own,
     {{{SIGHUP, SIGQUIT}, Instant::first_trap}}},
    {"dash_with_busybox_tools", "/usr/bin/dash", "dash", Tools::busybox, {}},
    {"dash_with_a_dd_that_dies_of_sigint",
     "/usr/bin/dash",
     "dash",
     Tools::dd_dying_of_sigint,
     {}},
    {"mksh_with_toybox_tools",
     "/usr/bin/mksh",
     "mksh",
     Tools::toybox,
     {{{SIGTERM, SIGINT, SIGQUIT, SIGHUP}, Instant::first_trap}}},
};

// Whether the row's stty throws away typed input as it sets the terminal
// (toybox's sets it with TCSAFLUSH).  There the rest of a paste's first
// piece goes with the key, and a piece that comes only after the pause has
// looked behind the key reaches the shell (doc/pause.md, "The limits").
inline bool
stty_flushes_input(const BinSh &shell)
{
	return shell.tools == Tools::toybox;
}

// The instant until which `shell` may leave `sig` unnoticed, if it may.
std::optional<Instant> may_miss_until(const BinSh &shell, int sig);

// How a row reads in test names and messages.
void PrintTo(const BinSh &shell, std::ostream *out);
std::string bin_sh_name(const testing::TestParamInfo<BinSh> &row);

// In a new mount namespace, binds `shell` over /bin/sh (over what it links
// to, that is).  Tried first as root, then in a user namespace of our own.
bool put_at_bin_sh(const char *shell);

// What a row needs that this machine lacks, or "".
std::string missing_for(const BinSh &shell);

// The directory whose tools a row's pause finds first on PATH, or "" for
// the machine's own.
std::string tools_directory(const BinSh &shell);

// The PATH a row's pause runs with: its tools first, or "" for the
// machine's own.
std::string tools_path(const BinSh &shell);

} // namespace tablica_test
