# The pause at the end of a run, for a POSIX terminal, where the command
# interpreter has no PAUSE of its own.  It shows the message and waits for
# one key, taken without Enter and without echo, then puts the terminal back
# exactly as it was and ends the line.  The program hands this text to
# /bin/sh as it stands, so it keeps to what POSIX defines for sh and for
# the utilities it calls (stty, dd, env, printf, sleep), and it has to hold
# whichever shell /bin/sh is.  (One moment is beyond it: system() starts
# its child with vfork, and a Ctrl-Z in the tenth of a millisecond before
# that child has become the shell stops it while the program still waits
# for it, so the job hangs, as it would in any program that calls system.)

# With no terminal there is no key to wait for and nobody to show it to.
[ -t 0 ] || exit 0

# Nothing but the message and the line end is ever written: not an error
# from a closed or full output, nor one from a terminal that has gone.
exec 2>/dev/null

# The terminal is in one of two modes of the pause's own, named by $mode
# (empty while it is as found, or being put back), and this puts it in
# that mode; it is also what puts the mode back after a stop.
#   drain: reads return at once with what there is, so dd reads until
#	nothing is left.  A terminal left like this at a stop would give an
#	interactive shell an empty read, which it takes for the end of its
#	input (dash -i exits), so here Ctrl-Z does not stop the job: the
#	suspend character is undefined, and one typed now is read as a key.
#   key: a read waits for the first byte and returns at once with it and
#	whatever came with it, such as the rest of an arrow key.  A stop
#	leaves the terminal like this for the shell, which reads it too.
# The key mode starts from the saved settings, which give back the
# suspend character; stty takes them among other operands in one call.
set_mode() {
	case $mode in
	drain) stty -icanon -echo min 0 time 0 susp undef ;;
	key) stty "$saved" -icanon -echo min 1 time 0 ;;
	esac
}

# Stops the key reader, if running, puts the terminal back and ends the
# line.  The reader is waited for: until it has died it may still take a
# line typed at the shell.  It is signalled only while `wait` has not
# returned for it; if it ended on its key in the very moment a signal
# came, the shell may have reaped it just before; but Linux hands out
# pids in turn, so its pid goes to another process only once all the
# others have been handed out, not in that instant.  Once here, a stop and
# fg no longer take the terminal out of line mode.  If the terminal is no
# longer this program's (it was killed and its shell took the terminal
# back), stty fails and no line end lands on the screen.
finish() {
	trap '' HUP INT QUIT TERM
	mode=''
	if [ -n "$reader" ]; then
		kill -s KILL "$reader"
		wait "$reader"
	fi
	if stty "$saved"; then
		echo
	fi
	exit 0
}

# The settings to put back.  Until they are known nothing has changed, and
# a signal simply ends the pause: HUP, INT and TERM by their default
# action, as bash can lose a trap that comes during a command substitution;
# QUIT, which bash and zsh ignore unless it is trapped, by this trap.
stopping=''
trap 'stopping=1' QUIT
saved=$(stty -g) || exit 0
[ -n "$stopping" ] && exit 0
mode='' reader='' ready=1 resumed=''

# From here a signal ends the pause cleanly.  While the key reader is
# started it is only noted, and acted on as soon as the reader's pid is
# known: so the reader is not left behind.  These signals end the pause
# when they reach its shell, as Ctrl-C and Ctrl-\ do; sent to the program
# alone they end the program, and the pause cannot tell.
trap 'stopping=1; [ -n "$ready" ] && finish' HUP INT QUIT TERM
[ -n "$stopping" ] && finish

# Stopped with Ctrl-Z, the job's terminal settings may be lost: bash, zsh
# with its line editor and ksh93 put back their own and keep them after
# fg.  (dash -i, and zsh without its line editor, leave the terminal as the
# job had it, so at their prompt `fg` is typed blind.)  A line typed within
# a millisecond or so of that prompt can still be taken by the key reader:
# Linux hands pending input to a reader still inside read() before it acts
# on the stop, and nothing here can close that window.
trap '[ -n "$mode" ] && set_mode
	resumed=1' CONT

# Keys typed before the message are thrown away.  dd takes the first empty
# read for the end of its input.  (Not a pipeline: ksh93 can exit on a
# signal during one without running the trap.)
mode=drain
set_mode
dd bs=4096 >/dev/null

# The message comes from the printf utility, not the builtin: zsh's
# builtin, interrupted by a signal as it writes, can write it twice.
env printf 'Aby kontynuowac, nacisnij dowolny klawisz . . . '

# The key.  The reader runs in the background because only `wait` gives
# way to a trapped signal at once.  An asynchronous command reads /dev/null
# unless told otherwise, hence the copy of the terminal on descriptor 3;
# the redirection is inside the subshell, and dd replaces the subshell, so
# that $! is dd itself in every shell.  A key whose bytes come apart, as
# over a slow line, ends the pause with its first part, and the rest is
# left to whatever reads the terminal next.
mode=key
set_mode
exec 3<&0
ready=''
(exec dd bs=4096 count=1 <&3 >/dev/null) &
reader=$! ready=1
[ -n "$stopping" ] && finish

# `wait` also returns when the job is continued after a stop; the reader is
# still running then.  A signal that comes just as `wait` begins is noticed
# by mksh and posh only when a child next ends, hence the ticker: a second
# later it ends, and with it any such wait.  It is never signalled: by the
# time the pause ends, it may have ended and been reaped, and its pid be
# another process's.  It holds no descriptor of the terminal, and ends by
# itself within the second.
while :; do
	resumed=
	(exec sleep 1 >/dev/null 3<&-) &
	wait "$reader"
	[ -n "$resumed" ] || break
done
reader=

# What came with the key, the rest of a paste say, goes with it, so that
# no pasted line reaches the shell.  A key typed after the pause has ended
# is left for whatever reads the terminal next.
mode=drain
set_mode
dd bs=4096 >/dev/null
finish
