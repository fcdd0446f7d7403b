#!/bin/sh
# Runs the examples of the README and checks that the program writes
# exactly what the README shows after each.
#
#   readme_test.sh README PROGRAM
#
# An example is a code block whose first line is a command "$ printf ...";
# the rest of the block is its output.  The command runs as the README
# writes it, from a folder where ./build/default/tablica is PROGRAM, with a
# deadline.  A block whose first line is "$ ./build/default/tablica" is a
# session at a terminal, up to the pause's message: the numbers typed at
# its prompts are piped in, and what the program writes after its prompts
# must be what the screen shows after the last one.
set -eu

fail() {
	printf 'FAIL: %s\n' "$*" >&2
	exit 1
}

readme=$1
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
[ -x "$program" ] || fail "no program $2"
[ -f "$readme" ] || fail "no README $readme"
work=$(mktemp -d "${TMPDIR:-/tmp}/tablica-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/build/default"
ln -s "$program" "$work/tree/build/default/tablica"

# Each fenced code block into a file of its own, as the README has it.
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
' "$readme"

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
		(cd "$work/tree" && timeout -k 5 60 sh -c "${command#'$ '}") \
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
		fail "the README's output differs for: $command"
	fi
	examples=$((examples + 1))
done
[ "$examples" -gt 0 ] || fail "no piped examples in $readme"
printf '%s examples agree with the program\n' "$examples"
