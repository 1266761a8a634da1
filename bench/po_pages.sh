#!/usr/bin/env bash
# detag-po over the HTML pages of this machine: each page (as it is, and with CR LF line
# ends) extracts, its template passes msgfmt -c, and it builds back byte for byte from its
# own template and from msgen of it. Prints "N of M pages byte for byte", the pages that
# are not UTF-8 and declare no charset (refused: their charset must be named) and every
# other failure.
# Then the time of extract and build on the pages named in the issue, where installed.
#   bench/po_pages.sh [MAX_PAGES]
# Pages come from /usr/share/doc and the Rust book. Debian packages that bring more of them (install them for
# a fuller run): nodejs-doc (the API pages, buffer.html among them), nettle-dev
# (nettle.html), python3-doc, gettext-doc.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
max_pages=${1:-1000}
work="$root/bench/work/po"
rm -rf "$work"
mkdir -p "$work"

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target detag-po >/dev/null
po="$root/build-release/po/detag-po"

# One page, one line ending: 0 when it round-trips; the reason on standard output if not.
check_page() {
  local page=$1 dir=$2
  cp "$page" "$dir/page.html"
  (
    cd "$dir"
    "$po" extract -o page.pot page.html h >/dev/null 2>err || { echo "extract: $(head -c 200 err)"; return 1; }
    msgfmt -c --check-format -o /dev/null page.pot 2>err || { echo "msgfmt: $(grep -v 'initial default' err | head -c 200)"; return 1; }
    "$po" build -o from_pot page.html page.pot h >/dev/null 2>err || { echo "build: $(head -c 200 err)"; return 1; }
    cmp -s page.html from_pot || { echo "not byte for byte from its template"; return 1; }
    msgen -o en.po page.pot 2>/dev/null
    "$po" build -o from_msgen page.html en.po h >/dev/null 2>err || { echo "build msgen: $(head -c 200 err)"; return 1; }
    cmp -s page.html from_msgen || { echo "not byte for byte from msgen"; return 1; }
  )
}

# And the Rust book, where rustup or a Debian package installed it.
folders=(/usr/share/doc)
for book in "$HOME"/.rustup/toolchains/stable-*/share/doc/rust/html/book; do
  [ -d "$book" ] && folders+=("$book")
done
# A page with CR LF line ends; a UTF-16 page (by its byte order mark) converted in its own
# code units, its mark kept.
to_crlf() {
  local charset=
  case $(head -c 2 "$1" | od -An -tx1 | tr -d ' \n') in
    feff) charset=UTF-16BE ;;
    fffe) charset=UTF-16LE ;;
  esac
  if [ -z "$charset" ]; then
    sed 's/\r$//; s/$/\r/' "$1"
  else
    head -c 2 "$1"
    tail -c +3 "$1" | iconv -f "$charset" -t UTF-8 | sed 's/\r$//; s/$/\r/' | iconv -f UTF-8 -t "$charset"
  fi
}

mapfile -t pages < <(find -L "${folders[@]}" -name '*.html' -type f -size -16M 2>/dev/null | sort -u | head -n "$max_pages")
total=0 exact=0 not_utf8=0
for page in "${pages[@]}"; do
  for ending in lf crlf; do
    dir="$work/$ending"
    rm -rf "$dir"
    mkdir -p "$dir"
    source_page=$page
    if [ "$ending" = crlf ]; then
      to_crlf "$page" >"$work/crlf.html"
      source_page="$work/crlf.html"
    fi
    total=$((total + 1))
    if reason=$(check_page "$source_page" "$dir"); then
      exact=$((exact + 1))
    elif [[ "$reason" == *"is not UTF-8"* ]]; then
      not_utf8=$((not_utf8 + 1))
    else
      echo "FAIL $ending $page: $reason"
    fi
  done
done
echo "$exact of $total pages byte for byte ($((total / 2)) pages, LF and CR LF); $not_utf8 refused as not UTF-8"

# Time and peak memory of extract and build on the issue's pages.
for page in /usr/share/doc/nodejs/api/buffer.html /usr/share/doc/nettle-dev/nettle.html; do
  [ -f "$page" ] || { echo "$page: not installed"; continue; }
  cp "$page" "$work/timed.html"
  rm -f "$work/timed.out"
  (
    cd "$work"
    /usr/bin/time -f '%e s %M KiB' -o t1 "$po" extract -o timed.pot timed.html h >/dev/null
    msgen -o timed.po timed.pot 2>/dev/null
    /usr/bin/time -f '%e s %M KiB' -o t2 "$po" build -o timed.out timed.html timed.po h >/dev/null
    echo "$(basename "$page") ($(stat -c %s timed.html) bytes): extract $(cat t1), build $(cat t2)"
  )
done
