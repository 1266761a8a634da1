#!/usr/bin/env bash
# Installs what is missing, builds, and runs the converter with the given arguments.
# Without arguments: a short demo on examples/ (separate, rebuild, compare).
set -euo pipefail
detag_root=$(cd "$(dirname "$0")" && pwd)
source "$detag_root/tools/setup.sh"
detag_install_missing
detag_build "$detag_root/build"
bin="$detag_root/build/converter"

if [ $# -gt 0 ]; then
  exec "$bin/detag" "$@"
fi

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
cp "$detag_root/examples/"* "$demo/"
cd "$demo"
show() { echo; echo "\$ $*"; "$@"; }
for program in detag detagd; do
  echo
  echo "=== $program: separate guide.ipf into code and text, then rebuild it"
  show "$bin/$program" guide.ipf i
  show "$bin/$program" guide.ipf u
  echo
  echo "\$ cmp guide.ipf guide.dtg"
  cmp guide.ipf guide.dtg && echo "guide.dtg is byte for byte guide.ipf"
done
echo
echo "=== plain text from HTML"
show "$bin/detag" page.html H
echo
echo "\$ cat page.htxt"
cat page.htxt
echo
echo "=== the text file of the pair (markers shown as @)"
tr '\001' '@' < guide.ttt | head -n 12
echo
echo "=== the desktop front end: $detag_root/build/frontend/detag2"
