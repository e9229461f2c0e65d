"""Checks Windows Installer's component rules across packages that may be installed side by
side, from their tables (msiinfo, of msitools):
- a component GUID names the same thing in every package that has it: the same bitness, folder,
  key path (a file of one name and size, or one registry value), files (name, size, version),
  registry values, folders made and removed, and condition;
- no two components (different GUIDs, in one package or in two) install one file name into one
  folder, or write one registry value. Where a value lives is worked out per registry view as
  64-bit Windows 7 and later keep them (a 32-bit component's CLSID and Interface keys in the
  32-bit view, every other key of Software\\Classes one for both views), and again as wine
  does (only TypeLib one for both views): a component with condition WINE_REGISTRY_VIEWS, set
  under wine alone, counts only in wine's.
Windows Installer counts the users of a component by its GUID, and removes a component's files
and values when its last user goes, whatever other components hold them: one resource in two
components is lost with the first, and one GUID for different contents leaves behind, or takes
away, what the other package's component holds.
Usage: msi_rules.py MSI...
"""
import collections
import ntpath
import subprocess
import sys

WINE_ONLY = "WINE_REGISTRY_VIEWS"
ROOTS = {"0": "HKCR", "1": "HKCU", "2": "HKLM", "3": "HKU"}


def table(msi, name):
    """The rows of a table as dicts (none if the package has no such table)."""
    result = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True)
    if result.returncode:
        return []
    lines = result.stdout.split("\r\n" if "\r\n" in result.stdout else "\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def long_name(default_dir):
    """The target name of a DefaultDir or FileName column ("short|long", "target:source")."""
    target = default_dir.split(":")[0]
    return target.split("|")[-1]


def folders(msi):
    """Directory Id -> its path as Windows Installer resolves it ([ProgramFilesFolder]md5digest)."""
    rows = {row["Directory"]: row for row in table(msi, "Directory")}
    paths = {}

    def path(directory):
        if directory not in paths:
            row = rows[directory]
            parent, name = row["Directory_Parent"], long_name(row["DefaultDir"])
            if not parent or parent == directory:
                paths[directory] = ""
            elif name == ".":  # a standard folder: Windows Installer sets it
                paths[directory] = f"[{directory}]"
            else:
                paths[directory] = ntpath.join(path(parent), name)
        return paths[directory]

    for directory in rows:
        path(directory)
    return paths


def components(msi):
    """{component GUID: description} of a package, and its resources: [(resource, GUID)]."""
    paths = folders(msi)
    properties = {row["Property"]: row["Value"] for row in table(msi, "Property")}
    per_machine = properties.get("ALLUSERS") == "1"
    found, resources = {}, []
    by_id = {row["Component"]: row for row in table(msi, "Component")}
    files = collections.defaultdict(list)
    for row in table(msi, "File"):
        files[row["Component_"]].append(row)
    registry = collections.defaultdict(list)
    for row in table(msi, "Registry"):
        registry[row["Component_"]].append(row)
    made = collections.defaultdict(list)
    for row in table(msi, "CreateFolder"):
        made[row["Component_"]].append(paths[row["Directory_"]])
    removed = collections.defaultdict(list)
    for row in table(msi, "RemoveFile"):
        removed[row["Component_"]].append((paths[row["DirProperty"]], row["FileName"],
                                           row["InstallMode"]))
    for component, row in by_id.items():
        guid = row["ComponentId"].upper()
        bits = 64 if int(row["Attributes"]) & 256 else 32
        folder = paths[row["Directory_"]]
        condition = row["Condition"]
        key_path = row["KeyPath"]
        values = []
        for value in registry[component]:
            root = value["Root"]
            if root == "-1":
                root = "HKLM" if per_machine else "HKCU"
            else:
                root = ROOTS[root]
            values.append((root, value["Key"].lower(), value["Name"], value["Value"]))
            if value["Registry"] == key_path:
                key_path = ("registry", root, value["Key"].lower(), value["Name"])
        content = sorted((long_name(f["FileName"]).lower(), f["FileSize"], f["Version"])
                         for f in files[component])
        for f in files[component]:
            if f["File"] == key_path:
                key_path = ("file", long_name(f["FileName"]).lower(), f["FileSize"])
            resources.append((("file", folder.lower(), long_name(f["FileName"]).lower()), guid,
                              condition))
        for root, key, name, _ in values:
            resources.append((("value", bits, root, key, name), guid, condition))
        found[guid] = {
            "bitness": bits, "folder": folder, "key path": key_path, "condition": condition,
            "files": content, "registry": sorted(values), "folders made": sorted(made[component]),
            "removed": sorted(removed[component]),
            "where": f"{ntpath.basename(msi)}:{component}",
        }
    return found, resources


def view(resource, model):
    """The registry view a value is in under a model ("windows" or "wine"): 32, 64 or 0 (one
    key for both)."""
    _, bits, root, key, name = resource
    classes = key.startswith("software\\classes\\")
    if not classes:
        return bits  # outside Software\Classes: this project writes nothing there
    subkey = key[len("software\\classes\\"):]
    if model == "windows":
        shared = not subkey.startswith(("clsid\\", "interface\\"))
    else:
        shared = subkey.startswith("typelib\\")
    return 0 if shared else bits


def main(packages):
    problems = []
    seen = {}
    owners = collections.defaultdict(set)  # (model, resource) -> GUIDs
    for msi in packages:
        found, resources = components(msi)
        for guid, description in found.items():
            where = description.pop("where")
            if guid in seen:
                first, first_where = seen[guid]
                for field in description:
                    if description[field] != first[field]:
                        problems.append(f"{guid} is {first_where} and {where}, whose {field} "
                                        f"differ: {first[field]} and {description[field]}")
            else:
                seen[guid] = (description, where)
        for resource, guid, condition in resources:
            if resource[0] == "file":
                owners[("", resource)].add((guid, ntpath.basename(msi)))
                continue
            for model in ("windows", "wine"):
                if model == "windows" and condition == WINE_ONLY:
                    continue
                placed = ("value", view(resource, model)) + resource[2:]
                owners[(model, placed)].add((guid, ntpath.basename(msi)))
    for (model, resource), holders in sorted(owners.items(), key=str):
        if len({guid for guid, _ in holders}) > 1:
            where = f" (in {model}'s registry views)" if model else ""
            problems.append(f"{resource}{where} is in components {sorted(holders)}")
    for problem in problems:
        print(f"msi rules: {problem}")
    if problems:
        return 1
    print(f"msi rules: {len(seen)} components in {len(packages)} packages: each GUID one thing, "
          "each file and registry value in one component")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
