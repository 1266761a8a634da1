#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
detag_root=$(cd "$(dirname "$0")" && pwd)
source "$detag_root/tools/setup.sh"
detag_install_missing
detag_build "$detag_root/build"
ctest --test-dir "$detag_root/build" --output-on-failure -j"$(nproc)"

# --- reliability: sanitizer build and short fuzz runs ---------------------------------
# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer (clang, no
# front end), together with a short, fixed-seed run of each libFuzzer target. A sanitizer
# report aborts the program, so no finding can pass as an ordinary exit status 1.
detag_build "$detag_root/build-asan" -DCMAKE_CXX_COMPILER=clang++ -DDETAG_BUILD_FRONTEND=OFF \
  -DDETAG_BUILD_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# The reports go to files, shown here when a test fails: a converter run in process writes
# its standard error into a memory file, which an abort would take with it. Runs that drop
# to the user nobody write there too.
asan_reports="$detag_root/build-asan/reports"
rm -rf "$asan_reports" && mkdir -m 1777 "$asan_reports"
if ! ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:log_path=$asan_reports/asan \
  UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1:log_path=$asan_reports/ubsan \
  ctest --test-dir "$detag_root/build-asan" --output-on-failure -j"$(nproc)"; then
  cat "$asan_reports"/* 2>/dev/null || true
  exit 1
fi

# The case runner in process with ThreadSanitizer (clang): every case at every vector level,
# with three threads on chunks of a few bytes, so that the shared passes meet on every file,
# and the small pairs' rebuilds shared too. A race report aborts the run. The report goes to
# a file, shown here: while a case runs, standard error is a memory file of the runner's,
# which the abort would take with it.
cmake -S "$detag_root" -B "$detag_root/build-tsan" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DDETAG_BUILD_FRONTEND=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" >/dev/null
cmake --build "$detag_root/build-tsan" --target cases_in_process_detag
tsan_reports="$detag_root/build-tsan/reports"
rm -rf "$tsan_reports" && mkdir "$tsan_reports"
if ! TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:log_path=$tsan_reports/tsan \
  "$detag_root/build-tsan/tests/cases_in_process_detag" --gtest_brief=1; then
  cat "$tsan_reports"/tsan.* 2>/dev/null || true
  exit 1
fi
# --- end of reliability ---------------------------------------------------------------
