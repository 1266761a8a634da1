#!/usr/bin/env bash
# The check for text hidden in pieces of an HTML page, on a page that calls for it at every
# tag: the document of bench/make_document.sh with a quoted '>' planted in every tag
# (title="a>b"), so that every piece passes a quoted '>' and a browser ends each where its
# piece ends. Separates it as HTML (h and H: the check runs) and as the custom markup < >
# (c: the same pair, no check), each pinned to one processor, with wall time and peak
# resident memory (GNU time). Uses the release build in build-release/.
#   hidden_text.sh [SIZE_MB] [CPU] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-256}
cpu=${2:-10}
rounds=${3:-3}
work="$root/bench/work"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF >/dev/null
cmake --build "$root/build-release" --target engine_run >/dev/null
engine_run="$root/build-release/bench/engine_run"

"$root/bench/make_document.sh" "$work" "$size_mb" >/dev/null
page="$work/quoted-gt-$size_mb.html"
if [ ! -s "$page" ] || [ "$page" -ot "$work/doc-lf.html" ]; then
  sed -E 's/<([A-Za-z][A-Za-z0-9]*)/<\1 title="a>b"/g' "$work/doc-lf.html" > "$page"
  truncate -s $((size_mb * 1024 * 1024)) "$page"
fi
echo "page: $page ($(stat -c %s "$page") bytes), every tag holding title=\"a>b\"; processor $cpu"
for _ in $(seq "$rounds"); do
  for run in h H "c < >"; do
    # shellcheck disable=SC2086 # the run's arguments are words
    /usr/bin/time -f "  $run: %e s %M KB" taskset -c "$cpu" "$engine_run" -- "$page" $run >/dev/null 2>"$work/hidden_text.err" ||
      { cat "$work/hidden_text.err" >&2; exit 1; }
    tail -n 1 "$work/hidden_text.err"
    grep -c "hide" "$work/hidden_text.err" | sed "s/^/    notes naming hidden text: /" || true
  done
done
