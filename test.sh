#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
detag_root=$(cd "$(dirname "$0")" && pwd)
source "$detag_root/tools/setup.sh"
detag_install_missing
detag_build "$detag_root/build"
ctest --test-dir "$detag_root/build" --output-on-failure -j"$(nproc)"
