#!/bin/sh
# Checks what users install, with the real tools on the real artefacts:
#
#   package_test.sh install CMAKE BUILD_DIR SOURCE_DIR
#       `cmake --install` of BUILD_DIR puts the program and its manual page
#       where they belong.
#   package_test.sh deb-files DEB VERSION ARCH SOURCE_DIR
#       the .deb's control fields, file list, modes and owners, and what
#       its files hold; its program is built for Debian's architecture ARCH.
#   package_test.sh deb-run DEB [EMULATOR...]
#       the packaged program runs the worked example byte for byte, under
#       the emulator's command line when one is given.
#   package_test.sh deb-manual DEB
#       man(1) renders the packaged manual page at 80 columns, with what
#       it must say about the environment, the exit status and stty.
#   package_test.sh zip ZIP VERSION OBJDUMP WINDRES SOURCE_DIR WINE...
#       the Windows zip holds one folder with exactly the program,
#       stripped, carrying its version information and manifest, a README
#       for Windows users and the licence, both with CR LF line ends;
#       unpacked into an empty folder, the program runs the worked example
#       under Wine byte for byte.
#
# Each run works in a temporary folder of its own, removed at the end.
# Every program run here has a deadline, so that a hang fails the test.
set -eu

fail() {
	printf 'FAIL: %s\n' "$*" >&2
	exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tablica-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# man(1) may read the page as an unprivileged user when run as root.
chmod 755 "$work"

# Runs "$@" with a deadline of $deadline seconds.
deadline=60
run() {
	timeout -k 5 "$deadline" "$@"
}

# The worked example's input, and all the program writes for it with its
# input piped (so the POSIX pause writes nothing), with LF line ends: the
# files of the table of cases, tests/cases.
cases=$(cd "$(dirname "$0")/../cases" && pwd)
worked_example_input() {
	cat "$cases/worked_example.in"
}
worked_example_output() {
	cat "$cases/worked_example.out"
}

# Writes standard input with every line end made CR LF.
crlf() {
	awk '{ printf "%s\r\n", $0 }'
}

# Fails unless files $1 and $2 hold the same bytes, showing both.
same_bytes() {
	if ! cmp "$1" "$2"; then
		printf -- '--- expected\n' >&2
		od -c "$1" >&2
		printf -- '--- got\n' >&2
		od -c "$2" >&2
		fail "$3"
	fi
}

# Runs the program "$@" on the worked example and checks its output
# against $work/expected and its exit status, and that it wrote nothing to
# standard error unless $any_stderr is set (Wine may write there).
any_stderr=
check_worked_example() {
	status=0
	worked_example_input | run "$@" >"$work/out" 2>"$work/err" ||
		status=$?
	[ "$status" -eq 0 ] || fail "exit status $status"
	[ -n "$any_stderr" ] || [ ! -s "$work/err" ] ||
		fail "wrote to standard error: $(cat "$work/err")"
	same_bytes "$work/expected" "$work/out" "worked example"
}

# Fails unless the lines of file $1, sorted, are exactly the lines given.
exactly() {
	file=$1
	shift
	printf '%s\n' "$@" | LC_ALL=C sort >"$work/want"
	LC_ALL=C sort "$file" >"$work/have"
	if ! cmp -s "$work/want" "$work/have"; then
		diff "$work/want" "$work/have" >&2 || :
		fail "unexpected list in $file"
	fi
}

extract_deb() {
	dpkg-deb --extract "$1" "$work/root" || fail "dpkg-deb cannot extract $1"
}

case ${1-} in
install)
	cmake=$2 build=$3 source=$4
	run "$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
	(cd "$work/prefix" && find . -type f) >"$work/files"
	exactly "$work/files" ./bin/tablica ./share/man/man1/tablica.1
	[ -x "$work/prefix/bin/tablica" ] || fail "bin/tablica not executable"
	cmp "$source/doc/tablica.1" "$work/prefix/share/man/man1/tablica.1" ||
		fail "the installed manual page differs from doc/tablica.1"
	;;

