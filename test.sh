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
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$detag_root/build-asan" --output-on-failure -j"$(nproc)"

# The case runner in process with ThreadSanitizer (clang): every case at every vector level,
# with three threads on chunks of a few bytes, so that the shared passes meet on every file.
# A race report aborts the run.
cmake -S "$detag_root" -B "$detag_root/build-tsan" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DDETAG_BUILD_FRONTEND=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" >/dev/null
cmake --build "$detag_root/build-tsan" --target cases_in_process_detag
TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1 \
  "$detag_root/build-tsan/tests/cases_in_process_detag" --gtest_brief=1
# --- end of reliability ---------------------------------------------------------------
