#!/usr/bin/env python3
"""Checks the links of the project's documents: README.md and docs/*.md.

Every relative link and picture must name a file (or folder) that exists,
and every anchor (`#name` in the same file, `other.md#name` in another
document) must name a heading of the target file, in GitHub's anchor form:
lowercase, spaces to '-', punctuation dropped except '-' and '_', a repeated
heading numbered (`name-1`, `name-2`, ...). Links inside fenced code blocks
and inline code are no links; absolute URLs (http, https, mailto) are not
followed.

Before the documents it checks itself on a few made-up documents with one
broken link and one broken anchor among good ones, so that a check that
finds nothing cannot pass unnoticed.

Usage: doc_links_test.py ROOT [FILE.md ...]   (default: ROOT/README.md and ROOT/docs/*.md)
Prints each broken link as FILE:LINE: `target`: what is wrong, and exits 1
when there is one.
"""
import glob
import os
import re
import sys
import tempfile
import unicodedata
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
INLINE_CODE = re.compile(r"(`+)(.+?)\1")
# [text](target "title") and ![alt](target): the target may hold one level of
# balanced parentheses, or be written in <angle brackets>.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|(?:[^()\s]|\([^()\s]*\))*)(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[([^\]]+)\]:\s*(<[^>]*>|\S+)")
REFERENCE_LINK = re.compile(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\](?:\[([^\]]*)\])?")
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*[\"']([^\"']+)[\"']", re.I)
ABSOLUTE = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")  # http:, https:, mailto:, ...


def prose_lines(text):
    """(line number, line) of every line outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        match = FENCE.match(line)
        if fence:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence) \
                    and not line.strip()[len(match.group(1)):].strip():
                fence = None
            continue
        if match:
            fence = match.group(1)
            continue
        yield number, line


def slug(heading):
    """GitHub's anchor for a heading's text."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text only
    text = re.sub(r"<[^>]+>", "", text)                        # HTML tags
    text = text.strip().lower()
    kept = []
    for character in text:
        category = unicodedata.category(character)
        if character in "-_" or category[0] in "LN" or category == "Mn":
            kept.append(character)
        elif character == " ":
            kept.append("-")
    return "".join(kept)


def anchors_of(text):
    """Every anchor the headings of a document give, repeated ones numbered."""
    anchors, seen = set(), {}
    previous = None
    for _, line in prose_lines(text):
        heading = None
        match = ATX_HEADING.match(line)
        if match:
            heading = match.group(2) or ""
        elif previous is not None and previous.strip() and SETEXT_UNDERLINE.match(line) \
                and not ATX_HEADING.match(previous) and not previous.startswith((" " * 4, "\t")):
            heading = previous
        previous = line
        if heading is None:
            continue
        base = slug(heading)
        count = seen.get(base, 0)
        seen[base] = count + 1
        anchors.add(base if count == 0 else "%s-%d" % (base, count))
    for name in re.findall(r"<a\s+(?:name|id)\s*=\s*[\"']([^\"']+)[\"']", text, re.I):
        anchors.add(name)
    return anchors


def links_of(text):
    """(line number, target) of every link and picture outside code."""
    lines = list(prose_lines(text))
    definitions = {}
    for _, line in lines:
        match = REFERENCE_DEFINITION.match(line)
        if match:
            definitions[match.group(1).strip().lower()] = match.group(2).strip("<>")
    found = []
    for number, line in lines:
        if REFERENCE_DEFINITION.match(line):
            found.append((number, REFERENCE_DEFINITION.match(line).group(2).strip("<>")))
            continue
        prose = INLINE_CODE.sub(lambda m: " " * len(m.group(0)), line)
        for match in INLINE_LINK.finditer(prose):
            found.append((number, match.group(1).strip("<>")))
        rest = INLINE_LINK.sub(" ", prose)
        for match in REFERENCE_LINK.finditer(rest):
            label = (match.group(2) or match.group(1) or "").strip().lower()
            if match.group(2) is not None and label not in definitions:
                found.append((number, "[" + label + "]"))  # a reference without a definition
            elif label in definitions and match.group(2) is not None:
                pass  # reported at its definition
        for match in HTML_LINK.finditer(prose):
            found.append((number, match.group(1)))
    return found


