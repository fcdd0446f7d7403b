# The pause at the end of a run, for a POSIX terminal, where the command
# interpreter has no PAUSE of its own.  It shows the message and waits for
# one key, taken without Enter and without echo, then puts the terminal back
# exactly as it was and ends the line.  The program hands this text to
# /bin/sh as it stands, so it keeps to what POSIX defines for sh and for
# the utilities it calls (stty, dd, env, printf, sleep, and kill, which most
# shells have built in), and it has to hold whichever shell /bin/sh is.
# (One moment is beyond it: system() starts its child with vfork, and a
# Ctrl-Z in the tenth of a millisecond before that child has become the
# shell stops it while the program still waits for it, so the job hangs, as
# it would in any program that calls system.)

# QUIT first: zsh and BusyBox ash ignore it from their start-up until it is
# trapped, and bash ignores it unless it is.  INT at once too, for bash (at
# the command substitution below).  Until the settings to put back are
# known, nothing has changed and a signal only marks that the pause is to
# end.  HUP and TERM keep their default action until then, which ends the
# pause as well: bash can lose a trapped signal that comes during a command
# substitution.  No trap is ever set twice: zsh resets a trapped signal to
# its default action before it installs the new one, and a signal in that
# gap would kill the shell wherever it came.  Every trap notes that it ran
# ($woken), which tells `wait` returning for it from the child ending.
trap 'woken=1 signalled=1; [ -n "$can_finish" ] && finish' QUIT INT
signalled='' can_finish=''

# With no terminal there is no key to wait for and nobody to show it to.
[ -t 0 ] || exit 0

# Nothing but the message and the line end is ever written: not an error
# from a closed or full output, nor one from a terminal that has gone.
exec 2>/dev/null

# The settings to put back.  A Ctrl-C that comes just as bash readies its
# wait for a foreground command, the command substitution here included,
# makes its handler send SIGINT to bash itself for ever, unless that wait
# is taken for the `wait` builtin's with SIGINT trapped: the last builtin
# to have run is `wait`, hence the one with nothing to wait for.  bash
# then has the next `wait` return at once, as if for that SIGINT, so one
# for no child of the shell's takes that, and returns at once elsewhere.
wait
saved=$(stty -g) || exit 0
wait "$$"
[ -n "$signalled" ] && exit 0
mode='' reader='' job='' woken='' status=0 keyed='' starting='' resumed=''
finishing='' reading='' closed=''

# A copy of the terminal for the utilities, which all run in the
# background: an asynchronous command reads /dev/null unless told
# otherwise.  They run there because only `wait` gives way to a trapped
# signal at once, because there SIGINT and SIGQUIT are ignored, so a
# Ctrl-C cannot kill the stty that puts the settings back halfway, and
# because bash's foreground wait has the fault above wherever it comes.
exec 3<&0

# The terminal is in one of three modes of the pause's own, named by $mode
# (empty while it is as found, or being put back), and this puts it in
# that mode.
#   drain: reads return at once with what there is.  A terminal left like
#	this at a stop would give an interactive shell an empty read, which
#	it takes for the end of its input (dash -i exits), so here Ctrl-Z
#	does not stop the job: the suspend character is undefined, and one
#	typed now is read with the rest: thrown away with what was typed
#	before the message, taken as part of the key after it.
#   key: a read waits for the first byte and returns at once with it.  A
#	stop leaves the terminal like this for the shell, which reads it too.
#   paste: as drain, but a read waits a tenth of a second for more.
# The key mode starts from the saved settings, which give back the
# suspend character; stty takes them among other operands in one call.
set_mode() {
	case $mode in
	drain) start stty -icanon -echo min 0 time 0 susp undef ;;
	key) start stty "$saved" -icanon -echo min 1 time 0 ;;
	paste) start stty -icanon -echo min 0 time 1 susp undef ;;
	esac
	until_ended "$job"
	job=''
}

# Runs a utility on the terminal in the background, its pid in $job, and,
# if a signal came meanwhile, ends the pause.  While it is started a
# signal is only noted, so that finish knows of every utility it must
# wait for.
start() {
	was=$can_finish can_finish='' starting=1 noted=$signalled signalled=''
	if [ -n "$closed" ]; then
		(forward && exec "$@" <&3 1</dev/null) &
	else
		(forward && exec "$@" <&3) &
	fi
	job=$! can_finish=$was starting=''
	[ -n "$noted" ] && signalled=1
	[ -n "$resumed" ] && resume
	[ -n "$can_finish" ] && [ -n "$signalled" ] && finish
}

# The first thing a child does.  zsh runs the trap for a signal that came
# just as it forked in the child, not in itself; the child then passes it
# on as SIGTERM, and ends, unless the pause is already finishing.
forward() {
	[ -z "$signalled" ] || [ -n "$finishing" ] && return 0
	kill -s TERM "$$"
	exit 0
}

# Waits until the child $1 has ended, its status in $status, 129 if that is
# not known.  `wait` also returns for a trap, the continue after a stop's
# included, and then gives the trap's status in ksh93; the next gives the
# child's, or 127 at once in some shells if the first had it.
until_ended() {
	status=129 woken=1
	while [ -n "$woken" ]; do
		woken=''
		wait "$1"
		got=$?
		[ -n "$woken" ] || [ "$got" -eq 127 ] || status=$got
	done
}

# Runs a utility, with the terminal in a mode of the pause's own.
run() {
	start "$@"
	until_ended "$job"
	job=''
}

# Takes one byte of what is there to read, if there is one; $status is then
# not 0.
probe() {
	closed=1
	start dd bs=1 count=1
	closed=''
	until_ended "$job"
	job=''
}

