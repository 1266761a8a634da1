#!/usr/bin/env bash
# lintian finds no error and no warning in the packages, and no hardening finding at any
# level that is not overridden with its reason; its other notices are shown, not counted.
# A build without fortified calls (a sanitizer build) lets the fortify finding pass.
# Usage: package_lintian_test.sh PACKAGES_DIR FORTIFIED(0|1) FRONTEND_BUILT(0|1)
set -euo pipefail
packages=$1
fortified=$2
frontend=$3
source "$(dirname "$0")/package_checks.sh"
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed" >&2; exit 1; }

debs=()
for name in $(package_names "$frontend"); do
  debs+=("$(package_deb "$packages" "$name")")
done
status=0
lintian --fail-on error,warning --display-info "${debs[@]}" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
[ "$status" = 0 ] || fail "lintian reports errors or warnings, or could not check the packages (status $status)"
allowed='^$'
[ "$fortified" = 1 ] || allowed=': hardening-no-fortify-functions '
findings=$(grep -E '^[EWI]: [^ ]+: hardening-' "$work/lintian.log" | grep -vE "$allowed" || true)
[ -z "$findings" ] || fail "lintian finds the programs not hardened:"$'\n'"$findings"
finish "lintian: no error or warning in ${#debs[@]} packages"
