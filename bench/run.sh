#!/usr/bin/env bash
# Times the converter on a large HTML document against cp of the same file, in one run:
# separation into the pair, plain text, and the rebuild, each as a ratio to cp, with the
# peak resident memory. Uses the release build in build-release/.
#   bench/run.sh [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-256}
work="$root/bench/work"
mkdir -p "$work"

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" >/dev/null
detag="$root/build-release/converter/detag"
"$root/bench/make_document.sh" "$work" "$size_mb" >/dev/null

# best_of N CMD...: the shortest wall time of N runs and the CPU time (user + system) of
# that run, in seconds, and the largest peak RSS (KiB).
best_of() {
  local n=$1 best="" cpu="" rss=0 t u s m
  shift
  for _ in $(seq "$n"); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.out" "$@" >/dev/null 2>&1
    read -r t u s m < "$work/time.out"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then
      best=$t
      cpu=$(awk "BEGIN{printf \"%.2f\", $u + $s}")
    fi
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$best $cpu $rss"
}

printf '%-8s %-14s %9s %8s %9s %8s %10s\n' "input" "operation" "seconds" "x cp" "CPU s" "x cp" "peak RSS"
for kind in lf crlf; do
  doc="$work/doc-$kind.html"
  cp "$doc" "$work/copy.html" # warm the page cache
  read -r cp_s cp_cpu cp_rss < <(best_of 3 cp "$doc" "$work/copy.html")
  rm -f "$work/copy.html"
  printf '%-8s %-14s %9s %8s %9s %8s %8d KB\n' "$kind" "cp" "$cp_s" "1.00" "$cp_cpu" "1.00" "$cp_rss"
  for op in "pair h" "plain H" "rebuild u"; do
    set -- $op
    read -r s cpu rss < <(best_of 3 "$detag" "$doc" "$2" g 250)
    ratio=$(awk "BEGIN{printf \"%.2f\", $s / ($cp_s > 0 ? $cp_s : 0.01)}")
    cpu_ratio=$(awk "BEGIN{printf \"%.2f\", $cpu / ($cp_cpu > 0 ? $cp_cpu : 0.01)}")
    printf '%-8s %-14s %9s %8s %9s %8s %8d KB\n' "$kind" "detag $1" "$s" "$ratio" "$cpu" "$cpu_ratio" "$rss"
  done
  if ! cmp -s "$doc" "$work/doc-$kind.hdtg"; then
    echo "rebuilt document differs from doc-$kind.html" >&2
    exit 1
  fi
done
