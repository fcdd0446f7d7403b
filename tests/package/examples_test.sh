#!/bin/sh
# Runs the examples of a document and checks that the program writes
# exactly what the document shows after each.
#
#   examples_test.sh DOCUMENT PROGRAM
#
# DOCUMENT is the manual page (*.1) or the README (*.md).  An example is a
# literal display of the page (.Bd -literal ... .Ed) or a fenced code block
# of the README whose first line is a command "$ printf ..."; the rest is
# its output.  The command runs as written, with a deadline, from a folder
# where ./build/default/tablica is PROGRAM and with PROGRAM first on PATH
# as tablica.  A README block whose first line is "$ ./build/default/tablica"
# is a session at a terminal, up to the pause's message: the numbers typed
# at its prompts are piped in, and what the program writes after its
# prompts must be what the screen shows after the last one.
set -eu

fail() {
	printf 'FAIL: %s\n' "$*" >&2
	exit 1
}

document=$1
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
[ -x "$program" ] || fail "no program $2"
[ -f "$document" ] || fail "no document $document"
work=$(mktemp -d "${TMPDIR:-/tmp}/tablica-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tree/build/default"
ln -s "$program" "$work/bin/tablica"
ln -s "$program" "$work/tree/build/default/tablica"

# Each display or block into a file of its own: the page's with its
# escapes for a minus (\-) and a backslash (\e) made plain characters, the
# README's as it stands.
case $document in
*.1)
	awk -v dir="$work" '
		/^\.Bd -literal/ { shown = 1; file = dir "/block" ++n; next }
		/^\.Ed/ { if (shown) close(file); shown = 0; next }
		shown { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print > file }
	' "$document"
	;;
*.md)
	awk -v dir="$work" '
		/^```/ {
			if (inside)
				close(file)
			else
				file = dir "/block" ++n
			inside = !inside
			next
		}
		inside { print > file }
	' "$document"
	;;
*) fail "neither a manual page nor a README: $document" ;;
esac

prompt='Poadj element tablicy: '

# A session's typed numbers, one to a line, and what its screen shows after
# the last prompt without the pause's message, the last line.
session() {
	sed -n "s/^$prompt//p" "$1" >"$1.typed"
	[ "$(wc -l <"$1.typed")" -eq 10 ] || fail "a session without ten prompts"
	awk -v prompt="$prompt" '
		index($0, prompt) == 1 { shown = NR; next }
		shown { line[NR] = $0 }
		END { for (i = shown + 1; i < NR; i++) print line[i] }
	' "$1" >"$1.want"
}

examples=0
for block in "$work"/block*; do
	[ -f "$block" ] || continue
	command=$(head -n 1 "$block")
	case $command in
	'$ printf '*)
		tail -n +2 "$block" >"$block.want"
		(cd "$work/tree" && PATH=$work/bin:$PATH \
			timeout -k 5 60 sh -c "${command#'$ '}") \
			<&- >"$block.have" || fail "cannot run: $command"
		;;
	'$ ./build/default/tablica')
		session "$block"
		timeout -k 5 60 "$program" <"$block.typed" >"$block.out" ||
			fail "cannot run: $command"
		sed "1s/^\($prompt\)\{10\}//" "$block.out" >"$block.have"
		;;
	*) continue ;;
	esac
	if ! cmp -s "$block.want" "$block.have"; then
		diff "$block.want" "$block.have" >&2 || :
		fail "$document shows other output for: $command"
	fi
	examples=$((examples + 1))
done
[ "$examples" -gt 0 ] || fail "no examples in $document"
printf '%s examples agree with the program\n' "$examples"
