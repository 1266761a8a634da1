#!/usr/bin/env bash
# The speed of the engine's HTML tokenizer on a large HTML document in memory (LF and CR LF
# forms, bench/make_document.sh): the tokens alone, the tokens with tags read without their
# attributes (as the separation's check for text hidden in pieces reads a page), and with
# every text, comment and attribute value decoded. Uses the release build in build-release/.
#   bench/html_tokens.sh [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-64}
work="$root/bench/work/html-tokens"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDETAG_BUILD_FRONTEND=OFF -DDETAG_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target html_tokenize >/dev/null
"$root/bench/make_document.sh" "$work" "$size_mb" >/dev/null
for kind in lf crlf; do
  for mode in "" --bounds --decode; do
    echo "doc-$kind.html ${mode:-tokens only}:"
    "$root/build-release/bench/html_tokenize" $mode "$work/doc-$kind.html" | sed 's/^/  /'
  done
done