deb-files)
	deb=$2 version=$3 arch=$4 source=$5
	[ "$(basename "$deb")" = "tablica_${version}_$arch.deb" ] ||
		fail "file name $(basename "$deb")"

	# Control fields: the project's version, native (no Debian revision),
	# and a Depends that dpkg-shlibdeps wrote: libc6 with a version.  On
	# armhf every C++ object calls the ARM unwinder's personality
	# routines, which are in libgcc_s, so there the program needs
	# libgcc-s1 as well (which libc6 depends on anyway).
	runtime=
	[ "$arch" = armhf ] && runtime=libgcc_s.so.1
	for field in Package:tablica Version:"$version" Architecture:"$arch" \
		Section:utils Priority:optional; do
		name=${field%%:*} want=${field#*:}
		have=$(dpkg-deb --field "$deb" "$name")
		[ "$have" = "$want" ] || fail "$name is '$have', not '$want'"
	done
	depends=$(dpkg-deb --field "$deb" Depends)
	version_pattern='\(>= [0-9][0-9.~+a-z]*\)'
	want_depends="libc6 $version_pattern"
	[ -n "$runtime" ] && want_depends="$want_depends, libgcc-s1 $version_pattern"
	printf '%s\n' "$depends" | grep -Eqx "$want_depends" ||
		fail "Depends is '$depends'"

	# Every member with its mode and owner; nothing else.
	dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' >"$work/members"
	exactly "$work/members" \
		'drwxr-xr-x root/root ./usr/' \
		'drwxr-xr-x root/root ./usr/bin/' \
		'-rwxr-xr-x root/root ./usr/bin/tablica' \
		'drwxr-xr-x root/root ./usr/share/' \
		'drwxr-xr-x root/root ./usr/share/doc/' \
		'drwxr-xr-x root/root ./usr/share/doc/tablica/' \
		'-rw-r--r-- root/root ./usr/share/doc/tablica/changelog.gz' \
		'-rw-r--r-- root/root ./usr/share/doc/tablica/copyright' \
		'drwxr-xr-x root/root ./usr/share/man/' \
		'drwxr-xr-x root/root ./usr/share/man/man1/' \
		'-rw-r--r-- root/root ./usr/share/man/man1/tablica.1.gz'

	extract_deb "$deb"
	root=$work/root
	# The program: stripped of symbols and debugging sections, and linked
	# against the shared libc: with the dynamic loader where libc needs it
	# (arm64, say; libc6 installs both), and on armhf libgcc_s (above).
	readelf --section-headers --wide "$root/usr/bin/tablica" >"$work/sections"
	grep -Eq '\.(symtab|debug_[a-z]+) ' "$work/sections" &&
		fail "/usr/bin/tablica is not stripped"
	readelf --dynamic "$root/usr/bin/tablica" >"$work/dynamic"
	grep -Fq '(NEEDED)' "$work/dynamic" || fail "/usr/bin/tablica is static"
	loader=$(readelf --program-headers "$root/usr/bin/tablica" |
		sed -n 's|.*\[Requesting program interpreter: .*/\([^/]*\)\]$|\1|p')
	grep -F '(NEEDED)' "$work/dynamic" | grep -Fv '[libc.so.6]' |
		grep -Fv "[$loader]" | grep -Fqv "[${runtime:-libc.so.6}]" &&
		fail "/usr/bin/tablica needs more than libc: $(cat "$work/dynamic")"
	# It is a program for that architecture's machine: its ELF class,
	# byte order and machine, and on armhf the hard-float ABI.
	case $arch in
	amd64) machine='Advanced Micro Devices X86-64' ;;
	arm64) machine=AArch64 ;;
	armhf) machine=ARM ;;
	i386) machine='Intel 80386' ;;
	s390x) machine='IBM S/390' ;;
	*) fail "no ELF machine known for $arch" ;;
	esac
	bits=$(dpkg-architecture --host-arch "$arch" --query DEB_HOST_ARCH_BITS)
	endian=$(dpkg-architecture --host-arch "$arch" \
		--query DEB_HOST_ARCH_ENDIAN)
	readelf --file-header "$root/usr/bin/tablica" >"$work/header"
	for want in "Class:ELF$bits" "Data:$endian endian" "Machine:$machine"; do
		name=${want%%:*} value=${want#*:}
		have=$(sed -n "s/^ *$name: *//p" "$work/header")
		# readelf writes "2's complement, little endian".
		case $have in
		"$value" | *", $value") ;;
		*) fail "/usr/bin/tablica's $name is '$have', not '$value'" ;;
		esac
	done
	if [ "$arch" = armhf ]; then
		grep -Eq '^ *Flags:.*hard-float ABI' "$work/header" ||
			fail "/usr/bin/tablica is not for the hard-float ABI"
	fi

	# The manual page is doc/tablica.1, compressed without a name or time
	# stamp; the changelog's latest entry is this version.
	gzip -dc "$root/usr/share/man/man1/tablica.1.gz" >"$work/page"
	cmp "$source/doc/tablica.1" "$work/page" ||
		fail "the packaged manual page differs from doc/tablica.1"
	for gz in usr/share/man/man1/tablica.1.gz \
		usr/share/doc/tablica/changelog.gz; do
		# Bytes 5 to 8 of a gzip header are its time stamp.
		stamp=$(od -An -tx1 -j4 -N4 "$root/$gz" | tr -d ' ')
		[ "$stamp" = 00000000 ] || fail "$gz carries a time stamp"
	done
	# The changelog is the one kept by hand in the source, and its newest
	# entry is this version, dated no later than the last commit.
	gzip -dc "$root/usr/share/doc/tablica/changelog.gz" >"$work/changelog"
	cmp "$source/packaging/debian/changelog" "$work/changelog" ||
		fail "the packaged changelog differs from packaging/debian/changelog"
	have=$(dpkg-parsechangelog --file "$work/changelog" --show-field Version)
	[ "$have" = "$version" ] || fail "the changelog's version is '$have'"
	if top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null) &&
		[ "$(cd "$top" && pwd -P)" = "$(cd "$source" && pwd -P)" ]; then
		dated=$(dpkg-parsechangelog --file "$work/changelog" \
			--show-field Timestamp)
		committed=$(git -C "$source" log -1 --format=%ct)
		[ "$dated" -le "$committed" ] ||
			fail "the changelog's newest entry is dated after the last commit"
	fi

	# The copyright file is machine-readable and carries the licence
	# text of LICENSE, word for word.
	copyright=$root/usr/share/doc/tablica/copyright
	head -n 1 "$copyright" | grep -Fqx \
		'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
		fail "copyright is not in Debian's machine-readable format"
	grep -Fqx 'Copyright: 2026 The tablica authors' "$copyright" ||
		fail "copyright lacks the copyright line"
	# The last paragraph, its licence text indented by one blank and its
	# empty lines written as " .".
	awk '/^License: Expat$/ { n = 0; next } { line[++n] = $0 }
		END { for (i = 1; i <= n; i++) print line[i] }' "$copyright" |
		sed 's/^ //; s/^\.$//' >"$work/terms"
	sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" >"$work/licence"
	cmp "$work/licence" "$work/terms" ||
		fail "copyright's licence text differs from LICENSE"
	;;

