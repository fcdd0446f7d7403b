# The pause at the end of a run, for a POSIX terminal, where the command
# interpreter has no PAUSE of its own.  It shows the message and waits for
# one key, taken without Enter and without echo, then puts the terminal back
# exactly as it was and ends the line.  The program hands this text to
# /bin/sh as it stands, so it keeps to what POSIX defines for sh and for
# the utilities it calls (stty, dd, env, printf, sleep), and it has to hold
# whichever shell /bin/sh is.

# With no terminal there is no key to wait for and nobody to show it to.
[ -t 0 ] || exit 0

# Nothing but the message and the line end is ever written: not an error
# from a closed or full output, nor one from a terminal that has gone.
exec 2>/dev/null

# Takes the terminal out of line mode, with the given MIN and TIME, and
# remembers them so that they can be put back after a stop.
raw() {
	vmin=$1 vtime=$2
	stty -icanon -echo min "$vmin" time "$vtime"
}

# Stops the key reader and the ticker, if running, puts the terminal back
# and ends the line.  The reader is waited for: until it has died it may
# still take a line typed at the shell.  Once here, a stop and fg no longer
# take the terminal out of line mode.  If the terminal is no longer this
# program's (it was killed and its shell took the terminal back), stty
# fails and no line end lands on the screen.
finish() {
	trap '' HUP INT QUIT TERM
	vmin=''
	for child in $reader $ticker; do
		kill -s KILL "$child"
		wait "$child"
	done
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
vmin='' vtime='' reader='' ticker='' ready=1 resumed=''

# From here a signal ends the pause cleanly.  While a child of the pause
# is started it is only noted, and acted on as soon as the child's pid is
# known: so no child is left behind.
trap 'stopping=1; [ -n "$ready" ] && finish' HUP INT QUIT TERM
[ -n "$stopping" ] && finish

# Stopped with Ctrl-Z, the job's terminal settings are lost: interactive
# shells put back their own and keep them after fg.
trap '[ -n "$vmin" ] && stty -icanon -echo min "$vmin" time "$vtime"
	resumed=1' CONT

# Keys typed before the message are thrown away.  With MIN and TIME 0 a
# read does not wait, and dd takes the first empty read for the end of its
# input, so it reads until nothing is left.  (Not a pipeline: ksh93 can
# exit on a signal during one without running the trap.)
raw 0 0
dd bs=4096 >/dev/null

# The message comes from the printf utility, not the builtin: zsh's
# builtin, interrupted by a signal as it writes, can write it twice.
env printf 'Aby kontynuowac, nacisnij dowolny klawisz . . . '

# The key: a read waits for the first byte, then takes what follows within
# a tenth of a second of the byte before, which is all of an arrow or a
# function key.  It runs in the background because only `wait` gives way
# to a trapped signal at once.  An asynchronous command reads /dev/null
# unless told otherwise, hence the copy of the terminal on descriptor 3;
# the redirection is inside the subshell, and dd replaces the subshell, so
# that $! is dd itself in every shell.
raw 255 1
exec 3<&0
ready=''
(exec dd bs=255 count=1 <&3 >/dev/null) &
reader=$! ready=1
[ -n "$stopping" ] && finish

# `wait` also returns when the job is continued after a stop; the reader is
# still running then.  A signal that comes just as `wait` begins is noticed
# by mksh and posh only when a child next ends, hence the ticker: a second
# later it ends, and with it any such wait.
while :; do
	resumed=
	[ -n "$ticker" ] && kill -s KILL "$ticker"
	ready=''
	(exec sleep 1) &
	ticker=$! ready=1
	[ -n "$stopping" ] && finish
	wait "$reader"
	[ -n "$resumed" ] || break
done
reader=
finish
