#!/usr/bin/env bash
# `cmake --install` into a temporary prefix puts the programs, the manual pages, the desktop
# entry and the icon where a Debian system looks for them; every program has its manual page,
# the installed pages render, and each page's SEE ALSO names every other program's page.
# Usage: install_tree_test.sh BUILD_DIR FRONTEND_BUILT(0|1)
set -euo pipefail
build=$1
frontend=$2
source "$(dirname "$0")/package_checks.sh"

prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

expected=(bin/detag bin/detagd share/man/man1/detag.1.gz share/man/man1/detagd.1.gz
          share/doc/detag/README.md.gz share/doc/detag/examples/guide.ipf share/doc/detag/examples/page.html)
frontend_files=(bin/detag2 share/man/man1/detag2.1.gz share/applications/detag2.desktop
                share/icons/hicolor/32x32/apps/detag2.xpm)
if [ "$frontend" = 1 ]; then
  expected+=("${frontend_files[@]}")
else
  for file in "${frontend_files[@]}"; do
    [ ! -e "$prefix/$file" ] || fail "$file is installed although detag2 is not built"
  done
fi
for file in "${expected[@]}"; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
for program in detag detagd detag2; do
  [ ! -e "$prefix/bin/$program" ] || [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# detagd(1) is a link to detag(1), which names both programs.
man1=$prefix/share/man/man1
[ "$(readlink "$man1/detagd.1.gz")" = detag.1.gz ] || fail "detagd.1.gz is not a link to detag.1.gz"
for program in "$prefix"/bin/*; do
  [ -e "$man1/$(basename "$program").1.gz" ] || fail "$(basename "$program") has no manual page in share/man/man1"
done

# The names each page goes by: its own, and those of the links to it.
declare -A names_of
for page in "$man1"/*.1.gz; do
  target=$page
  [ ! -L "$page" ] || target=$man1/$(readlink "$page")
  names_of[$target]+=" $(basename "$page" .1.gz)"
done
for page in "${!names_of[@]}"; do
  # Wide and in ASCII, so that no name is broken across lines or given another hyphen.
  see_also=$(LC_ALL=C MANWIDTH=250 man -l "$page" 2>/dev/null | sed -n '/^SEE ALSO/,/^[A-Z]/p')
  [ -n "$see_also" ] || { fail "$(basename "$page") has no SEE ALSO section"; continue; }
  for other in "${!names_of[@]}"; do
    [ "$other" != "$page" ] || continue
    named=0
    for name in ${names_of[$other]}; do
      grep -qE "(^|[^a-z0-9-])$name\(1\)" <<<"$see_also" && named=1
    done
    first=${names_of[$other]# }
    [ "$named" = 1 ] || fail "$(basename "$page"): SEE ALSO does not name ${first%% *}(1)"
  done
done
for page in "$man1"/*.1.gz; do
  name=$(basename "$page" .1.gz)
  if ! text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err"); then
    fail "man -l $page failed"
  fi
  [ ! -s "$work/man.err" ] || fail "man -l $page warns: $(cat "$work/man.err")"
  grep -A1 '^NAME' <<<"$text" | grep -qw "$name" || fail "$page: NAME does not name $name"
done

if [ "$frontend" = 1 ]; then
  entry=$prefix/share/applications/detag2.desktop
  desktop-file-validate "$entry" || fail "detag2.desktop does not validate"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$exec_program" ] || fail "the desktop entry runs $exec_program, which is not installed"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  icon_file=$prefix/share/icons/hicolor/32x32/apps/$icon.xpm
  [ -e "$icon_file" ] || fail "the desktop entry's icon $icon is not installed"
  # An XPM's first string holds width, height, colours and characters per pixel.
  grep -q '^"32 32 ' "$icon_file" || fail "$icon_file is not 32 by 32 pixels, as its folder says"
fi

finish "install tree: ${#expected[@]} files in place"