deb-run)
	extract_deb "$2"
	shift 2
	worked_example_output >"$work/expected"
	check_worked_example "$@" "$work/root/usr/bin/tablica"
	;;

deb-manual)
	extract_deb "$2"
	# The C locale keeps the rendering plain ASCII, one byte a column.
	LC_ALL=C MANWIDTH=80 run man --local-file \
		"$work/root/usr/share/man/man1/tablica.1.gz" >"$work/page" ||
		fail "man cannot render the page"
	grep -Fq 'Poadj element tablicy: ' "$work/page" ||
		fail "the rendered page lacks the prompt"
	# Each section's text, joined into one line, in $work/section.NAME.
	awk -v dir="$work" '
		/^[A-Z][A-Z ]*$/ { file = dir "/section." $0; next }
		file != "" { printf "%s ", $0 > file }
	' "$work/page"
	# What the pause needs from the environment, the signals that end the
	# program before the pause, and the page that `stty sane` is in.
	for want in 'ENVIRONMENT:PATH' 'ENVIRONMENT:stty(1)' \
		'ENVIRONMENT:dd(1)' 'ENVIRONMENT:env(1)' 'ENVIRONMENT:printf(1)' \
		'ENVIRONMENT:sleep(1)' 'EXIT STATUS:exits 0' \
		'EXIT STATUS:SIGINT' 'EXIT STATUS:SIGQUIT' 'EXIT STATUS:130' \
		'EXIT STATUS:131' 'SEE ALSO:stty(1)'; do
		section=$work/section.${want%%:*}
		[ -f "$section" ] || fail "the page has no section ${want%%:*}"
		tr -s ' ' <"$section" | grep -Fq -- "${want#*:}" ||
			fail "the page's ${want%%:*} does not name ${want#*:}"
	done
	awk 'length > 80 { print "line " NR " is too long: " $0; bad = 1 }
		END { exit bad }' "$work/page" >&2 ||
		fail "the rendered page is wider than 80 columns"
	;;

