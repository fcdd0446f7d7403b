# The pause at the end of a run, for a POSIX terminal, where the command
# interpreter has no PAUSE of its own.  It shows the message and waits for
# one key, taken without Enter and without echo, then puts the terminal back
# exactly as it was and ends the line.  The program hands this text to
# /bin/sh as it stands, so it keeps to what POSIX defines for sh and for
# the utilities it calls (stty, dd, env, printf, sleep, and kill, which most
# shells have built in), and it has to hold whichever shell /bin/sh is.
# doc/pause.md has the design; its sections are named below in quotes.
#
# The one rule.  While the shell is inside a critical section ($depth > 0)
# a trap only notes its signal, and leaving the outermost section acts on
# what was noted: a continue puts the pause's mode back, any other signal
# runs finish.  A section is the start-up, until every trap is set; the
# start of each utility, until its pid is known; and the putting back of
# the mode after a continue.  finish enters once and never leaves.  Outside
# a section the shell only ever waits, and a trap acts at once.
#
# Every variable, set here before the first trap; the environment (which
# the program hands to /bin/sh) changes none of them.
#   depth      sections entered and not left: +1 in enter, -1 in leave;
#              finish sets it to 1 for good
#   ending     the pause is to end: set by a trap, or as finish begins;
#              never cleared
#   woken      a trap ran: set by every trap, cleared before each wait
#   continued  a continue came inside a section: set by the CONT trap,
#              cleared by resume
#   was        $ending as the last section was entered: set by enter, read
#              by forward in the child
#   mode       the pause's mode of the terminal, '' while as found: set
#              before set_mode, cleared by finish
#   job        the utility started and not yet waited for: set where it is
#              started, cleared once waited for
#   held       $job, kept by resume while it sets the mode
#   reader     the key reader: set where it is started, cleared once the
#              key has come
#   keyed      the key has come and what came with it is not all taken:
#              set once the reader has ended, or been stopped by finish;
#              cleared once all is taken
#   status     the status of the utility last waited for, '' if not known:
#              set by until_ended
#   got        what `wait` gave, in until_ended
#   saved      the settings to put back, from `stty -g`
#   restored   the settings were (or may have been) put back, in finish
#   failed     a stty putting them back failed, in finish
IFS=' 	
'
depth=1 ending='' woken='' continued='' was='' mode='' job='' held=''
reader='' keyed='' status='' got='' saved='' restored='' failed=''

# QUIT first: zsh and BusyBox ash ignore it until it is trapped ("The first
# line").  HUP and TERM keep their default action until the settings are
# known ("Before the settings are known").
trap 'ending=1 woken=1; [ "$depth" -eq 0 ] && finish' QUIT INT

# With no terminal there is no key to wait for and nobody to show it to.
[ -t 0 ] || exit 0

# Nothing but the message and the line end is ever written: not an error
# from a closed or full output, nor one from a terminal that has gone.
exec 2>/dev/null

# bash: the `wait`s around the command substitution ("bash's SIGINT").
wait
saved=$(stty -g) || exit 0
wait "$$"
[ -n "$ending" ] && exit 0

# A copy of the terminal for the utilities, which all run in the background
# ("Every utility in the background").
exec 3<&0

enter() {
	depth=$((depth + 1)) was=$ending
}

leave() {
	depth=$((depth - 1))
	[ "$depth" -eq 0 ] || return 0
	[ -z "$continued" ] || resume
	[ -z "$ending" ] || finish
}

# The first thing a child does.  zsh runs the trap for a signal that came
# as it forked in the child ("zsh's trap in the child"): the child passes
# it on and ends, unless the pause was already ending.
forward() {
	[ -z "$ending" ] || [ -n "$was" ] && return 0
	kill -s TERM "$$"
	exit 0
}

# Waits until the child $1 has ended, its status in $status.  A trap that
# ran makes what `wait` gave meaningless ("A status after a trap").
until_ended() {
	woken=1
	while [ -n "$woken" ]; do
		woken='' status=''
		wait "$1"
		got=$?
		[ -n "$woken" ] || [ "$got" -eq 127 ] || status=$got
	done
}

# Runs a utility on the terminal and waits for it.
run() {
	enter
	(forward && exec "$@" <&3) &
	job=$!
	leave
	until_ended "$job"
	job=''
}

