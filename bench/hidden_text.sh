#!/usr/bin/env bash
# The check for text hidden in pieces of an HTML page, on pages that call for it at every
# tag: a quoted '>' planted in every tag (title="a>b", bench/plant_quoted_gt.py), so that
# every piece passes a quoted '>'. Two pages of SIZE_MB: this machine's HTML pages joined
# by bench/make_document.sh (a few of them do hide text in pieces, so a browser's reading
# runs through most of the page), and its generated pages (nothing hidden: every piece is
# settled by a look at its first tag). Each is separated as HTML (h and H: the check runs)
# and as the custom markup < > (c: the same pair, no check), pinned to one processor, with
# wall time and peak resident memory (GNU time). Uses the release build in build-release/.
# Given a baseline (the release build of another commit), each of its runs comes right after
# the same run of this tree, and their warnings and notes must be the same, byte for byte
# (the script fails at the first that differs).
#   hidden_text.sh [SIZE_MB] [CPU] [ROUNDS] [BASELINE_BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-256}
cpu=${2:-10}
rounds=${3:-3}
baseline=${4:-}
work="$root/bench/work"
size=$((size_mb * 1024 * 1024))
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF >/dev/null
cmake --build "$root/build-release" --target engine_run >/dev/null
builds=("$root/build-release" ${baseline:+"$baseline"})
labels=(now ${baseline:+before})

"$root/bench/make_document.sh" "$work" "$size_mb" >/dev/null
"$root/bench/make_document.sh" "$work/generated" "$size_mb" /nonexistent >/dev/null
plant() { # plant SOURCE PAGE
  if [ ! -s "$2" ] || [ "$2" -ot "$1" ]; then python3 "$root/bench/plant_quoted_gt.py" "$1" "$2" "$size"; fi
}
plant "$work/doc-lf.html" "$work/quoted-gt-pages.html"
plant "$work/generated/doc-lf.html" "$work/quoted-gt-generated.html"

echo "pages of $size bytes, every tag holding title=\"a>b\"; processor $cpu; $rounds rounds"
for _ in $(seq "$rounds"); do
  for page in "$work/quoted-gt-pages.html" "$work/quoted-gt-generated.html"; do
    for run in h H "c < >"; do
      for b in "${!builds[@]}"; do
        # shellcheck disable=SC2086 # the run's arguments are words
        if ! /usr/bin/time -f "%e s %M KB" -o "$work/hidden_text.time" taskset -c "$cpu" \
          "${builds[$b]}/bench/engine_run" -- "$page" $run >/dev/null 2>"$work/hidden_text.err.$b"; then
          cat "$work/hidden_text.err.$b" >&2
          exit 1
        fi
        places=$(grep -c " hides \"" "$work/hidden_text.err.$b" || true)
        more=$(sed -n 's/^DETAG Note: \([0-9]*\) more places.*/\1/p' "$work/hidden_text.err.$b")
        echo "  $(basename "$page") $run, ${labels[$b]}: $(cat "$work/hidden_text.time"), places named $places, more ${more:-0}"
      done
      if [ -n "$baseline" ] && ! cmp -s "$work/hidden_text.err.0" "$work/hidden_text.err.1"; then
        echo "the warnings and notes of $(basename "$page") $run differ from the baseline's:" >&2
        diff "$work/hidden_text.err.1" "$work/hidden_text.err.0" | head -20 >&2
        exit 1
      fi
    done
  done
done
