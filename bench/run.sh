#!/usr/bin/env bash
# Times the converter against a copy of the same file (cp --reflink=never: a read and a
# write of every byte, as the converter does) on a large HTML document in LF and CR LF form,
# and prints one row for each goal of the speed table, with its ratio:
#   - h, H, u (LF and CR LF) and i pinned to one processor (taskset), against cp pinned
#     to the same processor; h and H also as the custom markup < > (c and C), which writes
#     the same files without the HTML check for text hidden in pieces, the separation alone;
#   - h with the threads the program chooses against h on one thread (engine_run
#     --threads 1), on the machine as it is (idle, where nothing else runs) and with every
#     processor kept busy by as many spinning processes (the program then chooses one);
#   - the CPU time of h on all threads (as many as an idle machine gives, forced) against
#     a one-thread h, and of c < > (the separation alone) likewise;
#   - the write calls of a run on a 4 KB page with standard output a file (strace);
#   - detag-po extract and build on a 32 MiB page (bench/po_speed.sh), last.
# The runs are interleaved: each round runs every command once, in turn, so that a change of
# the machine's load falls on all of them alike. Each figure is the median of the rounds,
# with the lowest and highest beside it; the machine's load is printed before and after.
# With a baseline build (a release tree of another commit holding converter/detag and
# bench/engine_run), each run of it comes right after the same run of this tree, and its
# figures are printed beside them. Then the small-page run: many small pages, one process
# each, against cp of each page. Uses the release build in build-release/.
#   bench/run.sh [SIZE_MB] [ROUNDS] [BASELINE_BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-256}
rounds=${2:-5}
baseline=${3:-}
work="$root/bench/work"
mkdir -p "$work"

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" >/dev/null
"$root/bench/make_document.sh" "$work" "$size_mb" >/dev/null

builds=("$root/build-release" ${baseline:+"$baseline"})
labels=(now ${baseline:+before})
# The processor the pinned runs share: the last one this shell may use.
cpu=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')
busy_pids=()
stop_busy() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy_pids=()
}
trap stop_busy EXIT
start_busy() {
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    busy_pids+=($!)
  done
}

