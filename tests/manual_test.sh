#!/bin/sh
# Runs the piped examples of the manual page and checks that the program
# writes exactly what the page shows after each.
#
#   manual_test.sh PAGE PROGRAM
#
# An example is a literal display (.Bd -literal ... .Ed) whose first line is
# a command "$ printf ... | tablica ..."; the rest of the display is its
# output.  The command runs with PROGRAM as tablica, with a deadline.
set -eu

fail() {
	printf 'FAIL: %s\n' "$*" >&2
	exit 1
}

page=$1
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
[ -x "$program" ] || fail "no program $2"
work=$(mktemp -d "${TMPDIR:-/tmp}/tablica-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$program" "$work/bin/tablica"

# Each display into a file of its own, with the page's escapes for a minus
# (\-) and a backslash (\e) made plain characters.
awk -v dir="$work" '
	/^\.Bd -literal/ { shown = 1; file = dir "/display" ++n; next }
	/^\.Ed/ { if (shown) close(file); shown = 0; next }
	shown { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print > file }
' "$page"

examples=0
for display in "$work"/display*; do
	[ -f "$display" ] || continue
	command=$(head -n 1 "$display")
	case $command in
	'$ printf '*'| tablica'*) ;;
	*) continue ;;
	esac
	tail -n +2 "$display" >"$display.want"
	PATH=$work/bin:$PATH timeout -k 5 60 sh -c "${command#'$ '}" \
		<&- >"$display.have" || fail "cannot run: $command"
	if ! cmp -s "$display.want" "$display.have"; then
		diff "$display.want" "$display.have" >&2 || :
		fail "the page's output differs for: $command"
	fi
	examples=$((examples + 1))
done
[ "$examples" -gt 0 ] || fail "no piped examples in $page"
printf '%s examples agree with the program\n' "$examples"
