#!/bin/sh
# Checks that the .deb and the Windows zip are reproducible:
#
#   sh tests/package/reproducible_test.sh [SOURCE_DIR]
#
# Clones the last commit of SOURCE_DIR (by default the tree this script is
# in) twice, at paths of different lengths, and in each builds the package
# and the windows presets and their packages, the tests left out, with
# SOURCE_DATE_EPOCH unset and with a different umask, time zone and locale.
# The two .deb files and the two zips must be the same, byte for byte,
# though built seconds apart; the .deb's time stamps must be the time of
# the last commit.  Then, from the same commit as a tarball (no git, and
# unpacked inside a clone, which is a git work tree of its own), the .deb's
# time stamps must be the date of the changelog's newest entry.  Last, the
# configure must fail when project() names a version that the changelog
# lacks.
#
# Uncommitted changes are not in the clones.  When SOURCE_DIR is not a git
# clone, two copies of it are built instead, and their time stamps must be
# the changelog's date.  Takes some seconds, up to a minute.
set -eu

fail() {
	printf 'FAIL: %s\n' "$*" >&2
	exit 1
}

source=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tablica-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

if top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null) &&
	[ "$(cd "$top" && pwd -P)" = "$(cd "$source" && pwd -P)" ]; then
	commit=$(git -C "$source" rev-parse HEAD)
	[ -z "$(git -C "$source" status --porcelain --untracked-files=no)" ] ||
		printf 'note: uncommitted changes in %s are not tested\n' \
			"$source" >&2
	stamp=$(git -C "$source" log -1 --format=%ct "$commit")
	stamp_from="the last commit"
else
	commit=''
	printf 'note: %s is not a git clone: building two copies of it\n' \
		"$source" >&2
	stamp=$(dpkg-parsechangelog --file "$source/packaging/debian/changelog" \
		--show-field Timestamp)
	stamp_from="the changelog's date"
fi

# A zone far from UTC, with summer time; written as a POSIX rule where the
# time zone database is not installed.
auckland=Pacific/Auckland
[ -f /usr/share/zoneinfo/$auckland ] || auckland='NZST-12NZDT,M9.5.0,M4.1.0/3'

deb_name=$(sed -n 's/^project(tablica VERSION \([^ ]*\) .*/tablica_\1/p' \
	"$source/CMakeLists.txt")_$(dpkg --print-architecture).deb
zip_name=$(sed -n 's/^project(tablica VERSION \([^ ]*\) .*/tablica-\1-win64.zip/p' \
	"$source/CMakeLists.txt")

# Runs "$@" in directory $1 with its output in $1.log, shown on failure,
# under a deadline; the rest of the environment is the caller's.
run_in() {
	dir=$1
	shift
	if ! (cd "$dir" && timeout -k 10 600 "$@") >>"$dir.log" 2>&1; then
		cat "$dir.log" >&2
		fail "in $dir: $*"
	fi
}

# Builds preset $2 and its package in the source tree $1, as a user who
# only wants the package: the tests are left out.
package() {
	run_in "$1" cmake --preset "$2" -DBUILD_TESTING=OFF
	run_in "$1" cmake --build --preset "$2"
	run_in "$1" cpack --preset "$2"
}

# Clones the commit, or copies the source without its builds, into $1 and
# builds both packages there with umask $2, time zone $3 and locale $4.
build_clone() {
	if [ -n "$commit" ]; then
		git clone --quiet --shared --no-checkout "$source" "$1" ||
			fail "cannot clone $source"
		git -C "$1" checkout --quiet --detach "$commit"
	else
		mkdir -p "$1"
		(cd "$source" && tar -cf - --exclude=./build .) | tar -xf - -C "$1"
	fi
	(
		umask "$2"
		TZ=$3 LC_ALL=$4
		export TZ LC_ALL
		unset SOURCE_DATE_EPOCH
		package "$1" package
		package "$1" windows
	)
}

build_clone "$work/a" 022 UTC C
# A time stamp taken from the clock would differ: the zip's DOS times
# count in steps of two seconds.
sleep 2
build_clone "$work/a-clone-at-a-longer-path/b" 002 "$auckland" C.UTF-8

for pair in "build/package/$deb_name" "build/windows/$zip_name"; do
	one=$work/a/$pair two=$work/a-clone-at-a-longer-path/b/$pair
	for file in "$one" "$two"; do
		[ -f "$file" ] || fail "no $file"
	done
	if ! cmp "$one" "$two"; then
		if command -v diffoscope >/dev/null; then
			diffoscope "$one" "$two" >&2 || :
		else
			cmp -l "$one" "$two" | head -20 >&2 || :
		fi
		fail "two builds of $pair differ"
	fi
	printf '%s  %s (both builds)\n' "$(sha256sum <"$one" | cut -d' ' -f1)" \
		"$pair"
done

# Fails unless every member of the .deb $1's data is stamped with $2,
# seconds since 1970.
stamped() {
	want=$(date -u -d "@$2" '+%Y-%m-%d %H:%M:%S')
	dpkg-deb --fsys-tarfile "$1" | TZ=UTC0 tar -tv --full-time |
		awk -v want="$want" '$4 " " $5 != want { print; bad = 1 }
			END { exit bad }' >&2 ||
		fail "$1 is not stamped $want ($3)"
}
stamped "$work/a/build/package/$deb_name" "$stamp" "$stamp_from"

# The same for the zip's entries: their DOS times, local times in steps of
# two seconds, must be UTC, as must the Unix times beside them.
zip_stamped() {
	dos=$(date -u -d "@$(($2 - $2 % 2))" '+%Y %b %-d %H:%M:%S')
	utc=$(date -u -d "@$2" '+%Y %b %-d %H:%M:%S')
	LC_ALL=C TZ=UTC0 zipinfo -v "$1" | awk -v dos="$dos" -v utc="$utc" '
		/\(DOS date\/time\)/ {
			sub(/.*: +/, "")
			if ($0 != dos) { print; bad = 1 }
			entries++
		}
		/\(UT extra field modtime\).* UTC$/ {
			sub(/.*: +/, "")
			sub(/ UTC$/, "")
			if ($0 != utc) { print; bad = 1 }
		}
		END { exit bad || entries == 0 }' >&2 ||
		fail "$1 is not stamped $utc ($3)"
}
zip_stamped "$work/a/build/windows/$zip_name" "$stamp" "$stamp_from"

# From a tarball of the commit, unpacked inside a git work tree.
tree=$work/a/unpacked
if [ -n "$commit" ]; then
	mkdir "$tree"
	git -C "$source" archive "$commit" | tar -x -C "$tree"
	(unset SOURCE_DATE_EPOCH && package "$tree" package)
	dated=$(dpkg-parsechangelog --file "$tree/packaging/debian/changelog" \
		--show-field Timestamp)
	stamped "$tree/build/package/$deb_name" "$dated" "the changelog's date"
else
	tree=$work/a
fi

# A version that the changelog lacks.
sed -i 's/^project(tablica VERSION [^ ]* /project(tablica VERSION 9.9 /' \
	"$tree/CMakeLists.txt"
if (cd "$tree" && cmake -S . -B build/mismatch) >"$work/mismatch" 2>&1; then
	fail "the configure accepts a version that the changelog lacks"
fi
grep -Fq 'add an entry for 9.9' "$work/mismatch" ||
	fail "the configure fails, but not on the changelog: $(cat "$work/mismatch")"

printf 'the .deb and the zip are reproducible\n'
