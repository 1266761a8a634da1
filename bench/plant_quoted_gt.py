#!/usr/bin/env python3
"""Plants a quoted '>' in every tag of an HTML page: title="a>b" after each start tag's name.

    plant_quoted_gt.py IN OUT SIZE

Tags are found with their quoted values whole, so that a '<' inside a value gets nothing;
the result is cut to SIZE bytes. Every piece of the pair then passes a quoted '>', which
sets off the separation's check for text hidden in pieces."""
import re
import sys

TAG = re.compile(rb"<([A-Za-z][A-Za-z0-9]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>")


def main():
    source, target, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(source, "rb") as f:
        page = f.read()
    planted = TAG.sub(rb'<\1 title="a>b"\2>', page)
    with open(target, "wb") as f:
        f.write(planted[:size])


if __name__ == "__main__":
    main()
