#!/usr/bin/env bash
# Makes a large, real-looking HTML document for the benchmark: the HTML pages found on this
# machine, joined until the document reaches the size asked for (repeating them if there are
# too few; generated pages if there are none), in LF and in CRLF form.
#   make_document.sh OUT_DIR [SIZE_MB] [ROOTS...]
set -euo pipefail
out=${1:?usage: make_document.sh OUT_DIR [SIZE_MB] [ROOTS...]}
size_mb=${2:-256}
shift $(( $# >= 2 ? 2 : 1 ))
roots=("$@")
[ ${#roots[@]} -gt 0 ] || roots=(/usr/share/doc /usr/share/qt6 "$HOME/.rustup" /usr/lib/python3)
mkdir -p "$out"
lf="$out/doc-lf.html"
crlf="$out/doc-crlf.html"
want=$((size_mb * 1024 * 1024))

if [ ! -s "$lf" ] || [ "$(stat -c %s "$lf")" -lt "$want" ]; then
  list="$out/pages.list"
  find "${roots[@]}" -type f -name '*.html' -size +2k 2>/dev/null | sort > "$list" || true
  : > "$lf"
  if [ -s "$list" ]; then
    echo "joining $(wc -l < "$list") HTML pages into $lf"
    while [ "$(stat -c %s "$lf")" -lt "$want" ]; do
      # Pages in batches, so that the loop checks the size now and then.
      xargs -a "$list" -d '\n' cat -- >> "$lf" 2>/dev/null || true
    done
  else
    echo "no HTML pages found; generating $lf"
    i=0
    while [ "$(stat -c %s "$lf")" -lt "$want" ]; do
      for _ in $(seq 2000); do
        printf '<div class="entry" id="e%d"><h2>Entry %d</h2>\n<p>Some <b>bold</b> text, a <a href="page%d.html" title="it&apos;s here">link</a> and more words.</p></div>\n' $i $i $i
        i=$((i + 1))
      done >> "$lf"
    done
  fi
  truncate -s "$want" "$lf"
fi
if [ ! -s "$crlf" ] || [ "$crlf" -ot "$lf" ]; then
  echo "making the CRLF version $crlf"
  sed 's/\r*$/\r/' "$lf" > "$crlf"
fi
ls -l "$lf" "$crlf"
