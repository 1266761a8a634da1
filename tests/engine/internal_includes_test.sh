#!/usr/bin/env bash
# Fails when a file outside the engine library includes one of the library's own headers,
# by name or by a path that reaches into engine/: the programs, the benchmark and the
# tests of other programs see only engine/include/detag/. The engine's own tests
# (tests/engine/) and the fuzz targets (tests/fuzz/) may.
#   internal_includes_test.sh SOURCE_ROOT
set -euo pipefail
root=$(cd "$1" && pwd)
engine="$root/engine"
declare -A internal=()
while IFS= read -r name; do internal[$name]=1; done < <(find "$engine" -path "$engine/include" -prune -o -type f \
  \( -name '*.h' -o -name '*.hpp' \) -printf '%f\n')
if [ "${#internal[@]}" -eq 0 ]; then
  echo "no internal headers found under $engine"
  exit 1
fi

mapfile -t files < <(find "$root" \( -path "$root/engine" -o -path "$root/build*" -o -path "$root/.git" \
  -o -path "$root/tests/engine" -o -path "$root/tests/fuzz" \) -prune -o -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print)
include_line='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">]'
found=0
while IFS= read -r line; do
  [[ $line =~ $include_line ]] || continue
  file=${BASH_REMATCH[1]} number=${BASH_REMATCH[2]} name=${BASH_REMATCH[3]}
  reason=
  if [[ $name == */* ]]; then
    resolved=$(realpath -m "$(dirname "$file")/$name")
    if [[ $resolved == "$engine"/* && $resolved != "$engine"/include/* ]]; then reason="reaches into the engine"; fi
    if [[ $name == *engine/* && $name != *engine/include/* ]]; then reason="names an engine folder"; fi
  fi
  if [ -z "$reason" ] && [[ $name != detag/* ]] && [ -n "${internal[${name##*/}]:-}" ]; then
    reason="is an internal header of the engine"
  fi
  if [ -n "$reason" ]; then
    echo "${file#"$root"/}:$number: $name $reason"
    found=1
  fi
done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include' "${files[@]}")
exit "$found"
