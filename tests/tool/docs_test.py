"""The manual page and the bash completion against the tool's own --help, so that an option
added to the tool without them fails: every option --help names must be in both, the
completion must offer a value for each option that takes one, and it must offer no option
the tool lacks. The page must also render without a warning (groff -ww).

Usage: docs_test.py TOOL MANPAGE[.gz] COMPLETION
"""
import gzip
import re
import subprocess
import sys

LONG = re.compile(r"(?<![\w-])(--[a-z0-9][a-z0-9-]*)(\[?=)?")
SHORT = re.compile(r"^\s+(-[A-Za-z0-9]),", re.M)


def long_options(text):
    """Each long option named in text, and whether any mention of it takes a value."""
    found = {}
    for match in LONG.finditer(text):
        found[match[1]] = found.get(match[1], False) or match[2] is not None
    return found


def main(tool, man_path, completion_path):
    help_text = subprocess.run([tool, "--help"], check=True, capture_output=True,
                               text=True).stdout
    help_long = long_options(help_text)
    help_short = set(SHORT.findall(help_text))
    if len(help_long) < 10 or len(help_short) < 5:
        return [f"--help names only {sorted(help_long)} {sorted(help_short)}: not parsed"]

    with open(completion_path) as f:
        completion = f.read()
    listed = re.search(r'options="([^"]*)"', completion)
    if not listed:
        return [f"{completion_path}: no options=\"...\" list"]
    words = listed[1].split()
    offered = {word.rstrip("=") for word in words if word.startswith("--")}
    offered_values = {word.rstrip("=") for word in words if word.endswith("=")}
    offered_short = {word for word in words if re.fullmatch(r"-[A-Za-z0-9]", word)}

    faults = []
    for option, takes_value in sorted(help_long.items()):
        if option not in offered:
            faults.append(f"completion: no {option}")
        elif takes_value and option not in offered_values:
            faults.append(f"completion: {option} takes a value, but no {option}= is offered")
    faults += [f"completion: no {o}" for o in sorted(help_short - offered_short)]
    faults += [f"completion offers {o}, which --help does not name"
               for o in sorted(offered - set(help_long))]
    faults += [f"completion offers {o}, which --help does not name"
               for o in sorted(offered_short - help_short)]

    opener = gzip.open if man_path.endswith(".gz") else open
    with opener(man_path, "rt") as f:
        page = f.read()
    plain = re.sub(r"\\f[BRIP]|\\[,/&]", "", page).replace("\\-", "-")
    faults += [f"manual page: no {o}" for o in sorted(set(help_long) - set(long_options(plain)))]
    render = subprocess.run(["groff", "-ww", "-z", "-man"], input=page, capture_output=True,
                            text=True)
    if render.returncode or render.stderr:
        faults.append(f"manual page: groff -ww: {render.stderr.strip()}")
    return faults


if __name__ == "__main__":
    faults = main(*sys.argv[1:])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
