#!/usr/bin/env python3
"""Cleans the HTML bodies of a file with bleach, Debian's python3-bleach, under an allow-list
like the mail view's, and prints the seconds the cleaning took and the number of bodies.
The file holds the bodies one after another, each after its length in bytes and a newline."""
import sys
import time

import bleach

TAGS = """a abbr acronym address article aside b bdi bdo big blockquote body br caption center cite
code col colgroup dd del details dfn div dl dt em fieldset figcaption figure font footer h1 h2 h3
h4 h5 h6 head header hgroup hr html i img ins kbd label legend li main mark nav nobr ol p pre q rp
rt ruby s samp section small span strike strong style sub summary sup table tbody td tfoot th
thead time title tr tt u ul var wbr""".split()
COMMON = """align alt bgcolor border cellpadding cellspacing class clear color cols colspan dir
face height hspace id lang name nowrap rowspan size span start style summary title type valign
vspace width background""".split()
ATTRIBUTES = {"*": COMMON, "a": COMMON + ["href"], "img": COMMON + ["src"]}


def bodies(path):
    with open(path, "rb") as f:
        data = f.read()
    at = 0
    while at < len(data):
        end = data.index(b"\n", at)
        size = int(data[at:end])
        yield data[end + 1:end + 1 + size].decode("utf-8")
        at = end + 1 + size


def main():
    texts = list(bodies(sys.argv[1]))
    cleaner = bleach.sanitizer.Cleaner(tags=TAGS, attributes=ATTRIBUTES,
                                       protocols=["http", "https", "mailto", "cid", "data"], strip=True)
    start = time.perf_counter()
    for text in texts:
        cleaner.clean(text)
    print(f"{time.perf_counter() - start:.6f} {len(texts)}")


main()
