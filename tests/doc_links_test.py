"""Every relative link in the README and docs/ against the tree: the file it names must exist,
and a #fragment must be one of that page's headings (as the forges make their anchors), so that
a page moved or a heading renamed fails here rather than for a reader.

Usage: doc_links_test.py SOURCE_DIR
"""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```.*?^```", re.M | re.S)


def anchor(heading):
    """A heading's anchor: lower case, punctuation but '-' and '_' dropped, spaces as '-'."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    text = FENCE.sub("", page.read_text(encoding="utf-8"))
    return {anchor(m[1]) for m in re.finditer(r"^#+\s+(.*)$", text, re.M)}


def main(source):
    root = pathlib.Path(source).resolve()
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    faults = []
    for page in pages:
        text = FENCE.sub("", page.read_text(encoding="utf-8"))
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue  # https:, mailto:: not this tree's
            path, _, fragment = target.partition("#")
            resolved = (page.parent / path).resolve() if path else page
            shown = f"{page.relative_to(root)}: {target}"
            if not resolved.exists():
                faults.append(f"{shown}: no such file")
            elif fragment and resolved.suffix == ".md" and fragment not in anchors(resolved):
                faults.append(f"{shown}: no heading with that anchor")
    return faults


if __name__ == "__main__":
    faults = main(*sys.argv[1:])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
