"""The tool's source folders stand in layers: each includes only the folders below it, so that
one can be read, tested and changed knowing only what it stands on (its README says what that
is). An include that reaches sideways or up, or a folder in no layer, fails here.

Usage: layers_test.py SOURCE_DIR
"""
import pathlib
import re
import sys

# tools/src's folders, from the top down.
LAYERS = ["cli", "check", "schedule", "walk", "input", "base", "text"]
INCLUDE = re.compile(r'\s*#\s*include\s*"([^"/]+)/')


def main(source):
    root = pathlib.Path(source).resolve()
    src = root / "tools" / "src"
    faults = [f"tools/src/{d.name}/: a folder in no layer"
              for d in sorted(src.iterdir()) if d.is_dir() and d.name not in LAYERS]
    for level, folder in enumerate(LAYERS):
        if not (src / folder).is_dir():
            faults.append(f"tools/src/{folder}/: no such folder")
            continue
        for path in sorted((src / folder).iterdir()):
            if path.suffix not in (".h", ".cpp"):
                continue
            lines = path.read_text(encoding="utf-8").splitlines()
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if m and m[1] in LAYERS and m[1] != folder and LAYERS.index(m[1]) < level:
                    faults.append(f"{path.relative_to(root)}:{number}: includes {m[1]}/, "
                                  f"which stands above {folder}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
