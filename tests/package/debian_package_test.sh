#!/usr/bin/env bash
# `cpack -G DEB` makes a .deb with sound control fields and dependencies; unpacked into a
# temporary root, its converters separate and rebuild the examples.
# Usage: debian_package_test.sh BUILD_DIR EXAMPLES_DIR FRONTEND_BUILT(0|1)
set -euo pipefail
build=$1
examples=$2
frontend=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single .deb" >&2; exit 1; }
deb=${debs[0]}
echo "$(basename "$deb"):"
dpkg-deb -f "$deb" Package Version Architecture Section Priority Maintainer Depends

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = detag ] || fail "Package is not detag"
[ "$(field Section)" = utils ] || fail "Section is not utils"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is not this machine's"
[ "$(field Description | wc -l)" -gt 2 ] || fail "the Description has no long part"

# Every dependency is a package of this system, and the libraries the programs link against
# are among them.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
required=(libc6 libstdc++6 libgcc-s1)
[ "$frontend" = 1 ] && required+=(libqt6core6 libqt6gui6 libqt6widgets6)
for package in "${required[@]}"; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package"
done
while read -r package; do
  dpkg-query -W "$package" >/dev/null 2>&1 || fail "Depends names $package, which this system does not know"
done <<<"$depends"

# Files belong to root and sit under /usr.
if dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep -q .; then
  fail "files not owned by root: $(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"
fi
if dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -qv '^\./$'; then
  fail "files outside /usr"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
programs=(detag detagd)
[ "$frontend" = 1 ] && programs+=(detag2)
for program in "${programs[@]}"; do
  binary=$root/usr/bin/$program
  [ -x "$binary" ] || { fail "usr/bin/$program is missing"; continue; }
  ! ldd "$binary" | grep -q 'not found' || fail "$program needs libraries that are not found"
  ! readelf -S "$binary" | grep -q '\.debug_info' || fail "$program is not stripped"
done

# The packaged converters on the examples: the round trip, and plain text from HTML.
for program in detag detagd; do
  docs=$work/$program
  mkdir "$docs"
  cp "$examples/guide.ipf" "$examples/page.html" "$docs/"
  (
    cd "$docs"
    "$root/usr/bin/$program" guide.ipf i >separate.log
    "$root/usr/bin/$program" guide.ipf u >rebuild.log
    "$root/usr/bin/$program" page.html H >plain.log
  ) || { fail "the packaged $program failed on the examples"; continue; }
  grep -q $'\x01' "$docs/guide.ttt" || fail "$program: guide.ttt holds no marker"
  cmp -s "$docs/guide.ipf" "$docs/guide.dtg" || fail "$program: guide.dtg is not guide.ipf"
  grep -q 'Opening hours' "$docs/page.htxt" || fail "$program: page.htxt lacks the page's text"
  ! grep -q '[<>]' "$docs/page.htxt" || fail "$program: page.htxt still holds markup"
done

[ "$failures" -eq 0 ] || exit 1
echo "the packaged converters round-trip the examples"