# measure NAME CMD...: runs CMD once, adding "wall cpu" (seconds) to $work/times/NAME.
mkdir -p "$work/times"
rm -f "$work/times/"*
measure() {
  local name=$1 t0 t1 u s
  shift
  t0=${EPOCHREALTIME/./}
  if ! /usr/bin/time -f '%U %S' -o "$work/time.out" "$@" >/dev/null 2>&1; then
    echo "failed: $*" >&2
    exit 1
  fi
  t1=${EPOCHREALTIME/./}
  read -r u s < "$work/time.out"
  echo "$(( t1 - t0 )) $u $s" | awk '{ printf "%.3f %.2f\n", $1 / 1e6, $2 + $3 }' >> "$work/times/$name"
}
# figures NAME COLUMN: "median low high" of a column (1 wall, 2 CPU) of NAME's runs.
figures() {
  sort -n -k"$2" "$work/times/$1" | awk -v c="$2" '{ v[NR] = $c } END { printf "%s %s %s\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
ratio() { awk "BEGIN{printf \"%.2f\", $1 / ($2 > 0 ? $2 : 0.001)}"; }

# One round of every run. u rebuilds the pair that h made of doc-KIND; i separates the LF
# document under IPF's characters, through a link of its own, so that its pair does not
# replace h's (which would keep the old pair as a backup each time).
one_round() {
  local kind doc b
  for kind in lf crlf; do
    doc="$work/doc-$kind.html"
    measure "copy-$kind" taskset -c "$cpu" cp --reflink=never "$doc" "$work/copy.html"
    for b in "${!builds[@]}"; do
      local detag="${builds[$b]}/converter/detag"
      [ "$kind" = lf ] && measure "$b-h-pinned" taskset -c "$cpu" "$detag" "$doc" h
      [ "$kind" = lf ] && measure "$b-H-pinned" taskset -c "$cpu" "$detag" "$doc" H
      [ "$kind" = lf ] && measure "$b-c-pinned" taskset -c "$cpu" "$detag" "$doc" c '<' '>'
      [ "$kind" = lf ] && measure "$b-C-pinned" taskset -c "$cpu" "$detag" "$doc" C '<' '>'
      [ "$kind" = lf ] && measure "$b-i-pinned" taskset -c "$cpu" "$detag" "$work/doc-ipf.html" i
      "$detag" "$doc" h >/dev/null 2>&1 # the pair that u rebuilds
      measure "$b-u-$kind-pinned" taskset -c "$cpu" "$detag" "$doc" u
    done
  done
  doc="$work/doc-lf.html"
  for b in "${!builds[@]}"; do
    local engine_run="${builds[$b]}/bench/engine_run"
    measure "$b-h-all" "$engine_run" -- "$doc" h
    measure "$b-h-one" "$engine_run" --threads 1 -- "$doc" h
    measure "$b-h-forced" "$engine_run" --threads "$all_threads" -- "$doc" h
    measure "$b-c-one" "$engine_run" --threads 1 -- "$doc" c '<' '>'
    measure "$b-c-forced" "$engine_run" --threads "$all_threads" -- "$doc" c '<' '>'
  done
  echo "$("$root/build-release/bench/engine_run" --settings)" >> "$work/times/chosen"
}

# With every processor busy, the wall time of a run is mostly what the scheduler gives it, and
# the first run of a pair tends to get less: every other round runs the two the other way round.
busy_round() {
  local doc="$work/doc-lf.html" b order=$1
  for b in "${!builds[@]}"; do
    local engine_run="${builds[$b]}/bench/engine_run"
    if [ $(( order % 2 )) -eq 0 ]; then
      measure "$b-h-all-busy" "$engine_run" -- "$doc" h
      measure "$b-h-one-busy" "$engine_run" --threads 1 -- "$doc" h
    else
      measure "$b-h-one-busy" "$engine_run" --threads 1 -- "$doc" h
      measure "$b-h-all-busy" "$engine_run" -- "$doc" h
    fi
  done
  echo "$("$root/build-release/bench/engine_run" --settings)" >> "$work/times/chosen-busy"
}

all_threads=$(( $(nproc) < 8 ? $(nproc) : 8 ))
echo "machine: $(nproc) processors; the engine here: $("$root/build-release/bench/engine_run" --settings); pinned runs on processor $cpu"
echo "document: $size_mb MiB of HTML pages (bench/make_document.sh), LF and CR LF; $rounds interleaved rounds (the busy rows twice as many, in alternating order), page cache warm"
ln -f "$work/doc-lf.html" "$work/doc-ipf.html"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
one_round >/dev/null 2>&1 # warms the page cache; not counted
rm -f "$work/times/"*
for _ in $(seq "$rounds"); do one_round; done
load_idle=$(cut -d' ' -f1-3 /proc/loadavg)
start_busy
sleep 1
for r in $(seq $(( 2 * rounds ))); do busy_round "$r"; done # twice the rounds: the busy rows swing most
load_busy=$(cut -d' ' -f1-3 /proc/loadavg)
stop_busy
for kind in lf crlf; do
  if ! cmp -s "$work/doc-$kind.html" "$work/doc-$kind.hdtg"; then
    echo "rebuilt document differs from doc-$kind.html" >&2
    exit 1
  fi
done
rm -f "$work/copy.html"
echo "load after the first rounds: $load_idle; with $(nproc) spinning processes: $load_busy"
echo "threads chosen in the first rounds: $(sed 's/.*, //; s/ threads//' "$work/times/chosen" | tr '\n' ' ');" \
  "with every processor busy: $(sed 's/.*, //; s/ threads//' "$work/times/chosen-busy" | tr '\n' ' ')"
echo

# row LABEL GOAL NAME BASE COLUMN: a row of the table, NAME's median against BASE's.
header() {
  local line
  line=$(printf '%-48s %5s  %-20s' run goal "$(printf '%-6s ratio (range)' "${labels[0]}")")
  [ -n "$baseline" ] && line+=$(printf '   %-20s' "$(printf '%-6s ratio (range)' "${labels[1]}")")
  echo "$line"
}
row() {
  local label=$1 goal=$2 name=$3 base=$4 column=$5 line b m lo hi bm
  line=$(printf '%-48s %5s' "$label" "$goal")
  for b in "${!builds[@]}"; do
    local base_name=${base//@/$b}
    read -r m lo hi < <(figures "$b-$name" "$column")
    read -r bm _ _ < <(figures "$base_name" "$column")
    line+=$(printf '  %6s %-13s' "$(ratio "$m" "$bm")" "($(ratio "$lo" "$bm")-$(ratio "$hi" "$bm"))")
  done
  echo "$line"
}
header
row "h, pinned, against cp pinned" 1.5 h-pinned copy-lf 1
row "H, pinned" 1.2 H-pinned copy-lf 1
row "c < > (h without the hidden-text check), pinned" 1.5 c-pinned copy-lf 1
row "C < > (H without the hidden-text check), pinned" 1.2 C-pinned copy-lf 1
row "u, pinned, LF" 1.5 u-lf-pinned copy-lf 1
row "u, pinned, CR LF" 1.5 u-crlf-pinned copy-crlf 1
row "i, pinned" 1.5 i-pinned copy-lf 1
row "h, chosen threads against one thread" 1.0 h-all @-h-one 1
row "h, chosen threads against one, every core busy" 1.0 h-all-busy @-h-one-busy 1
row "CPU time: h on $all_threads threads against one thread" 1.3 h-forced @-h-one 2
row "CPU time: c < > on $all_threads threads against one" 1.3 c-forced @-c-one 2
echo
echo "the pinned runs by CPU time (user + system), which the load of a shared machine moves less:"
row "h, pinned, CPU time against cp's" 1.5 h-pinned copy-lf 2
row "H, pinned, CPU time" 1.2 H-pinned copy-lf 2
row "c < >, pinned, CPU time" 1.5 c-pinned copy-lf 2
row "C < >, pinned, CPU time" 1.2 C-pinned copy-lf 2
row "u, pinned, LF, CPU time" 1.5 u-lf-pinned copy-lf 2
row "u, pinned, CR LF, CPU time" 1.5 u-crlf-pinned copy-crlf 2
row "i, pinned, CPU time" 1.5 i-pinned copy-lf 2
echo
echo "seconds, median (lowest-highest) of the rounds: wall / CPU"
for name in copy-lf copy-crlf; do
  printf '  %-22s %s / %s\n' "$name" "$(figures "$name" 1)" "$(figures "$name" 2)"
done
for b in "${!builds[@]}"; do
  for name in h-pinned H-pinned c-pinned C-pinned u-lf-pinned u-crlf-pinned i-pinned h-all h-one h-forced c-one c-forced \
    h-all-busy h-one-busy; do
    printf '  %-22s %s / %s\n' "${labels[$b]} $name" "$(figures "$b-$name" 1)" "$(figures "$b-$name" 2)"
  done
done

# The console's write calls on a small page, standard output a file: the run's messages and
# its progress.
echo
if command -v strace >/dev/null; then
  head -c 4096 "$work/doc-lf.html" > "$work/page.html"
  for b in "${!builds[@]}"; do
    strace -f -e trace=write -o "$work/strace.out" "${builds[$b]}/converter/detag" "$work/page.html" h > "$work/page.out" 2>&1 || true
    echo "write calls of a run on a 4 KB page (h; the two outputs and standard output, a file), ${labels[$b]}:" \
      "$(grep -c '^[0-9]* *write(' "$work/strace.out")"
  done
  rm -f "$work"/page.*
else
  echo "write calls on a 4 KB page: strace not installed"
fi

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
# Every page by each program in turn: the microseconds a page, on average, for cp and for
# each converter and operation.
echo
echo "small pages: $count pages of $page_size bytes, one process each; microseconds a page, each page by each in turn"
declare -A total
for op in h H u; do
  for page in "$pages"/*.html; do
    if [ "$op" = h ]; then
      t0=${EPOCHREALTIME/./}; cp --reflink=never "$page" "$page.copy"; t1=${EPOCHREALTIME/./}
      total[copy]=$(( ${total[copy]:-0} + t1 - t0 ))
    fi
    for b in "${!builds[@]}"; do
      t0=${EPOCHREALTIME/./}; "${builds[$b]}/converter/detag" "$page" "$op" >/dev/null 2>&1 || true; t1=${EPOCHREALTIME/./}
      total[$b$op]=$(( ${total[$b$op]:-0} + t1 - t0 ))
    done
  done
done
printf '%-10s %8s\n' copy $(( total[copy] / count ))
for op in h H u; do
  line=$(printf '%-10s %8s' "detag $op" $(( total[0$op] / count )))
  [ -n "$baseline" ] && line+=$(printf '   before %8s   x %s' $(( total[1$op] / count )) \
    "$(awk "BEGIN{printf \"%.2f\", ${total[0$op]} / ${total[1$op]}}")")
  echo "$line"
done
rm -f "$pages"/*.copy "$pages"/*.httt "$pages"/*.hccc "$pages"/*.htxt "$pages"/*.hdtg

# The table's last row: detag-po on a large page (bench/po_speed.sh), pinned to the same
# processor, beside the baseline's detag-po where its tree holds one.
echo
baseline_po=
[ -n "$baseline" ] && [ -x "$baseline/po/detag-po" ] && baseline_po="$baseline/po/detag-po"
taskset -c "$cpu" "$root/bench/po_speed.sh" "$rounds" 600 $baseline_po