def check(paths):
    """The problems of the given documents, as 'FILE:LINE: `target`: why' lines."""
    problems = []
    anchor_cache = {}

    def anchors(path):
        if path not in anchor_cache:
            with open(path, encoding="utf-8") as file:
                anchor_cache[path] = anchors_of(file.read())
        return anchor_cache[path]

    for path in paths:
        with open(path, encoding="utf-8") as file:
            text = file.read()
        for number, target in links_of(text):
            where = "%s:%d: `%s`: " % (path, number, target)
            if target.startswith("[") and target.endswith("]"):
                problems.append(where + "no definition of the reference " + target)
                continue
            if not target or ABSOLUTE.match(target) or target.startswith("//"):
                continue
            file_part, _, anchor = target.partition("#")
            file_part = unquote(file_part.split("?", 1)[0])
            if file_part.startswith("/"):
                problems.append(where + "an absolute path; links between documents are relative")
                continue
            destination = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(destination):
                problems.append(where + "no such file: " + destination)
                continue
            if not anchor:
                continue
            if not destination.endswith(".md"):
                problems.append(where + "an anchor into " + destination + ", which is no Markdown document")
                continue
            if unquote(anchor) not in anchors(destination):
                near = sorted(a for a in anchors(destination) if a[:6] == unquote(anchor)[:6])
                problems.append(where + "no heading of " + destination + " gives the anchor #" + anchor +
                                ((" (similar: " + ", ".join("#" + a for a in near[:5]) + ")") if near else ""))
    return problems


def self_check():
    """The check finds a broken link and a broken anchor among good ones, and only those."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "picture.png"), "wb") as file:
            file.write(b"\x89PNG")
        with open(os.path.join(root, "docs", "other.md"), "w", encoding="utf-8") as file:
            file.write("# Other\n\n## Pass timing: `FX_PASS_TIMES`\n\n## The `fxhost render --real-time` log\n\n"
                       "## Twice\n\n## Twice\n\nSetext: a heading\n---\n\n```\n# not a heading\n```\n")
        with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as file:
            file.write("# Made up\n\n"
                       "![a picture](docs/picture.png) and [the other](docs/other.md),\n"
                       "[timing](docs/other.md#pass-timing-fx_pass_times), "
                       "[the log](docs/other.md#the-fxhost-render---real-time-log),\n"
                       "[twice](docs/other.md#twice-1), [setext](docs/other.md#setext-a-heading), "
                       "[here](#made-up), [web](https://example.org/missing), [mail](mailto:a@b.c)\n"
                       "`[in code](docs/missing.md)`\n\n"
                       "```\n[in a fence](docs/missing.md)\n```\n\n"
                       "[broken file](docs/missing.md) and [broken anchor](docs/other.md#twice-2)\n")
        problems = check([os.path.join(root, "README.md")])
        expected = ["`docs/missing.md`: no such file", "`docs/other.md#twice-2`: no heading"]
        found = [any(e in p for p in problems) for e in expected]
        if len(problems) != len(expected) or not all(found):
            print("doc_links_test: the check itself is broken; on made-up documents it reported:")
            for problem in problems:
                print("  " + problem)
            print("where it should have reported exactly: " + "; ".join(expected))
            return False
    return True


def main(arguments):
    if not arguments:
        print(__doc__.strip().split("\n\n")[-2])
        return 2
    root = arguments[0]
    paths = arguments[1:] or [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    if not self_check():
        return 1
    missing = [p for p in paths if not os.path.isfile(p)]
    if missing:
        print("doc_links_test: no such document: " + ", ".join(missing))
        return 1
    problems = check(paths)
    links = sum(len(links_of(open(p, encoding="utf-8").read())) for p in paths)
    for problem in problems:
        print(problem)
    if problems:
        print("%d of %d links in %d documents are broken" % (len(problems), links, len(paths)))
        return 1
    print("%d links in %d documents, all resolve: %s" % (links, len(paths), ", ".join(os.path.relpath(p, root) for p in paths)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
