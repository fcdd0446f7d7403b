#!/bin/sh
# Builds toybox with its stty and dd, as Android enables them, for the
# pause's "mksh with toybox tools" row: Debian's own toybox package leaves
# both out (they are in its pending/ directory), so it is built from
# Debian's source package.  Usage: sh tests/terminal/toybox_tools.sh DIR
#
# DIR gets toybox and bin/, which holds links named for the utilities the
# pause calls.  A build already there is kept.  The source package is
# fetched by apt-get with a source list and state of its own, under DIR,
# made from the machine's own archive entries, so the machine's apt
# configuration is left as it was.  Where it cannot be built (no network,
# no compiler) this says why and ends with status 0, and the row is
# skipped; under CI, where everything is meant to be there, it fails.
set -u

dir=${1:?usage: sh tests/terminal/toybox_tools.sh DIR}
mkdir -p "$dir" || exit 1
dir=$(cd "$dir" && pwd) || exit 1
tools='stty dd env printf sleep'

if [ -x "$dir/toybox" ] && [ -x "$dir/bin/stty" ] && [ -x "$dir/bin/dd" ]
then
	exit 0
fi

# Fails the build, or, outside CI, says why it was skipped.
give_up() {
	echo "toybox not built: $1" >&2
	echo "toybox not built: $1" >"$dir/missing"
	[ -n "${CI:-}" ] && exit 1
	exit 0
}

for tool in apt-get make cc tar xz; do
	command -v "$tool" >/dev/null ||
	    give_up "$tool is missing: install make gcc xz-utils"
done

work=$dir/work.$$
trap 'rm -rf "$work"' EXIT
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" \
    "$work/apt/sources.list.d" "$work/src" || exit 1

# deb-src entries for every deb entry the machine has, one-line and deb822.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
	[ -f "$list" ] &&
	    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
done >"$work/apt/sources.list"
for sources in /etc/apt/sources.list.d/*.sources; do
	[ -f "$sources" ] &&
	    sed 's/^Types:.*/Types: deb-src/' "$sources" \
	    >"$work/apt/sources.list.d/${sources##*/}"
done

# The downloads run as root where apt would hand them to its own user,
# who may not reach this folder.
set -- -q -o Dir::Etc::SourceList="$work/apt/sources.list" \
    -o Dir::Etc::SourceParts="$work/apt/sources.list.d" \
    -o Dir::State::Lists="$work/apt/lists" \
    -o Dir::Cache="$work/apt/cache"
[ "$(id -u)" -eq 0 ] && set -- "$@" -o APT::Sandbox::User=root
apt-get "$@" update >"$dir/build.log" 2>&1 ||
    give_up "apt-get update of the source lists failed: see $dir/build.log"
# Only the upstream tarball is built from: the package's own changes are
# for Debian's build, which leaves stty and dd out.  So a failure to fetch
# the rest does not matter.
(cd "$work/src" && apt-get "$@" source --download-only toybox) \
    >>"$dir/build.log" 2>&1
set -- "$work"/src/toybox_*.orig.tar.*
[ -f "$1" ] ||
    give_up "apt-get source toybox fetched no tarball: see $dir/build.log"
tar -x -f "$1" -C "$work/src" || give_up "cannot unpack $1"
for tree in "$work"/src/toybox*/; do
	[ -f "$tree/Makefile" ] && break
done
[ -f "$tree/Makefile" ] || give_up "no toybox tree in $1"

# defconfig, then stty and dd on; oldconfig takes the defaults of anything
# they bring in.
(
	cd "$tree" &&
	    make defconfig &&
	    sed -e 's/^# CONFIG_STTY is not set$/CONFIG_STTY=y/' \
	    -e 's/^# CONFIG_DD is not set$/CONFIG_DD=y/' .config >.config.new &&
	    mv .config.new .config &&
	    yes '' | make oldconfig &&
	    grep -qx CONFIG_STTY=y .config &&
	    grep -qx CONFIG_DD=y .config &&
	    make toybox
) >>"$dir/build.log" 2>&1 || give_up "the build failed: see $dir/build.log"

cp "$tree/toybox" "$work/toybox" || exit 1
"$work/toybox" stty -g </dev/null >/dev/null 2>&1
# Another run may be installing beside this one.  So every name is put in
# place by a rename, which replaces what is there at once: the program
# first, then each link to it, made beside its place in bin/ and renamed
# onto it.  A directory is never moved, as mv would put it inside one
# that another run has made meanwhile.
mv -f "$work/toybox" "$dir/toybox" || exit 1
mkdir -p "$dir/bin" || exit 1
for tool in $tools; do
	ln -s ../toybox "$dir/bin/.$tool.$$" &&
	    mv -f "$dir/bin/.$tool.$$" "$dir/bin/$tool" || exit 1
done
rm -f "$dir/missing"
