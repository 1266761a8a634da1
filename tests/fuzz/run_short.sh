#!/bin/sh
# A short, repeatable fuzz run: a fixed seed and number of inputs, starting from the
# committed seeds. New inputs go to a scratch folder, so the seeds stay as committed; an
# input that fails is kept in the working directory as crash-*, leak-* or timeout-*.
# usage: run_short.sh FUZZ_TARGET SEED_FOLDER RUNS
set -eu
target=$1 seeds=$2 runs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$target" -seed=1 -runs="$runs" -timeout=10 -max_len=4096 -print_final_stats=1 "$work" "$seeds"
