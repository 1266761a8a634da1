#!/usr/bin/env bash
# Time and peak memory of detag-po extract and build (the build from an English
# translation made with msgen, and from a pseudo-translation of it whose every entry is
# translated: bench/po_swap_case.pl swaps the case of the text, the pieces kept) on the API
# page buffer.html of Debian's nodejs-doc and on a 32 MiB HTML document joined from the
# machine's UTF-8 pages, one row for each with its ratio to the page and the speed table's
# goal beside it (within 0.5 s each, under 3 times the page's memory). The runs are
# interleaved: each round runs every command once, in turn, so that a change of the
# machine's load falls on all of them alike; each figure is the median wall time of the rounds (the lowest and highest in brackets), with the largest peak
# resident memory. Given a baseline (a detag-po built from another commit), each of its runs
# comes right after the same run of this tree, its figures are printed beside them, and its
# outputs are compared byte for byte with this tree's. Beside them translate-toolkit's
# html2po and po2html where they are installed and finish within TIMEOUT seconds.
#   bench/po_speed.sh [RUNS] [TIMEOUT] [BASELINE_DETAG_PO]
# Debian packages: nodejs-doc (the page), translate-toolkit (the peers; optional).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
limit=${2:-600}
baseline=${3:-}
work="$root/bench/work/po-speed"
mkdir -p "$work"
goal_seconds=0.5
goal_ratio=3

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target detag-po >/dev/null
programs=("$root/build-release/po/detag-po" ${baseline:+"$baseline"})
labels=(now ${baseline:+before})

# measure NAME CMD...: runs CMD once, adding "seconds peak_kb" to $work/times/NAME; a run that
# fails or takes longer than the limit adds "failed".
measure() {
  local name=$1 t0 t1 peak
  shift
  t0=${EPOCHREALTIME/./}
  if /usr/bin/time -f '%M' -o "$work/time.out" timeout "$limit" "$@" >/dev/null 2>"$work/err.out"; then
    t1=${EPOCHREALTIME/./}
    peak=$(tail -n 1 "$work/time.out")
    awk -v us=$((t1 - t0)) -v kb="$peak" 'BEGIN { printf "%.3f %d\n", us / 1e6, kb }' >>"$work/times/$name"
  else
    echo "failed $(tail -n 1 "$work/err.out" | head -c 120)" >>"$work/times/$name"
  fi
}

# figures NAME: "SECONDS s (LOW-HIGH), PEAK MB (RATIO x the page)", or why it did not finish.
figures() {
  local page_bytes
  page_bytes=$(stat -c %s "$work/doc.html")
  if grep -q '^failed' "$work/times/$1"; then
    echo "did not finish ($(grep -m1 '^failed' "$work/times/$1" | cut -c8-))"
    return
  fi
  sort -n -k1 "$work/times/$1" | awk -v bytes="$page_bytes" '
    { t[NR] = $1; if ($2 > peak) peak = $2 }
    END { printf "%.3f s (%.3f-%.3f), %d MB (%.1f x the page)", t[int((NR + 1) / 2)], t[1], t[NR],
          peak / 1024, peak * 1024 / bytes }'
}

# against NAME: whether the median and the peak meet the goal.
against() {
  local page_bytes
  page_bytes=$(stat -c %s "$work/doc.html")
  grep -q '^failed' "$work/times/$1" && { echo "not met"; return; }
  sort -n -k1 "$work/times/$1" | awk -v bytes="$page_bytes" -v s="$goal_seconds" -v r="$goal_ratio" '
    { t[NR] = $1; if ($2 > peak) peak = $2 }
    END { time_ok = t[int((NR + 1) / 2)] <= s; memory_ok = peak * 1024 < r * bytes
          printf "time %s, memory %s", time_ok ? "met" : "not met", memory_ok ? "met" : "not met" }'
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
  local label=$1 page=$2 peer_runs=$3 i r
  cp "$page" "$work/doc.html"
  cd "$work"
  mkdir -p times
  rm -f times/* doc.pot doc.po doc-*.pot doc-*.out doc-*.out.~*~
  "${programs[0]}" extract -o doc.pot doc.html h >/dev/null
  msgen -o doc.po doc.pot 2>/dev/null
  perl "$root/bench/po_swap_case.pl" <doc.po >doc-translated.po
  local load_before
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  for r in $(seq "$runs"); do
    for i in "${!programs[@]}"; do
      measure "extract-${labels[$i]}" "${programs[$i]}" extract -o "doc-${labels[$i]}.pot" doc.html h
    done
    for i in "${!programs[@]}"; do
      measure "build-${labels[$i]}" "${programs[$i]}" build -o "doc-${labels[$i]}.out" doc.html doc.po h
    done
    for i in "${!programs[@]}"; do
      measure "translated-${labels[$i]}" "${programs[$i]}" build -o "doc-${labels[$i]}-translated.out" doc.html \
        doc-translated.po h
    done
  done
  rm -f doc-*.out.~*~ doc-*.pot.~*~
  echo "$label ($(stat -c %s doc.html) bytes, $(grep -c '^msgid ' doc.pot) entries), $runs interleaved rounds," \
    "load $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after"
  printf '  %-20s %-22s %s\n' "run" "goal" "figures"
  for run in extract build translated; do
    for i in "${!programs[@]}"; do
      printf '  %-20s %-22s %s; %s\n' "$run, ${labels[$i]}" "$goal_seconds s, under $goal_ratio x" \
        "$(figures "$run-${labels[$i]}")" "$(against "$run-${labels[$i]}")"
    done
  done
  if [ -n "$baseline" ]; then
    local same=identical
    cmp -s doc-now.pot doc-before.pot || same="different (doc-now.pot, doc-before.pot)"
    cmp -s doc-now.out doc-before.out || same="$same; builds different (doc-now.out, doc-before.out)"
    cmp -s doc-now-translated.out doc-before-translated.out ||
      same="$same; translated builds different (doc-now-translated.out, doc-before-translated.out)"
    echo "  outputs of now and before: $same"
  fi
  if command -v html2po >/dev/null && command -v po2html >/dev/null; then
    rm -f peer.po peer.html times/peer-*
    for _ in $(seq "$peer_runs"); do measure peer-html2po html2po --progress=none doc.html peer.po; done
    echo "  html2po:          $(figures peer-html2po)"
    if [ -s peer.po ]; then
      for _ in $(seq "$peer_runs"); do measure peer-po2html po2html --progress=none -t doc.html peer.po peer.html; done
      echo "  po2html:          $(figures peer-po2html)"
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
