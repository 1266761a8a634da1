#!/usr/bin/env bash
# Long fuzz runs: every fuzz target at once, each for SECONDS (default 600), starting from
# the committed seeds and from what earlier long runs found (bench/work/fuzz/<target>/).
# Failing inputs are kept in bench/work/fuzz/ as crash-*, leak-* or timeout-*.
# Prints one line of figures per target.  usage: bench/fuzz_long.sh [SECONDS]
set -euo pipefail
seconds=${1:-600}
detag_root=$(cd "$(dirname "$0")/.." && pwd)
source "$detag_root/tools/setup.sh"
detag_install_missing
build=$detag_root/build-asan
detag_build "$build" -DCMAKE_CXX_COMPILER=clang++ -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

work=$detag_root/bench/work/fuzz
targets=(fuzz_options fuzz_separation fuzz_reassembly fuzz_po fuzz_html_tokens)
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  (cd "$work" && "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
      -print_final_stats=1 "$work/$target" "$detag_root/tests/fuzz/corpus/$target" >"$work/$target.log" 2>&1
   echo $? >"$work/$target.status") &
done
wait

printf '%-16s %8s %10s %8s %6s %6s %7s  %s\n' target seconds execs exec/s cov ft corpus result
for target in "${targets[@]}"; do
  log=$work/$target.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  result=$([ "$(cat "$work/$target.status")" = 0 ] && echo "no finding" || echo "FAILED, see $log")
  printf '%-16s %8s %10s %8s %6s %6s %7s  %s\n' "$target" "$seconds" "${execs:-?}" "${rate:-?}" \
    "${cov:-?}" "${ft:-?}" "${corpus:-?}" "$result"
done
