// Stands in for the program where it runs under an emulator: it becomes
// the emulator (qemu-user), with the program and the arguments it was
// given.  The emulator is started through a link named tablica, so that
// the process shows in /proc under the program's own name, which is what
// the terminal tests look for and what a shell's job table shows.
#include "host.h"
#include "terminal.h"

#include <string>
#include <vector>

int
main(int argc, char **argv)
{
	std::vector<std::string> command =
	    tablica_test::on_host(TABLICA_PROGRAM, {argv + 1, argv + argc});
	command.front() = TABLICA_EMULATOR_LINK;
	tablica_test::exec_command(command);
}