# A stop may have left the terminal in the settings of the shell that took
# it back, so the mode is put back on the continue.  The stty runs under
# names of its own, and a signal meanwhile is only noted, so that finish
# waits for just one utility.  zsh's `wait` does not return for it.
resume() {
	resumed=''
	[ -n "$mode" ] || return 0
	can_finish_was=$can_finish can_finish=''
	job_was=$job
	set_mode
	job=$job_was can_finish=$can_finish_was
	[ -n "$can_finish" ] && [ -n "$signalled" ] && finish
}

# Stops the key reader, if running, puts the terminal back and ends the
# line.  The reader is waited for: until it has died it may still take a
# line typed at the shell, and so is a utility still running.  If the key
# had come, what came with it is taken too.  The reader is signalled only
# while `wait` has not returned for it; if it ended on its key in the very
# moment a signal came, the shell may have reaped it just before; but
# Linux hands out pids in turn, so there its pid goes to another process
# only once all the others have been handed out, not in that instant (this
# holds for Linux; other systems may hand out pids at random).  A signal
# from here on is only noted, with no trap set anew.  Once here, a stop
# and fg no longer take the terminal out of line mode.  The settings are
# put back again for as long as it is not known that stty ran to its end
# (a signal came as it was waited for, and the shell no longer knew its
# status).  If the terminal is no longer this program's (it was killed
# and its shell took the terminal back), stty fails and no line end lands
# on the screen.  The line end is written again if a signal interrupted
# the writing (bash's handlers do not restart it), while the output is
# still a terminal.
finish() {
	can_finish='' mode='' finishing=1
	[ -n "$reading" ] && [ -z "$reader" ] && reader=$job job=''
	if [ -n "$reader" ]; then
		kill -s KILL "$reader"
		until_ended "$reader"
		keyed=1
	fi
	[ -n "$job" ] && until_ended "$job"
	if [ -n "$keyed" ]; then
		start stty -icanon -echo min 0 time 0 susp undef
		until_ended "$job"
		start dd bs=4096 of=/dev/null
		until_ended "$job"
	fi
	status=129
	while [ "$status" -gt 128 ]; do
		start stty "$saved"
		until_ended "$job"
	done
	if [ "$status" -eq 0 ]; then
		until echo; do
			[ -t 1 ] || break
		done
	fi
	# Not exit: zsh, finishing in a trap while the trap of another signal
	# has run, may leave it for the wait the first one interrupted, which
	# waits on for a child already reaped, for ever.  exec ends the shell
	# in any state.
	exec true
}

# From here a signal ends the pause cleanly.  These signals end the pause
# when they reach its shell, as Ctrl-C and Ctrl-\ do; sent to the program
# alone they end the program, and the pause cannot tell.
trap 'woken=1 signalled=1; [ -n "$can_finish" ] && finish' HUP TERM
trap 'if [ -n "$starting" ]; then resumed=1; else resume; fi
	woken=1' CONT
can_finish=1
[ -n "$signalled" ] && finish

# Keys typed before the message are thrown away: dd takes the first empty
# read for the end of its input.  The key mode is set before the message
# shows, as an stty that sets the terminal with TCSAFLUSH (toybox's) throws
# away what has been typed.
mode=drain
set_mode
run dd bs=4096 of=/dev/null
mode=key
set_mode

# The message comes from the printf utility, not the builtin: zsh's
# builtin, interrupted by a signal as it writes, can write it twice.
run env printf 'Aby kontynuowac, nacisnij dowolny klawisz . . . '

# The key: its first byte, read by dd in one read of one byte (toybox's dd
# counts `count=` in bytes, and reads on until bs of them have come).  dd
# replaces the subshell that holds the reader's redirection, so that $! is
# dd itself in every shell (yash runs an asynchronous command that has a
# redirection in a subshell of its own).
reading=1
start dd bs=1 count=1 of=/dev/null
reader=$job job=''

# `wait` also returns when the job is continued after a stop; the reader is
# still running then.  A signal that comes just as `wait` begins is noticed
# by mksh and posh only when a child next ends, hence the ticker: a second
# later it ends, and with it any such wait.  It is never signalled: by the
# time the pause ends, it may have ended and been reaped, and its pid be
# another process's.  It holds no descriptor of the terminal, and ends by
# itself within the second.
while :; do
	can_finish=''
	(forward && exec sleep 1 >/dev/null 3<&-) &
	can_finish=1
	[ -n "$signalled" ] && finish
	woken=''
	wait "$reader"
	[ -n "$woken" ] || break
done
# The key has come: from here a signal still takes what came with it.
keyed=1
reader=''

# What came with the key goes with it: the rest of an arrow or function
# key, or of a paste, so that no pasted line reaches the shell.  A terminal
# writes a long paste in pieces (xterm 128 bytes at a time), and more of it
# may still be on its way.  So when there is more behind the key than any
# key sends (9 bytes or more), it is a paste, and the pause reads on until
# the terminal has been quiet for a tenth of a second.  Otherwise it ends
# at once, and a key typed after it is left for whatever reads the
# terminal next; so is the rest of a key whose bytes come apart, as over a
# slow line, if it comes only after this read (if it has come, it is taken
# here).  Whether a byte is there is told by dd's status, with /dev/null
# opened for reading as its output: it fails to write a byte it has read
# (not closed: GNU's dd would then fail at its end however much it read).
# (Not dd's count of what it read: only a command substitution could hear
# it, and ksh93 can crash on a signal in one.)
mode=drain
set_mode
probe
if [ "$status" -ne 0 ]; then
	run dd bs=1 count=7 of=/dev/null
	probe
	if [ "$status" -ne 0 ]; then
		mode='paste'
		set_mode
		run dd bs=4096 of=/dev/null
	fi
fi
keyed=''
finish
