#!/usr/bin/env bash
# Times the converter against a copy of the same file (cp --reflink=never: a read and a
# write of every byte, as the converter does), on a large HTML document in LF and CR LF
# form: separation into the pair, plain text, and the rebuild. Each figure is the median of
# five runs (wall time, and the CPU time of that run) with the largest peak resident memory;
# beside it the same engine on one thread. Then the small-page run: many small pages, one
# process each, against cp of each page. Uses the release build in build-release/.
#   bench/run.sh [SIZE_MB] [BASELINE_DETAG]
# BASELINE_DETAG: another converter binary to time on the small pages as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-256}
baseline=${2:-}
work="$root/bench/work"
mkdir -p "$work"

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" >/dev/null
detag="$root/build-release/converter/detag"
engine_run="$root/build-release/bench/engine_run"
"$root/bench/make_document.sh" "$work" "$size_mb" >/dev/null

# median_of N CMD...: the median wall time of N runs and the CPU time (user + system) of
# that run, in seconds, and the largest peak RSS (KiB).
median_of() {
  local n=$1 t u s m
  shift
  for _ in $(seq "$n"); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.out" "$@" >/dev/null 2>&1
    read -r t u s m < "$work/time.out"
    echo "$t $(awk "BEGIN{printf \"%.2f\", $u + $s}") $m"
  done | sort -n | awk -v n="$n" '{ wall[NR] = $1; cpu[NR] = $2; if ($3 > rss) rss = $3 }
    END { mid = int((n + 1) / 2); print wall[mid], cpu[mid], rss }'
}

ratio() { awk "BEGIN{printf \"%.2f\", $1 / ($2 > 0 ? $2 : 0.01)}"; }

echo "machine: $(nproc) processors; the engine here: $("$engine_run" --settings)"
echo "document: $size_mb MiB of HTML pages (bench/make_document.sh), median of 5, page cache warm"
echo
printf '%-6s %-10s %7s %7s %6s %8s   %-9s %7s %6s %8s\n' input operation wall "x copy" CPU "RSS MB" "1 thread:" wall "x copy" CPU
for kind in lf crlf; do
  doc="$work/doc-$kind.html"
  cp --reflink=never "$doc" "$work/copy.html" # warm the page cache
  read -r copy_s copy_cpu copy_rss < <(median_of 5 cp --reflink=never "$doc" "$work/copy.html")
  rm -f "$work/copy.html"
  printf '%-6s %-10s %7s %7s %6s %8.1f\n' "$kind" copy "$copy_s" 1.00 "$copy_cpu" "$(ratio "$copy_rss" 1024)"
  for op in "pair h" "plain H" "rebuild u"; do
    set -- $op
    read -r s cpu rss < <(median_of 5 "$detag" "$doc" "$2" g 250)
    read -r s1 cpu1 _ < <(median_of 5 "$engine_run" --threads 1 -- "$doc" "$2" g 250)
    printf '%-6s %-10s %7s %7s %6s %8.1f   %-9s %7s %7s %6s\n' "$kind" "$1" "$s" "$(ratio "$s" "$copy_s")" "$cpu" \
      "$(ratio "$rss" 1024)" "" "$s1" "$(ratio "$s1" "$copy_s")" "$cpu1"
  done
  if ! cmp -s "$doc" "$work/doc-$kind.hdtg"; then
    echo "rebuilt document differs from doc-$kind.html" >&2
    exit 1
  fi
done

# Small pages, one process each: the first pages' worth of the document, cut into pages.
pages="$work/pages"
count=5000
page_size=6000
if [ "$(find "$pages" -name '*.html' 2>/dev/null | wc -l)" -ne "$count" ]; then
  rm -rf "$pages"
  mkdir -p "$pages"
  head -c $((count * page_size)) "$work/doc-lf.html" | split -b "$page_size" -d -a 4 - "$pages/p"
  for f in "$pages"/p*; do mv "$f" "$f.html"; done
fi
# The small pages, one process each, every page by each program in turn (so that a change of
# the machine's load falls on all of them alike): the microseconds a page, on average, for
# cp and for each converter and operation.
echo
echo "small pages: $count pages of $page_size bytes, one process each; microseconds a page, each page by each in turn"
programs=("$detag" ${baseline:+"$baseline"})
declare -A total
for op in h H u; do
  for page in "$pages"/*.html; do
    if [ "$op" = h ]; then
      t0=${EPOCHREALTIME/./}; cp --reflink=never "$page" "$page.copy"; t1=${EPOCHREALTIME/./}
      total[copy]=$(( ${total[copy]:-0} + t1 - t0 ))
    fi
    for i in "${!programs[@]}"; do
      t0=${EPOCHREALTIME/./}; "${programs[$i]}" "$page" "$op" g 250 >/dev/null 2>&1 || true; t1=${EPOCHREALTIME/./}
      total[$i$op]=$(( ${total[$i$op]:-0} + t1 - t0 ))
    done
  done
done
printf '%-10s %8s\n' copy $(( total[copy] / count ))
for op in h H u; do
  line=$(printf '%-10s %8s' "detag $op" $(( total[0$op] / count )))
  [ -n "$baseline" ] && line+=$(printf '   baseline %8s   x %s' $(( total[1$op] / count )) \
    "$(awk "BEGIN{printf \"%.2f\", ${total[0$op]} / ${total[1$op]}}")")
  echo "$line"
done
rm -f "$pages"/*.copy "$pages"/*.httt "$pages"/*.hccc "$pages"/*.htxt "$pages"/*.hdtg
