#!/usr/bin/env bash
# lintian finds no error and no warning in the packages; its notices are shown, not counted.
# Usage: package_lintian_test.sh PACKAGES_DIR FRONTEND_BUILT(0|1)
set -euo pipefail
packages=$1
frontend=$2
source "$(dirname "$0")/package_checks.sh"
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed" >&2; exit 1; }

debs=()
for name in $(package_names "$frontend"); do
  debs+=("$(package_deb "$packages" "$name")")
done
status=0
lintian --fail-on error,warning --display-info "${debs[@]}" || status=$?
[ "$status" = 0 ] || fail "lintian reports errors or warnings, or could not check the packages (status $status)"
finish "lintian: no error or warning in ${#debs[@]} packages"
