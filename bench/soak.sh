#!/usr/bin/env bash
# Soak run: a generated HTML document of SIZE_MIB mebibytes (default 4608, over 4 GiB) is
# separated into its pair, turned into plain text, and rebuilt from the pair; the rebuilt
# document must equal the source byte for byte. Each run's time and peak resident memory
# (GNU time) are printed, next to those of a 64 MiB document, to show that memory does not
# grow with the document. Needs about 4 times SIZE_MIB of free disk in bench/work/.
# usage: bench/soak.sh [SIZE_MIB]      KEEP=1 keeps the files afterwards
set -euo pipefail
size_mib=${1:-4608}
detag_root=$(cd "$(dirname "$0")/.." && pwd)
source "$detag_root/tools/setup.sh"
detag_install_missing time
detag_build "$detag_root/build"
detag=$detag_root/build/converter/detag
work=$detag_root/bench/work/soak
mkdir -p "$work"
cd "$work"

# One mebibyte of paragraphs: quoted attributes that hold the off-character, entities, and
# a tag that spans a CRLF line end in every paragraph.
make_block() {
  local i=0 block=""
  while [ ${#block} -lt 1048576 ]; do
    block+="<p class=\"c$((i % 7))\" title='a > b'>Paragraph $i with &amp; text and a <a href=\"x$i.html\""$'\r\n'
    block+="   >link</a> across a line end.</p>"$'\r\n'
    i=$((i + 1))
  done
  printf '%s' "${block:0:1048576}" >block.htm
}

make_document() { # NAME MIB
  local n
  : >"$1"
  for ((n = 0; n < $2; n++)); do cat block.htm; done >>"$1"
}

# step NAME ARGS...: runs detag under GNU time; prints seconds and peak memory.
step() {
  local name=$1
  shift
  /usr/bin/time -v -o time.txt "$detag" "$@" >out.txt 2>err.txt || {
    echo "$name failed:"; tail -c 300 out.txt; cat err.txt; exit 1
  }
  [ ! -s err.txt ] || { echo "$name warned: $(cat err.txt)"; exit 1; }
  local rss wall
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
  printf '%-26s %12s %10s %9s KiB\n' "$name" "$(tail -n 1 out.txt | cut -d' ' -f1)" "$wall" "$rss"
}

soak() { # MIB
  local doc=doc$1.htm
  make_document "$doc" "$1"
  step "separate $1 MiB (h)" "$doc" h
  step "plain text $1 MiB (H)" "$doc" H
  step "rebuild $1 MiB (u)" "$doc" u
  cmp "$doc" "doc$1.dtg" || { echo "the rebuilt document differs from the source"; exit 1; }
  echo "rebuilt document equals the source, $(stat -c %s "$doc") bytes"
  [ "${KEEP:-0}" = 1 ] || rm -f "doc$1".*
}

make_block
printf '%-26s %12s %10s %13s\n' run "bytes" "wall" "peak memory"
soak 64
soak "$size_mib"
