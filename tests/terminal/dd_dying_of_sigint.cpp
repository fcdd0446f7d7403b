// dd as BSD's and macOS's dd are: it catches SIGINT, as POSIX asks of dd,
// and so dies of a Ctrl-C even where the shell that started it ignores
// SIGINT and SIGQUIT.  It puts both back to their default action and runs
// the machine's dd, which then catches SIGINT and dies of it.  A row of the
// pause's tests finds it first on PATH as `dd`.

#include <signal.h>
#include <unistd.h>

int
main(int /*argc*/, char **argv)
{
	signal(SIGINT, SIG_DFL);
	signal(SIGQUIT, SIG_DFL);
	execv(TABLICA_REAL_DD, argv);
	return 127;
}
