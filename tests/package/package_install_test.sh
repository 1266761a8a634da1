#!/usr/bin/env bash
# The packages install with dpkg into a scratch root whose package database holds this
# system's installed dependencies: the front end waits for the converter package, the
# converter programs work from there without Qt, and removal leaves no file behind.
# Usage: package_install_test.sh PACKAGES_DIR EXAMPLES_DIR FRONTEND_BUILT(0|1)
set -euo pipefail
packages=$1
examples=$2
frontend=$3
source "$(dirname "$0")/package_checks.sh"

mapfile -t names < <(package_names "$frontend")
detag_deb=$(package_deb "$packages" detag)
version=$(dpkg-deb -f "$detag_deb" Version)
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
dpkg_root() { dpkg --root="$root" --log=/dev/null "$@" >"$work/dpkg.log" 2>&1; }
installed() { dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }

# The scratch database: every dependency but detag, as installed on this system, with
# no files.
native=$(dpkg --print-architecture)
for name in "${names[@]}"; do
  dpkg-deb -f "$(package_deb "$packages" "$name")" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'
done | sort -u | grep -vxE 'detag|' | while read -r package; do
  # On a machine with a second architecture, a library is installed once for each: take
  # this machine's own.
  dpkg-query -s "$package:$native" >/dev/null 2>&1 && package="$package:$native"
  if ! dpkg-query -s "$package" >>"$admin/status" 2>/dev/null; then
    echo "FAIL: the dependency $package is not installed on this system" >&2
    exit 1
  fi
  echo >>"$admin/status"
  list=$(dpkg-query -W -f='${binary:Package}' "$package")
  touch "$admin/info/$list.list"
done

if [ "$frontend" = 1 ]; then
  detag2_deb=$(package_deb "$packages" detag2)
  # Alone, detag2 is unpacked but waits for detag, and for nothing else.
  ! dpkg_root -i "$detag2_deb" || fail "detag2 was set up without detag"
  grep -qF "detag2 depends on detag (= $version)" "$work/dpkg.log" || fail "dpkg did not hold detag2 back for detag (= $version)"
  if grep 'depends on' "$work/dpkg.log" | grep -vqF 'depends on detag ('; then
    fail "detag2 has dependencies this system does not meet: $(grep 'depends on' "$work/dpkg.log")"
  fi
fi
dpkg_root -i "$detag_deb" || { cat "$work/dpkg.log" >&2; fail "dpkg could not install detag"; }
if [ "$frontend" = 1 ]; then
  dpkg_root --configure detag2 || { cat "$work/dpkg.log" >&2; fail "dpkg could not set up detag2 after detag"; }
fi
for name in "${names[@]}"; do
  installed "$name" || fail "$name is not installed in the scratch root"
done

# The converter package's programs: no Qt, every library found, and the round trip on
# the examples.
mapfile -t programs < <(dpkg-query --admindir="$admin" -L detag | grep '^/usr/bin/')
[ ${#programs[@]} -ge 2 ] || fail "detag installs ${#programs[@]} programs"
for program in "${programs[@]}"; do
  libraries=$(ldd "$root$program")
  ! grep -q 'not found' <<<"$libraries" || fail "$program needs libraries that are not found"
  ! grep -qi 'qt' <<<"$libraries" || fail "$program links Qt: $(grep -i qt <<<"$libraries")"
done
for program in detag detagd; do
  docs=$work/$program
  mkdir "$docs"
  cp "$examples/guide.ipf" "$examples/page.html" "$docs/"
  (
    cd "$docs"
    "$root/usr/bin/$program" guide.ipf i >separate.log
    "$root/usr/bin/$program" guide.ipf u >rebuild.log
    "$root/usr/bin/$program" page.html H >plain.log
  ) || { fail "the installed $program failed on the examples"; continue; }
  grep -q $'\x01' "$docs/guide.ttt" || fail "$program: guide.ttt holds no marker"
  cmp -s "$docs/guide.ipf" "$docs/guide.dtg" || fail "$program: guide.dtg is not guide.ipf"
  grep -q 'Opening hours' "$docs/page.htxt" || fail "$program: page.htxt lacks the page's text"
  ! grep -q '[<>]' "$docs/page.htxt" || fail "$program: page.htxt still holds markup"
done

# The front end finds its libraries and starts: still running when stopped after a while.
if [ "$frontend" = 1 ]; then
  ! ldd "$root/usr/bin/detag2" | grep -q 'not found' || fail "detag2 needs libraries that are not found"
  status=0
  QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/detag2" >"$work/detag2.log" 2>&1 || status=$?
  [ "$status" = 124 ] || fail "the installed detag2 ended with status $status: $(cat "$work/detag2.log")"
fi

# Removal: detag stays while detag2 needs it; purging both leaves no file.
if [ "$frontend" = 1 ]; then
  ! dpkg_root -r detag || fail "dpkg removed detag while detag2 needs it"
fi
dpkg_root -P "${names[@]}" || { cat "$work/dpkg.log" >&2; fail "dpkg could not purge ${names[*]}"; }
left=$(find "$root/usr" ! -type d 2>/dev/null || true)
[ -z "$left" ] || fail "files left after purging: $left"

finish "${names[*]} installed with dpkg; the installed converters round-trip the examples"
