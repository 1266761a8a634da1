#!/usr/bin/env bash
# Builds the converter for arm64 and checks it there, under qemu-aarch64: the host's case
# runner runs every golden case against the arm64 converters, and the arm64 build of the
# in-process case runner runs them at each vector level (NEON and plain). Debian 12's
# qemu-user (7.2) hangs on this machine in the first pthread_create of any arm64 program,
# so the runs with several threads are left out (DETAG_TEST_ONE_THREAD); the golden cases
# are too small to start threads. Opt-in, not part of test.sh: it changes the machine,
# adding the arm64 architecture to dpkg and installing the cross compiler, qemu-user and
# the arm64 builds of libhwy-dev and libgtest-dev.
#   tools/arm64_cases.sh
set -euo pipefail
detag_root=$(cd "$(dirname "$0")/.." && pwd)
source "$detag_root/tools/setup.sh"

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi
detag_install_missing g++-aarch64-linux-gnu qemu-user libhwy-dev:arm64 libgtest-dev:arm64

# The host's build, for its case runner.
detag_build "$detag_root/build"
# The arm64 build: the converters and the in-process case runners.
cross="$detag_root/build-arm64"
cmake -S "$detag_root" -B "$cross" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$detag_root/tools/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDETAG_BUILD_FRONTEND=OFF >/dev/null
cmake --build "$cross" --target detag detagd engine_run cases_in_process_detag cases_in_process_detagd
file "$cross/converter/detag" | grep -q aarch64

# The arm64 converters behind programs of their names, for the host's case runner.
wrappers="$cross/qemu"
mkdir -p "$wrappers"
for build in detag detagd; do
  printf '#!/bin/sh\nexec qemu-aarch64 -L /usr/aarch64-linux-gnu "%s" "$@"\n' "$cross/converter/$build" > "$wrappers/$build"
  chmod +x "$wrappers/$build"
done
echo "arm64 vector levels: $(qemu-aarch64 -L /usr/aarch64-linux-gnu "$cross/bench/engine_run" --levels | tr '\n' ' ')"

DETAG_TEST_CONVERTERS="$wrappers" "$detag_root/build/tests/cli_cases_test" --gtest_brief=1
for build in detag detagd; do
  qemu-aarch64 -L /usr/aarch64-linux-gnu -E DETAG_TEST_ONE_THREAD=1 "$cross/tests/cases_in_process_$build" --gtest_brief=1
done
echo "arm64: every golden case passes"
