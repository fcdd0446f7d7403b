// Where the program under test runs, as the build sets it: natively, or
// under an emulator (Wine for the Windows build, qemu-user for Linux on
// another processor), and whether that host is Windows.  The emulator is
// a command line of its own, its arguments included, before the program's.
#pragma once

#include <string>
#include <vector>

namespace tablica_test
{

// The build defines TABLICA_EMULATOR as string literals separated by
// commas, nothing for a native run, and TABLICA_HOST_WINDOWS as 0 or 1.
inline const std::vector<std::string> emulator = {TABLICA_EMULATOR};

// Windows ends lines with CR LF, and its pause is the command
// interpreter's own PAUSE.
inline constexpr bool windows_host = TABLICA_HOST_WINDOWS != 0;

// The command line that runs `program` with `args` on the host.
inline std::vector<std::string>
on_host(const std::string &program, const std::vector<std::string> &args = {})
{
	std::vector<std::string> argv = emulator;
	argv.push_back(program);
	argv.insert(argv.end(), args.begin(), args.end());
	return argv;
}

} // namespace tablica_test
