#!/usr/bin/python3
"""The text of HTML pages as the engine's tokenizer reads it, against python3-html5lib's parser.

For each UTF-8 page given (or every UTF-8 .html file under the folders given), the words of
its text outside scripts, as html5lib's tree holds them (text and tails of every element but
script), are compared with the words of the text tokens that `html_tokenize --text` prints
(every state but script data, scripting off as in html5lib). Prints each page whose words
differ, with the words only one side has, then the totals; exit status 1 when any differs.

    bench/html_text_vs_html5lib.py BUILD/bench/html_tokenize PAGE_OR_FOLDER...
"""
import collections
import pathlib
import subprocess
import sys

import html5lib


def html5lib_words(text):
    tree = html5lib.parse(text, namespaceHTMLElements=False)
    parts = []

    def walk(element):
        if isinstance(element.tag, str) and element.tag != "script" and element.text:
            parts.append(element.text)
        for child in element:
            walk(child)
            if child.tail:
                parts.append(child.tail)

    walk(tree)
    return collections.Counter("".join(parts).split())


def pages(arguments):
    for argument in arguments:
        path = pathlib.Path(argument)
        if path.is_dir():
            yield from sorted(p for p in path.rglob("*.html") if p.is_file())
        else:
            yield path


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tokenizer = sys.argv[1]
    read = differ = 0
    for page in pages(sys.argv[2:]):
        try:
            text = page.read_bytes().decode("utf-8")
        except UnicodeDecodeError:
            continue
        read += 1
        theirs = html5lib_words(text)
        output = subprocess.run([tokenizer, "--text", str(page)], capture_output=True, check=True).stdout
        mine = collections.Counter(output.decode("utf-8", "replace").split())
        if theirs != mine:
            differ += 1
            print(f"{page}: only html5lib {list((theirs - mine).items())[:8]}, only the tokenizer {list((mine - theirs).items())[:8]}")
    print(f"{read} UTF-8 pages, {differ} whose words differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
