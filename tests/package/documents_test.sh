#!/bin/sh
# Checks that what the documents name is there, so that a file moved or a
# test renamed cannot leave them behind.
#
#   documents_test.sh SOURCE_DIR BUILD_DIR CTEST
#
# In README.md, CONTRIBUTING.md, tests/README.md, doc/pause.md and
# bench/README.md, every word of inline code and every word of a code
# block is read:
# - a path of the tree (a word with a slash whose first part is a file or
#   folder of the tree, or of the document's own folder) must exist;
#   build/ is what a build writes, and is left out;
# - a source's file name alone (*.h, *.cpp, *.c, *.sh, *.cmake, *.md) must
#   be a file somewhere in the tree;
# - a test's name (pipe.*, pty.*, storm.*, sweep.*, job.*) must begin the
#   name of a test that `ctest -N` lists for BUILD_DIR;
# - in a ctest command of a preset that tests BUILD_DIR (default,
#   signal-sweep, terminal-repeat), each -R 'PATTERN' must match a test
#   and each -L label must be one of the build's.
# A row that a document shows being added to the table of cases
# ({"name", ...}) is not yet a test: a pattern that names it is left out.
set -eu

source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
ctest=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tablica-documents.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$ctest" --test-dir "$build" -N |
	sed -n 's/^ *Test *#[0-9]*: //p' >"$work/tests"
# The lint's tests are there only where its tools are (the configure names
# those missing), but its label is the build's all the same.
{
	"$ctest" --test-dir "$build" --print-labels | sed -n 's/^  //p'
	echo lint
} >"$work/labels"
[ -s "$work/tests" ] || {
	echo "FAIL: ctest lists no test in $build" >&2
	exit 1
}

faults=0
checked=0
fault() {
	printf 'FAIL: %s\n' "$*" >&2
	faults=$((faults + 1))
}

# Each document's code: a line for every line of a code block, and one for
# every inline code span (a span may go over a line end).
code() {
	awk '
		/^```/ { inside = !inside; flush(); next }
		inside { print; next }
		/^[ \t]*$/ { flush(); next }
		{ text = text " " $0 }
		END { flush() }
		function flush(   n, i, parts) {
			n = split(text, parts, "`")
			for (i = 2; i <= n; i += 2)
				print parts[i]
			text = ""
		}
	' "$1"
}

for name in README.md CONTRIBUTING.md tests/README.md doc/pause.md \
	bench/README.md; do
	document=$source/$name
	[ -f "$document" ] || {
		fault "no document $name"
		continue
	}
	here=$(dirname "$document")
	code "$document" >"$work/code"
	sed -n 's/^[[:space:]]*{"\([A-Za-z0-9_]*\)",.*/\1/p' "$work/code" \
		>>"$work/added"

	# Paths, file names and test names.
	tr -s '[:space:]' '\n' <"$work/code" |
		grep -E '^(\./)?[A-Za-z0-9_.][A-Za-z0-9_./+-]*$' |
		sed 's,^\./,,; s,[.]$,,' | sort -u >"$work/words"
	while IFS= read -r word; do
		test_name=
		case $word in
		*.h | *.cpp | *.c | *.sh | *.cmake | *.md) ;;
		pipe.* | pty.* | storm.* | sweep.* | job.*) test_name=1 ;;
		esac
		if [ -n "$test_name" ]; then
			checked=$((checked + 1))
			awk -v name="$word" 'index($0, name) == 1 { found = 1 }
				END { exit !found }' "$work/tests" ||
				fault "$name names a test that ctest does not list: $word"
			continue
		fi
		case $word in
		build/*) continue ;;
		*/*)
			first=${word%%/*}
			if [ -e "$here/$first" ]; then
				base=$here
			elif [ -e "$source/$first" ]; then
				base=$source
			else
				continue
			fi
			checked=$((checked + 1))
			[ -e "$base/$word" ] ||
				fault "$name names a path that is not in the tree: $word"
			;;
		*.h | *.cpp | *.c | *.sh | *.cmake | *.md)
			checked=$((checked + 1))
			found=$(find "$source" -path "$source/build" -prune -o \
				-name "$word" -print | head -n 1)
			[ -n "$found" ] ||
				fault "$name names a file that is not in the tree: $word"
			;;
		esac
	done <"$work/words"

	# The patterns and labels of ctest commands run on this build.
	grep -E 'ctest --preset (default|signal-sweep|terminal-repeat)' \
		"$work/code" >"$work/commands" || :
	while IFS= read -r command; do
		printf '%s\n' "$command" |
			sed -n "s/.* -R '\([^']*\)'.*/\1/p" >"$work/pattern"
		if [ -s "$work/pattern" ]; then
			pattern=$(cat "$work/pattern")
			added=
			while IFS= read -r row; do
				case $pattern in *"$row"*) added=$row ;; esac
			done <"$work/added"
			if [ -z "$added" ]; then
				checked=$((checked + 1))
				count=$("$ctest" --test-dir "$build" -N -R "$pattern" |
					sed -n 's/^Total Tests: //p')
				[ "${count:-0}" -gt 0 ] ||
					fault "$name: -R '$pattern' matches no test"
			fi
		fi
		label=$(printf '%s\n' "$command" |
			sed -n 's/.* -L \([A-Za-z0-9_-]*\).*/\1/p')
		if [ -n "$label" ]; then
			checked=$((checked + 1))
			grep -qx -- "$label" "$work/labels" ||
				fault "$name: -L $label is no label of this build"
		fi
	done <"$work/commands"
done

[ "$checked" -gt 0 ] || fault "nothing checked"
[ "$faults" -eq 0 ] || exit 1
printf '%s names in the documents are in the tree and the build\n' \
	"$checked"
