"""Writes the registry values of the COM server as WiX RegistryValue elements, for a Windows
Installer package to register the DLL by its Registry table instead of running it.

The classes come from component/com/classes.h, the table DllRegisterServer writes from, and
their GUIDs, the type library's and the interfaces' from md5digest.idl: the values are those
registration.cpp writes (ClassValues, TypeLibValues), so the two cannot drift apart unnoticed
(tests/com/msi_test.sh compares what each leaves in the registry).

The values come in two parts, for two kinds of Windows Installer component:
  server  what one DLL registers for hosts of its bitness: the classes' CLSID keys, the
          interfaces' keys and the type library's path for its platform (win32 or win64). 64-bit
          Windows keeps these apart for 32-bit and 64-bit hosts: Windows Installer writes them
          into the registry view of the component's bitness.
  names   what both bitnesses share: the ProgIDs and the type library's name, flags and help
          folder. 64-bit Windows keeps one copy of these for both views, so one component holds
          them, whichever packages install it.
  progids the ProgIDs alone: wine keeps them apart in each view, so under wine the x64
          packages write them into the 64-bit view too (the type library's key is one for both
          views there as on Windows, so its values stay with the names alone).

Usage: com_registry.py CLASSES_H IDL ID_PREFIX server PLATFORM DLL_FILE_ID
       com_registry.py CLASSES_H IDL ID_PREFIX names FOLDER_ID
       com_registry.py CLASSES_H IDL ID_PREFIX progids
  ID_PREFIX   the values' Registry Ids are ID_PREFIX_1, ID_PREFIX_2...
  PLATFORM    win32 or win64, the type library's platform key
  DLL_FILE_ID the File Id of the DLL in the package ([#id] is its installed path)
  FOLDER_ID   the Directory Id of the type library's HELPDIR
The names and progids parts' first value (the first ProgID's CLSID) is its component's key path.
"""
import re
import sys
from xml.sax.saxutils import quoteattr

# The automation marshaler, which marshals dual and oleautomation interfaces.
AUTOMATION_MARSHALER = "{00020424-0000-0000-C000-000000000046}"


def classes(header):
    """(coclass name, ProgID, versioned ProgID, threading model) of each entry of kClasses."""
    table = re.search(r"kClasses\[\]\s*=\s*\{(.*?)\n\};", header, re.S)
    if not table:
        sys.exit("no kClasses table in classes.h")
    entries = re.findall(r'\{&CLSID_(\w+),\s*L"([^"]+)",\s*L"([^"]+)",\s*L"([^"]+)"',
                         table[1])
    if not entries:
        sys.exit("no classes in classes.h's kClasses")
    return entries


def idl_items(idl, kind):
    """{name: attribute text} of each interface, coclass or library the IDL defines (a
    coclass's "[default] interface IMD5;" names one, and is no definition)."""
    items = {}
    for m in re.finditer(r"\[([^\[\]]*)\]\s*" + kind + r"\s+(\w+)", idl):
        if "uuid(" in m[1]:
            items.setdefault(m[2], m[1])
    return items


def uuid(attributes, what):
    found = re.search(r"uuid\(([0-9A-Fa-f-]{36})\)", attributes)
    if not found:
        sys.exit(f"no uuid for {what} in md5digest.idl")
    return "{" + found[1].upper() + "}"


def values(header, idl, part, platform=None, dll=None, folder=None):
    libraries = idl_items(idl, "library")
    if len(libraries) != 1:
        sys.exit("md5digest.idl should have one library")
    (library_attributes,) = libraries.values()
    library_id = uuid(library_attributes, "the library")
    major, minor = re.search(r"version\((\d+)\.(\d+)\)", library_attributes).groups()
    version = f"{int(major):x}.{int(minor):x}"
    doc = re.search(r'helpstring\("([^"]*)"\)', library_attributes)[1]
    coclasses = idl_items(idl, "coclass")
    version_key = f"TypeLib\\{library_id}\\{version}"

    rows = []  # (key, name or None, value)
    for coclass, prog_id, versioned, threading in classes(header):
        if coclass not in coclasses:
            sys.exit(f"classes.h names CLSID_{coclass}, which md5digest.idl has no coclass for")
        clsid = uuid(coclasses[coclass], coclass)
        if part in ("names", "progids"):
            rows += [
                (prog_id + "\\CLSID", None, clsid),
                (prog_id, None, prog_id),
                (prog_id + "\\CurVer", None, versioned),
                (versioned, None, prog_id),
                (versioned + "\\CLSID", None, clsid),
            ]
            continue
        key = f"CLSID\\{clsid}"
        rows += [
            (key, None, prog_id),
            (key + "\\InprocServer32", None, dll),
            (key + "\\InprocServer32", "ThreadingModel", threading),
            (key + "\\ProgID", None, versioned),
            (key + "\\VersionIndependentProgID", None, prog_id),
            (key + "\\TypeLib", None, library_id),
            (key + "\\Version", None, version),
        ]
    if part == "progids":
        return rows
    if part == "names":
        return rows + [
            (version_key, None, doc),
            (version_key + "\\FLAGS", None, "0"),
            (version_key + "\\HELPDIR", None, folder),
        ]
    rows.append((version_key + f"\\0\\{platform}", None, dll))
    for name, attributes in idl_items(idl, "interface").items():
        if not re.search(r"\b(dual|oleautomation)\b", attributes):
            continue
        key = f"Interface\\{uuid(attributes, name)}"
        rows += [
            (key, None, name),
            (key + "\\ProxyStubClsid", None, AUTOMATION_MARSHALER),
            (key + "\\ProxyStubClsid32", None, AUTOMATION_MARSHALER),
            (key + "\\TypeLib", None, library_id),
            (key + "\\TypeLib", "Version", version),
        ]
    return rows


def main(classes_h, idl_path, id_prefix, part, *args):
    with open(classes_h, encoding="utf-8") as f:
        header = f.read()
    with open(idl_path, encoding="utf-8") as f:
        idl = f.read()
    if part == "server":
        platform, dll_file_id = args
        rows = values(header, idl, part, platform=platform, dll=f"[#{dll_file_id}]")
        what = f"the {platform} server"
    elif part == "names":
        (folder_id,) = args
        rows = values(header, idl, part, folder=f"[{folder_id}]")
        what = "the names both bitnesses share"
    else:
        rows = values(header, idl, part)
        what = "the ProgIDs"
    print('<?xml version="1.0" encoding="utf-8"?>')
    print(f"<!-- Generated by com_registry.py from classes.h and md5digest.idl: {what}. -->")
    print("<Include>")
    for index, (key, name, value) in enumerate(rows):
        name_attribute = f" Name={quoteattr(name)}" if name else ""
        key_path = ' KeyPath="yes"' if part != "server" and index == 0 else ""
        # HKMU: HKLM for every user, HKCU for the current user's install.
        path = quoteattr("Software\\Classes\\" + key)
        print(f'  <RegistryValue Id="{id_prefix}_{index + 1}" Root="HKMU" Key={path}'
              f'{name_attribute} Type="string" Value={quoteattr(value)}{key_path}/>')
    print("</Include>")


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if not (len(arguments) == 6 and arguments[3] == "server" and
            arguments[4] in ("win32", "win64")) and \
       not (len(arguments) == 5 and arguments[3] == "names") and \
       not (len(arguments) == 4 and arguments[3] == "progids"):
        sys.exit(__doc__)
    main(*arguments)
