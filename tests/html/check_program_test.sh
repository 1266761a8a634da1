#!/bin/bash
# html5lib_tokenizer_check on a file of its own: a passing case, a doubleEscaped one with a
# lone surrogate, one that must fail, and a file that does not exist; its exact output and
# exit status.
set -u
program=$1
folder=$(dirname "$0")
cd "$folder" || exit 1
actual=$("$program" check_sample.test no-such-file.test)
status=$?
expected='check_sample.test: 3 passed, 1 failed
  FAILED expects what the tokenizer does not give [RCDATA state]
    input:    "<b>"
    expected: [["StartTag","b",{}]]
    actual:   [["Character","<b>"]]
no-such-file.test: not run: cannot open no-such-file.test'
if [ "$actual" != "$expected" ] || [ "$status" -ne 1 ]; then
  printf 'exit status %s (expected 1); output:\n%s\n--- expected:\n%s\n' "$status" "$actual" "$expected"
  exit 1
fi
