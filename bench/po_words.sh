#!/usr/bin/env bash
# What detag-po offers a translator, against a browser's parser: for every UTF-8 HTML page
# under /usr/share/doc (and the Rust book where rustup or a Debian package installed it),
# the words that python3-html5lib shows as text (outside script, style, template and
# elements marked translate="no" or class notranslate) that no entry of `detag-po extract`
# offers. Lists each page with a missed word (with the reason, where it is a known one) and
# the totals; exits 1 when a page misses a word for no known reason.
#   bench/po_words.sh [FOLDER...]      LIMIT=N takes the first N pages
# The round trip of the same pages, byte for byte, is bench/po_pages.sh's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
limit=${LIMIT:-0}
folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
  folders=(/usr/share/doc)
  for book in /usr/share/doc/rust-doc/html/book "$HOME"/.rustup/toolchains/stable-*/share/doc/rust/html/book; do
    [ -d "$book" ] && folders+=("$book") && echo "the Rust book: $book"
  done
  [ ${#folders[@]} -eq 1 ] && echo "the Rust book: not on this machine"
fi

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target detag-po >/dev/null

mapfile -t pages < <(find -L "${folders[@]}" -type f \( -name '*.html' -o -name '*.htm' \) -size -16M 2>/dev/null |
  sort -u | if [ "$limit" -gt 0 ]; then head -n "$limit"; else cat; fi)
# Debian's own python: python3-html5lib is installed for it.
exec /usr/bin/python3 "$root/bench/po_words.py" "$root/build-release/po/detag-po" "${pages[@]}"
