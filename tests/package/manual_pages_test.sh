#!/usr/bin/env bash
# The manual pages render without a warning, name this version, and detag(1) explains every
# error and warning that the converter can end a run with.
# Usage: manual_pages_test.sh SOURCE_DIR VERSION
set -euo pipefail
root=$1
version=$2
source "$(dirname "$0")/package_checks.sh"

for page in "$root"/docs/man/*.1; do
  name=$(basename "$page")
  if ! warnings=$(groff -ww -z -man "$page" 2>&1); then
    fail "$name: groff failed: $warnings"
  elif [ -n "$warnings" ]; then
    fail "$name: groff warns: $warnings"
  fi
  head -n 1 "$page" | grep -qF "\"detag $version\"" || fail "$name: its .TH line does not name detag $version"
done

# Each message is the tag of an entry (.B or .BI) under DIAGNOSTICS.
messages=$(grep -ohE '"DETAG Error: [^"]*"' "$root"/converter/messages.h | tr -d '"')
[ -n "$messages" ] || fail "no error texts found in converter/messages.h"
messages+=$'\n'"DETAG Warning: "
while IFS= read -r message; do
  grep -F "\"$message" "$root/docs/man/detag.1" | grep -q '^\.B' || fail "detag.1 does not explain \"$message\""
done <<<"$messages"

finish "manual pages render cleanly; $(wc -l <<<"$messages") messages explained in detag.1"
