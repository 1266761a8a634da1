#!/usr/bin/env python3
"""Counts the pieces of an HTML page where a browser may read otherwise than the pair's scanner.

    noted_pieces.py PAGE

The scanner's pieces run from a '<' to the first '>' outside quotes (either quote opens
and closes). A piece is "plain" when a browser in the data state, outside foreign content,
reads at its '<' a tag that ends at the same '>' and leaves it in the data state outside
foreign content; between plain pieces both read text. Every other piece is "noted": this
script tells a superset of them by the rules below, each of which a scanner can test by the
masks of a block (a look at the two bytes after each '<', the bytes around quotes and '='):

  - the '<' is not followed by an ASCII letter, nor by '/' and a letter (a comment, DOCTYPE,
    CDATA section, "<?", or a '<' that opens no tag);
  - a start tag whose first two letters, in any case, are those of a name that switches the
    tokenizer's state or opens foreign content (sv, xm, ma, st, ti, sc, if, no, te, pl);
  - the piece holds a second '<', or the document's end cuts it;
  - the tag's name (up to the first blank, '/' or '>') holds '=' or a quote;
  - an '=' outside the scanner's quotes that no quote follows right after (an unquoted or
    spaced value, which a browser may end elsewhere, or read a quote inside);
  - a quote that opens a quote of the scanner's but not right after an '=' that itself
    follows a byte of an attribute's name (no blank, '/', '=', '<', '>' or quote);
  - a quote that closes one of the scanner's quotes but is not of the opening quote's kind.

With none of them, the quotes that the scanner opens and closes are exactly the quoted
values a browser reads, so both end the tag at the same '>'. It prints the pieces, the
noted ones by their first rule, and an estimate of what a browser's reading would still
read if it went only from each noted piece until it is in step again: the raw text of a
script, style, title, textarea (to its end tag), the svg or math element (to its end tag),
the comment (to its "-->"), then up to the end of the first plain piece after that."""
import bisect
import collections
import re
import sys

PIECE = re.compile(rb"<(?:[^\"'>]++|[\"'][^\"']*+[\"']?+)*+(?:>|\Z)")
BLANKS = b" \t\n\r\f"
NOT_NAME = BLANKS + b"/=<>\"'"
STEERING_STARTS = {b"sv", b"xm", b"ma", b"st", b"ti", b"sc", b"if", b"no", b"te", b"pl"}
RAW_TEXT = {b"script", b"style", b"title", b"textarea", b"xmp", b"iframe", b"noembed", b"noframes", b"noscript"}


def is_letter(c):
    return 65 <= c <= 90 or 97 <= c <= 122


def rule_of(piece):
    """The first rule that notes `piece` (its bytes from the '<'), or None for a plain one."""
    first = piece[1] if len(piece) > 1 else 0
    start_tag = is_letter(first)
    if not start_tag and not (first == ord("/") and len(piece) > 2 and is_letter(piece[2])):
        return "opens no tag"
    if not piece.endswith(b">"):
        return "cut by the end"
    if b"<" in piece[1:]:
        return "second '<'"
    if start_tag and piece[1:3].lower() in STEERING_STARTS:
        return "name may steer"
    name_begin = name_end = 1 if start_tag else 2
    while piece[name_end] not in BLANKS + b"/>":
        name_end += 1
    if any(c in b"=\"'" for c in piece[name_begin:name_end]):
        return "'=' or quote in the name"
    opener = None
    for at in range(name_end, len(piece)):
        c = piece[at]
        if opener is not None:
            if c in b"\"'":
                if c != opener:
                    return "closing quote of the other kind"
                opener = None
        elif c == ord("="):
            if piece[at + 1] not in b"\"'":
                return "'=' without a quote after it"
        elif c in b"\"'":
            if piece[at - 1] != ord("=") or piece[at - 2] in NOT_NAME:
                return "quote not after name="
            opener = c
    return None


def main():
    with open(sys.argv[1], "rb") as f:
        page = f.read()
    pieces = [(m.start(), m.end()) for m in PIECE.finditer(page)]
    rules = collections.Counter()
    noted = []
    for index, (begin, end) in enumerate(pieces):
        rule = rule_of(page[begin:end])
        if rule:
            rules[rule] += 1
            noted.append(index)
    total = len(pieces)
    print(f"{len(page)} bytes, {total} pieces, {len(noted)} noted ({100 * len(noted) / max(total, 1):.1f} %)")
    for rule, count in rules.most_common():
        print(f"  {rule:34s} {count:9d}  {100 * count / total:5.2f} %")

    starts = [begin for begin, _ in pieces]
    noted_set = set(noted)
    read_pieces = read_bytes = 0
    last_read = -1
    for index in noted:
        if index <= last_read:
            continue
        begin, end = pieces[index]
        piece = page[begin:end]
        name = re.match(rb"<([A-Za-z][^\s/>]*)", piece)
        name = name.group(1).lower() if name else b""
        browser_end = end
        if piece.startswith(b"<!--"):
            close = page.find(b"-->", begin + 4)
            browser_end = len(page) if close < 0 else close + 3
        elif name == b"plaintext":
            browser_end = len(page)
        elif name in RAW_TEXT or name in (b"svg", b"math"):
            close = re.compile(rb"</" + re.escape(name), re.I).search(page, end)
            browser_end = len(page) if close is None else close.start() + 1
        step = bisect.bisect_left(starts, browser_end)
        while step < total and step in noted_set:
            step += 1
        step = min(step, total - 1)
        read_pieces += step - index + 1
        read_bytes += pieces[step][1] - begin
        last_read = step
    print(f"read by a browser's way with the jump (estimate): {read_pieces} pieces "
          f"({100 * read_pieces / max(total, 1):.1f} %), {read_bytes} bytes ({100 * read_bytes / max(len(page), 1):.1f} %)")


if __name__ == "__main__":
    main()
