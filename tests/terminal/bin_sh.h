// The shells that the pause's cases put at /bin/sh, one row each, and how
// a row's shell gets there: in a mount namespace of the program's own, so
// that the program's system() request really runs it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tablica_test
{

// A shell to stand at /bin/sh; `busybox_tools` puts BusyBox's stty and dd
// first on PATH in place of GNU's, `toybox_tools` toybox's stty, dd, env,
// printf and sleep, as on Android (tests/terminal/toybox_tools.sh builds them).
// `late_keyboard_signals` marks a shell that may miss Ctrl-C or Ctrl-\ before
// the message shows (bash: see doc/pause.md), so the storm sends those only
// once it has.
struct BinSh {
	const char *name;
	const char *path;
	const char *package;
	bool busybox_tools;
	bool late_keyboard_signals;
	bool toybox_tools;
};

inline const BinSh bin_shells[] = {
    {"dash", "/usr/bin/dash", "dash", false, false, false},
    {"bash", "/usr/bin/bash", "bash", false, true, false},
    {"busybox_ash", "/usr/bin/busybox", "busybox", false, false, false},
    {"mksh", "/usr/bin/mksh", "mksh", false, false, false},
    {"ksh93", "/usr/bin/ksh93", "ksh", false, false, false},
    {"posh", "/usr/bin/posh", "posh", false, false, false},
    {"yash", "/usr/bin/yash", "yash", false, false, false},
    {"zsh", "/usr/bin/zsh", "zsh", false, false, false},
    {"dash_with_busybox_tools", "/usr/bin/dash", "dash", true, false, false},
    {"mksh_with_toybox_tools", "/usr/bin/mksh", "mksh", false, false, true},
};

// How a row reads in test names and messages.
void PrintTo(const BinSh &shell, std::ostream *out);
std::string bin_sh_name(const testing::TestParamInfo<BinSh> &row);

// In a new mount namespace, binds `shell` over /bin/sh (over what it links
// to, that is).  Tried first as root, then in a user namespace of our own.
bool put_at_bin_sh(const char *shell);

// What a row needs that this machine lacks, or "".
std::string missing_for(const BinSh &shell);

// A directory of links to busybox for the utilities the pause calls.
std::string busybox_tools();

// The PATH a row's pause runs with: its tools first, or "" for the
// machine's own.
std::string tools_path(const BinSh &shell);

} // namespace tablica_test