zip)
	zip=$2 version=$3 objdump=$4 windres=$5 source=$6
	shift 6
	deadline=300
	folder=tablica-$version-win64
	mkdir "$work/unpacked"
	unzip -Z1 "$zip" >"$work/members" || fail "unzip cannot list $zip"
	exactly "$work/members" "$folder/LICENSE.txt" "$folder/README.txt" \
		"$folder/tablica.exe"
	(cd "$work/unpacked" && unzip -q "$zip") || fail "unzip cannot unpack"
	[ "$(ls "$work/unpacked")" = "$folder" ] ||
		fail "the zip does not unpack into one folder $folder"
	cd "$work/unpacked/$folder"

	crlf <"$source/LICENSE" >"$work/want"
	same_bytes "$work/want" LICENSE.txt LICENSE.txt
	# The README is for Windows users: CR LF line ends, plain ASCII, no
	# line wider than a console, a screen or two long, this version, and
	# no build instructions or Markdown.
	LC_ALL=C awk '
		!/\r$/ { print "line " NR " does not end in CR LF"; bad = 1 }
		{ sub(/\r$/, "") }
		/[^ -~]/ { print "line " NR " is not plain ASCII"; bad = 1 }
		length > 79 { print "line " NR " is too long"; bad = 1 }
		/cmake|apt-get|dpkg|```|^#|@[A-Za-z_]+@/ {
			print "line " NR " is for developers: " $0; bad = 1
		}
		END { if (NR > 50) { print NR " lines"; bad = 1 }; exit bad }
	' README.txt >&2 || fail "README.txt is not for Windows users"
	for want in "tablica $version" 'tablica.exe' 'cmd' 'PAUSE' \
		'LICENSE.txt'; do
		grep -Fq -- "$want" README.txt || fail "README.txt lacks '$want'"
	done

	"$objdump" --section-headers tablica.exe >"$work/sections" ||
		fail "objdump cannot read tablica.exe"
	grep -Fq 'file format pei-x86-64' "$work/sections" ||
		fail "tablica.exe is not a 64-bit Windows program"
	grep -Fq ' .debug_' "$work/sections" &&
		fail "tablica.exe keeps debugging sections"

	# Its resources, as windres reads them back: the version information
	# that Windows shows under Properties > Details, naming this version,
	# and a manifest that asks for no more rights than the user's and
	# names Windows 7, 8, 8.1 and 10 (which is also 11).
	"$windres" --input tablica.exe --output-format rc >"$work/resources" ||
		fail "windres cannot read the resources of tablica.exe"
	major=${version%%.*} minor=${version#*.}
	copyright=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
	for want in "FILEVERSION $major, ${minor%%.*}," \
		"PRODUCTVERSION $major, ${minor%%.*}," \
		"VALUE \"FileVersion\", \"$version\"" \
		"VALUE \"ProductVersion\", \"$version\"" \
		'VALUE "ProductName", "tablica"' \
		'VALUE "FileDescription", "tablica: ' \
		"VALUE \"LegalCopyright\", \"Copyright (c) $copyright\"" \
		'1 24 /* RT_MANIFEST */' \
		'level=""asInvoker""' \
		'{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' \
		'{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
		'{1f676c76-80e1-4239-95bb-83d0f6d0da78}' \
		'{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
		grep -Fq -- "$want" "$work/resources" ||
			fail "the resources of tablica.exe lack: $want"
	done

	# After the report comes what the host's PAUSE prints with its input
	# at end of file.
	: | run "$@" cmd /c PAUSE >"$work/pause" 2>/dev/null ||
		fail "wine cannot run PAUSE"
	{
		worked_example_output | crlf
		cat "$work/pause"
	} >"$work/expected"
	any_stderr=yes
	check_worked_example "$@" ./tablica.exe
	;;

*)
	fail "usage: $0 install|deb-files|deb-run|deb-manual|zip ARGUMENTS"
	;;
esac
