#!/usr/bin/python3
"""The words of HTML pages that no entry of detag-po's template offers, judged by html5lib.

For each page (UTF-8 only), the words that html5lib's tree shows as text (outside script,
style and template, and outside elements marked translate="no" or with the class
notranslate) are counted, and so are the words of the template's text entries, each entry
as many times as it has references. A word of the page is missed when the page holds it more
often than the entries do. Prints one line per page with a missed word (with the words and
the reason, where it is one of the known ones), then the totals.

    po_words.py DETAG_PO PAGE...
"""
import collections
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile

import html5lib

WORD = re.compile(r"\w+")
TAG = re.compile(r"<(?:!--.*?-->|[A-Za-z/!?][^>]*>)", re.S)
SKIPPED = {"script", "style", "template"}
CONTROL = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]")


def local_name(tag):
    return tag.rsplit("}", 1)[-1].lower() if isinstance(tag, str) else None


def marked_untranslatable(element):
    if element.get("translate", "").strip().lower() == "no":
        return True
    return "notranslate" in element.get("class", "").lower().split()


def page_texts(text):
    """The texts html5lib shows, each with the name of the element that holds it."""
    tree = html5lib.parse(text, namespaceHTMLElements=False)
    texts = []

    def walk_all(element):
        name = local_name(element.tag)
        skipped = name is None or name in SKIPPED or marked_untranslatable(element)
        if not skipped and element.text:
            texts.append((name, element.text))
        if not skipped:
            for child in element:
                walk_all(child)
                if child.tail:
                    texts.append((name, child.tail))

    walk_all(tree)
    return texts


def unquote(po_string):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(m.group(1), m.group(1)), po_string)


def entries(template):
    """(msgid, references, is_attribute) of each entry but the header."""
    found = []
    for block in template.split("\n\n"):
        lines = block.split("\n")
        comments = [l for l in lines if l.startswith("#.")]
        references = sum(len(l[3:].split()) for l in lines if l.startswith("#:"))
        msgid, in_msgid = [], False
        for line in lines:
            if line.startswith("msgid "):
                in_msgid = True
                msgid.append(line[7:-1])
            elif line.startswith("msgstr"):
                in_msgid = False
            elif in_msgid and line.startswith('"'):
                msgid.append(line[1:-1])
        text = unquote("".join(msgid))
        if text:
            attribute = bool(comments) and all(c.startswith("#. attribute ") for c in comments)
            found.append((text, references, attribute))
    return found


def reason(missed, texts):
    """The known reason for the missed words of a page, or None."""
    if not any(re.search(r"[^\W\d_]", w) for w in missed):
        return "words without a letter (numbers, '_'): a segment without a letter is not offered"
    holders = [(name, text) for name, text in texts if any(w in WORD.findall(text) for w in missed)]
    if holders and all(CONTROL.search(text) for _, text in holders):
        return "text with a control byte (NUL, 0x01 and the like), which detag-po never offers"
    return None


def judge(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return path, None, "not UTF-8"
    with tempfile.TemporaryDirectory() as work:
        page = os.path.join(work, "page.html")
        with open(page, "wb") as f:
            f.write(raw)
        run = subprocess.run([DETAG_PO, "extract", "--charset", "UTF-8", "-o", "-", page, "h"],
                             capture_output=True)
    if run.returncode != 0:
        return path, None, "extract failed: " + run.stderr.decode("utf-8", "replace").strip()
    offered = collections.Counter()
    for msgid, references, attribute in entries(run.stdout.decode("utf-8")):
        if not attribute:
            for word in WORD.findall(TAG.sub(" ", msgid)):
                offered[word] += references
    texts = page_texts(text)
    shown = collections.Counter(w for _, t in texts for w in WORD.findall(t))
    missed = {w: n - offered[w] for w, n in shown.items() if n > offered[w]}
    return path, (sum(shown.values()), sum(missed.values()), missed, reason(missed, texts) if missed else None), None


def main():
    pages = sys.argv[2:]
    totals = collections.Counter()
    with multiprocessing.Pool(3) as pool:
        for path, result, failure in pool.imap(judge, pages, chunksize=4):
            if failure == "not UTF-8":
                totals["not_utf8"] += 1
                continue
            totals["pages"] += 1
            if failure:
                totals["failed"] += 1
                print(f"FAIL {path}: {failure}")
                continue
            words, missed_count, missed, why = result
            totals["words"] += words
            totals["missed"] += missed_count
            if missed_count:
                totals["explained" if why else "unexplained"] += 1
                shown = " ".join(sorted(missed, key=lambda w: -missed[w])[:8])
                print(f"{'EXCEPTION' if why else 'MISSED'} {path}: {missed_count} of {words} words ({shown})"
                      + (f": {why}" if why else ""))
    print(f"{totals['pages']} UTF-8 pages ({totals['not_utf8']} not UTF-8 left out), {totals['words']} words shown: "
          f"{totals['missed']} not offered; {totals['unexplained']} pages with a missed word, "
          f"{totals['explained']} exceptions with a known reason, {totals['failed']} failed")
    return 1 if totals["unexplained"] or totals["failed"] else 0


DETAG_PO = None
if __name__ == "__main__":
    DETAG_PO = sys.argv[1]
    sys.exit(main())
