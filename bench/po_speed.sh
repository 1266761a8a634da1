#!/usr/bin/env bash
# Time and peak memory of detag-po extract and build (the build from an English
# translation made with msgen) on the API page buffer.html of Debian's nodejs-doc and on a
# 32 MiB HTML document joined from the machine's UTF-8 pages, with the peak memory as a
# multiple of the page (the speed table's goal: within 0.5 s each, under 3 times the page); beside them translate-toolkit's
# html2po and po2html where they are installed and finish within TIMEOUT seconds. Each
# figure is the median wall time of RUNS runs, with the largest peak resident memory.
#   bench/po_speed.sh [RUNS] [TIMEOUT]
# Debian packages: nodejs-doc (the page), translate-toolkit (the peers; optional).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
limit=${2:-600}
work="$root/bench/work/po-speed"
mkdir -p "$work"

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target detag-po >/dev/null
po="$root/build-release/po/detag-po"

# timed N CMD...: "SECONDS s, PEAK MB (RATIO x the page)" for the median of N runs; "did not finish" when a
# run fails or takes longer than the limit.
timed() {
  local n=$1 times=() peak=0 t m
  shift
  for _ in $(seq "$n"); do
    if ! /usr/bin/time -f '%e %M' -o "$work/time.out" timeout "$limit" "$@" >/dev/null 2>"$work/err.out"; then
      echo "did not finish ($(tail -n 1 "$work/err.out" | head -c 120))"
      return
    fi
    read -r t m < <(tail -n 1 "$work/time.out")
    times+=("$t")
    [ "$m" -gt "$peak" ] && peak=$m
  done
  printf '%s s, %d MB (%s x the page)' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (n + 1) / 2 ))p")" \
    $((peak / 1024)) "$(awk "BEGIN{printf \"%.1f\", $peak * 1024 / $(stat -c %s "$work/doc.html")}")"
}

# A 32 MiB document of the machine's pages that are UTF-8, joined.
make_large() {
  local out=$1 want=$((32 * 1024 * 1024))
  [ -s "$out" ] && [ "$(stat -c %s "$out")" -ge "$want" ] && return
  : >"$out"
  while [ "$(stat -c %s "$out")" -lt "$want" ]; do
    while IFS= read -r page; do
      iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 || continue
      cat "$page" >>"$out"
      [ "$(stat -c %s "$out")" -ge "$want" ] && break
    done < <(find /usr/share/doc -name '*.html' -type f -size +2k | sort)
  done
}

report() {
  local label=$1 page=$2 peer_runs=$3
  cp "$page" "$work/doc.html"
  cd "$work"
  rm -f doc.pot doc.po doc.out
  local extract build
  extract=$(timed "$runs" "$po" extract -o doc.pot doc.html h)
  msgen -o doc.po doc.pot 2>/dev/null
  build=$(timed "$runs" "$po" build -o doc.out doc.html doc.po h)
  rm -f doc.out.~*~
  echo "$label ($(stat -c %s doc.html) bytes, $(grep -c '^msgid ' doc.pot) entries)"
  echo "  detag-po extract: $extract"
  echo "  detag-po build:   $build"
  if command -v html2po >/dev/null && command -v po2html >/dev/null; then
    rm -f peer.po peer.html
    echo "  html2po:          $(timed "$peer_runs" html2po --progress=none doc.html peer.po)"
    if [ -s peer.po ]; then
      echo "  po2html:          $(timed "$peer_runs" po2html --progress=none -t doc.html peer.po peer.html)"
    else
      echo "  html2po gave no PO file: $(grep -m1 -o 'Error processing.*' "$work/err.out" | head -c 160)"
    fi
  else
    echo "  html2po, po2html: not installed (Debian package translate-toolkit)"
  fi
  cd - >/dev/null
}

page=/usr/share/doc/nodejs/api/buffer.html
if [ -f "$page" ]; then
  report "buffer.html" "$page" 3
else
  echo "$page: not installed (Debian package nodejs-doc)"
fi
make_large "$work/large.html"
report "32 MiB document" "$work/large.html" 1
