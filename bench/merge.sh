#!/usr/bin/env bash
# Times detag-merge and measures its peak memory on documents made here: a 20 MiB HTML
# document (bench/make_document.sh) and its revision with one line in a hundred changed; two
# unrelated 5 MiB documents (the first and the last 5 MiB of that document, other pages);
# 3 MiB of "<>a<>b" with one letter changed in the middle; 3 MiB of "<>", the densest markup
# (an element for every byte), with a letter added in the middle; and a sparse 20 GB file,
# which is refused before it is read. Each figure is the fastest of three runs, page cache warm, with
# the release build in build-release/: wall time, CPU time (user and system), peak resident
# memory, and RSS/docs, that memory over the two documents' size.
#   bench/merge.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/bench/work/merge"
mkdir -p "$work"

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" -j4 >/dev/null
detag="$root/build-release/converter/detag"
merge="$root/build-release/merge/detag-merge"
"$root/bench/make_document.sh" "$root/bench/work" 20 >/dev/null
page="$root/bench/work/doc-lf.html"

mib=$((1024 * 1024))
if [ ! -s "$work/revision-old.htm" ] || [ "$work/revision-old.htm" -ot "$page" ]; then
  head -c $((20 * mib)) "$page" > "$work/revision-old.htm"
  awk 'NR % 100 == 50 { $0 = $0 " (revised)" } { print }' "$work/revision-old.htm" > "$work/revision-new.htm"
  head -c $((5 * mib)) "$page" > "$work/unrelated-old.htm"
  tail -c $((5 * mib)) "$page" > "$work/unrelated-new.htm"
  : > "$work/dense-old.htm"
  block=$(printf '<>a<>b%.0s' $(seq 1000))
  while [ "$(stat -c %s "$work/dense-old.htm")" -lt $((3 * mib)) ]; do printf '%s' "$block" >> "$work/dense-old.htm"; done
  size=$(stat -c %s "$work/dense-old.htm")
  { head -c $((size / 2 / 6 * 6 + 2)) "$work/dense-old.htm"; printf 'c'; tail -c +$((size / 2 / 6 * 6 + 4)) "$work/dense-old.htm"; } \
    > "$work/dense-new.htm"
fi
if [ ! -s "$work/densest-new.htm" ]; then
  : > "$work/densest-old.htm"
  block=$(printf '<>%.0s' $(seq 1000))
  while [ "$(stat -c %s "$work/densest-old.htm")" -lt $((3 * mib)) ]; do printf '%s' "$block" >> "$work/densest-old.htm"; done
  half=$(( $(stat -c %s "$work/densest-old.htm") / 4 * 2 ))
  { head -c $half "$work/densest-old.htm"; printf 'x'; tail -c +$((half + 1)) "$work/densest-old.htm"; } > "$work/densest-new.htm"
fi
rm -f "$work/sparse-new.htm"
truncate -s 20G "$work/sparse-new.htm"

echo "machine: $(nproc) processors, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) of memory; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %8s %8s %7s %7s %8s %9s  %s\n' case "old MiB" "new MiB" "wall s" "CPU s" "RSS MiB" "RSS/docs" "exit, report"
for case in revision unrelated dense densest sparse; do
  old="$work/$case-old.htm"
  new="$work/$case-new.htm"
  [ "$case" = sparse ] && old="$work/unrelated-old.htm"
  # The translator's pair: the old version separated, its text "translated".
  rm -f "${old%.htm}.ttt" "${old%.htm}.ccc"
  "$detag" "$old" h >/dev/null
  sed -i 's/the/der/g' "${old%.htm}.ttt"
  rm -f "${new%.htm}".ttt* "${new%.htm}".ccc*
  # The fastest of three runs, as other work on the machine only ever slows a run down.
  : > "$work/times.out"
  for _ in 1 2 3; do
    rm -f "${new%.htm}".ttt* "${new%.htm}".ccc*
    set +e
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.out" "$merge" "$old" "$new" h > "$work/report.txt" 2> "$work/errors.txt"
    status=$?
    set -e
    tail -n 1 "$work/time.out" >> "$work/times.out"
  done
  read -r wall user system rss < <(sort -n "$work/times.out" | head -n 1)
  docs=$(( $(stat -c %s "$old") + $(stat -c %s "$new") ))
  summary=$(tail -n 2 "$work/report.txt" | head -n 1 | sed 's/  */ /g')
  [ $status -ne 0 ] && summary=$(head -c 150 "$work/errors.txt")
  printf '%-10s %8.1f %8.1f %7s %7.2f %8.1f %9.1f  %s: %s\n' "$case" "$(echo "$(stat -c %s "$old") / $mib" | bc -l)" \
    "$(echo "$(stat -c %s "$new") / $mib" | bc -l)" "$wall" "$(echo "$user + $system" | bc -l)" "$(echo "$rss / 1024" | bc -l)" \
    "$(echo "$rss * 1024 / $docs" | bc -l)" "$status" "$summary"
done
rm -f "$work/sparse-new.htm"
