#!/usr/bin/env bash
# Real documents of this machine through a separation and a rebuild: the HTML pages under
# /usr/share/doc (or the folders given) and the IPF files of ../shared/corpus when present,
# each as stored (LF, mostly) and converted to CR LF. A document passes when its rebuilt
# document equals it byte for byte and neither run wrote anything to standard error (no
# warning, no note). Prints, for each build and line-end form, "N of M pages: separated and
# rebuilt byte for byte, no warning", and the documents that did not pass.
# usage: bench/real_pages.sh [FOLDER...]      LIMIT=N takes the first N pages of each kind
set -uo pipefail
detag_root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$detag_root/build}
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(/usr/share/doc)
corpus=$detag_root/../shared/corpus/ipf
limit=${LIMIT:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

list_pages() {
  find "${folders[@]}" -type f \( -name '*.html' -o -name '*.htm' \) -size +0 2>/dev/null | sort |
    if [ "$limit" -gt 0 ]; then head -n "$limit"; else cat; fi
}

# try PROGRAM OPTION FILE CRLF: 0 when the document comes back byte for byte, silently.
try() {
  local program=$1 option=$2 file=$3 crlf=$4 doc=$work/doc.$5
  rm -f "$work"/doc.*
  if [ "$crlf" = 1 ]; then sed 's/$/\r/' "$file" >"$doc"; else cp "$file" "$doc"; fi
  (cd "$work" && "$program" "doc.$5" "$option" >/dev/null 2>"$work/err1" &&
    "$program" "doc.$5" u >/dev/null 2>"$work/err2") || return 1
  [ ! -s "$work/err1" ] && [ ! -s "$work/err2" ] && cmp -s "$doc" "$work/doc.dtg"
}

mapfile -t pages < <(list_pages)
ipfs=()
[ -d "$corpus" ] && mapfile -t ipfs < <(find "$corpus" -name '*.ipf' | sort)
status=0
for name in detag detagd; do
  program=$build/converter/$name
  for crlf in 0 1; do
    form=$([ $crlf = 1 ] && echo "CR LF" || echo "as stored")
    for kind in html ipf; do
      if [ $kind = html ]; then files=("${pages[@]}") option=h ext=htm; else files=("${ipfs[@]}") option=i ext=ipf; fi
      [ ${#files[@]} -eq 0 ] && continue
      passed=0
      failed=()
      for file in "${files[@]}"; do
        if try "$program" $option "$file" $crlf $ext; then passed=$((passed + 1)); else failed+=("$file"); fi
      done
      echo "$name, $kind, $form: ${passed} of ${#files[@]} pages: separated and rebuilt byte for byte, no warning"
      for file in "${failed[@]}"; do echo "  not passed: $file"; status=1; done
    done
  done
done
exit $status