# Takes one byte of what is there to read, if there is one; $status is then
# not 0: dd fails to write it to /dev/null opened for reading ("The probe").
probe() {
	enter
	(forward && exec dd bs=1 count=1 <&3 1</dev/null) &
	job=$!
	leave
	until_ended "$job"
	job=''
}

# The pause's modes of the terminal ("The three modes"), set from $mode.
set_mode() {
	case $mode in
	drain) run stty -icanon -echo min 0 time 0 susp undef ;;
	key) run stty "$saved" -icanon -echo min 1 time 0 ;;
	paste) run stty -icanon -echo min 0 time 6 susp undef ;;
	esac
}

# After a stop the shell that took the terminal may have changed it, so the
# mode is put back ("Job control").
resume() {
	continued=''
	[ -n "$mode" ] || return 0
	enter
	held=$job
	set_mode
	job=$held
	leave
}

# The one way out.  Stops the key reader and waits for every utility still
# running, takes what came with the key, puts the settings back, ends the
# line and ends the shell ("finish").
finish() {
	depth=1 ending=1 mode=''
	if [ -n "$reader" ]; then
		kill -s KILL "$reader"
		until_ended "$reader"
		keyed=1
	fi
	[ -z "$job" ] || until_ended "$job"
	if [ -n "$keyed" ]; then
		run stty -icanon -echo min 0 time 0 susp undef
		# Again if a signal killed it: BSD's dd dies of SIGINT.
		status=''
		while [ "${status:-129}" -gt 128 ]; do
			run dd bs=4096 of=/dev/null
		done
	fi
	# Not one failed start trusted ("Putting the settings back").
	while :; do
		run stty "$saved"
		case $status in
		0) restored=1 && break ;;
		'' | 129 | 1[3-9]? | 2??) restored=1 ;;
		*) [ -z "$failed" ] || break ;;
		esac
		failed=1
	done
	# The line end, again while its write is known to have failed at a
	# terminal.  zsh (which sets ZSH_VERSION itself) ends the shell when a
	# write of its echo is interrupted, so there a child writes it ("zsh's
	# echo").
	while [ -n "$restored" ]; do
		if [ -n "${ZSH_VERSION-}" ]; then
			(echo) &
			job=$!
			until_ended "$job"
		elif echo; then
			status=0
		else
			status=1
		fi
		[ "${status:-0}" = 0 ] || ! [ -t 1 ] && break
	done
	# zsh can leave an exit in a trap for a wait that never returns
	# ("Ending the shell").
	[ "$1" = key ] && exit 0
	exec true
}

# From here a signal ends the pause cleanly; sent to the program alone,
# HUP and TERM end the program ("The limits").
trap 'ending=1 woken=1; [ "$depth" -eq 0 ] && finish' HUP TERM
trap 'if [ "$depth" -eq 0 ]; then resume; else continued=1; fi
	woken=1' CONT
leave

# Keys typed before the message are thrown away: dd takes the first empty
# read for the end of its input.  The key mode is set before the message
# shows, as toybox's stty throws away what has been typed ("toybox").
mode=drain
set_mode
run dd bs=4096 of=/dev/null
mode=key
set_mode

# The printf utility, not the builtin ("zsh's printf").
run env printf 'Aby kontynuowac, nacisnij dowolny klawisz . . . '

# The key: its first byte, in one read of one byte ("toybox"), by dd itself
# as $! ("yash's subshell").
enter
(forward && exec dd bs=1 count=1 of=/dev/null <&3) &
reader=$!
leave

# `wait` also returns for a continue, with the reader still running.  The
# ticker, a child that ends a second later, ends a wait that began just as
# a signal came ("mksh's and posh's wait").
while :; do
	enter
	(forward && exec sleep 1 >/dev/null 3<&-) &
	leave
	woken=''
	wait "$reader"
	[ -n "$woken" ] || break
done
# The key has come: from here a signal still takes what came with it.
keyed=1
reader=''

# What came with the key goes with it ("What came with the key"): up to 8
# bytes of a key; with a ninth, a paste, read until the terminal is quiet
# for six tenths of a second.
mode=drain
set_mode
probe
if [ "$status" != 0 ]; then
	run dd bs=1 count=7 of=/dev/null
	probe
	if [ "$status" != 0 ]; then
		mode='paste'
		set_mode
		run dd bs=4096 of=/dev/null
	fi
fi
keyed=''
finish key
