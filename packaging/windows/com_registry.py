"""Writes the registry values of the COM server as WiX RegistryValue elements, for a Windows
Installer package to register the DLL by its Registry table instead of running it.

The classes come from component/com/classes.h, the table DllRegisterServer writes from, and
their GUIDs, the type library's and the interfaces' from md5digest.idl: the values are those
registration.cpp writes (ClassValues, TypeLibValues), so the two cannot drift apart unnoticed
(tests/com/msi_test.sh compares what each leaves in the registry).

Usage: com_registry.py CLASSES_H IDL PLATFORM DLL_FILE_ID FOLDER_ID [--beside-64-bit]
  PLATFORM    win32 or win64, the type library's platform key
  DLL_FILE_ID the File Id of the DLL in the package ([#id] is its installed path)
  FOLDER_ID   the Directory Id of its folder (the type library's HELPDIR)
  --beside-64-bit  the 32-bit DLL in the package that also registers the 64-bit one: its
              CLSID and Interface keys named in the 32-bit view (Wow6432Node), which is where
              64-bit Windows keeps them under HKLM and HKCU alike, and no ProgIDs, which both
              views share and the 64-bit component writes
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


def values(header, idl, platform, dll, folder, beside_64_bit=False):
    view = "Wow6432Node\\" if beside_64_bit else ""
    libraries = idl_items(idl, "library")
    if len(libraries) != 1:
        sys.exit("md5digest.idl should have one library")
    (library_attributes,) = libraries.values()
    library_id = uuid(library_attributes, "the library")
    major, minor = re.search(r"version\((\d+)\.(\d+)\)", library_attributes).groups()
    version = f"{int(major):x}.{int(minor):x}"
    doc = re.search(r'helpstring\("([^"]*)"\)', library_attributes)[1]
    coclasses = idl_items(idl, "coclass")

    rows = []  # (key, name or None, value)
    for coclass, prog_id, versioned, threading in classes(header):
        if coclass not in coclasses:
            sys.exit(f"classes.h names CLSID_{coclass}, which md5digest.idl has no coclass for")
        clsid = uuid(coclasses[coclass], coclass)
        key = f"{view}CLSID\\{clsid}"
        rows += [
            (key, None, prog_id),
            (key + "\\InprocServer32", None, dll),
            (key + "\\InprocServer32", "ThreadingModel", threading),
            (key + "\\ProgID", None, versioned),
            (key + "\\VersionIndependentProgID", None, prog_id),
            (key + "\\TypeLib", None, library_id),
            (key + "\\Version", None, version),
        ]
        if beside_64_bit:
            continue
        rows += [
            (prog_id, None, prog_id),
            (prog_id + "\\CLSID", None, clsid),
            (prog_id + "\\CurVer", None, versioned),
            (versioned, None, prog_id),
            (versioned + "\\CLSID", None, clsid),
        ]
    version_key = f"TypeLib\\{library_id}\\{version}"
    rows += [
        (version_key, None, doc),
        (version_key + "\\FLAGS", None, "0"),
        (version_key + "\\HELPDIR", None, folder),
        (version_key + f"\\0\\{platform}", None, dll),
    ]
    for name, attributes in idl_items(idl, "interface").items():
        if not re.search(r"\b(dual|oleautomation)\b", attributes):
            continue
        key = f"{view}Interface\\{uuid(attributes, name)}"
        rows += [
            (key, None, name),
            (key + "\\ProxyStubClsid", None, AUTOMATION_MARSHALER),
            (key + "\\ProxyStubClsid32", None, AUTOMATION_MARSHALER),
            (key + "\\TypeLib", None, library_id),
            (key + "\\TypeLib", "Version", version),
        ]
    return rows


def main(classes_h, idl_path, platform, dll_file_id, folder_id, *flags):
    with open(classes_h, encoding="utf-8") as f:
        header = f.read()
    with open(idl_path, encoding="utf-8") as f:
        idl = f.read()
    rows = values(header, idl, platform, f"[#{dll_file_id}]", f"[{folder_id}]",
                  beside_64_bit="--beside-64-bit" in flags)
    print('<?xml version="1.0" encoding="utf-8"?>')
    print(f"<!-- Generated by com_registry.py from classes.h and md5digest.idl ({platform}). -->")
    print("<Include>")
    for key, name, value in rows:
        name_attribute = f" Name={quoteattr(name)}" if name else ""
        # HKMU: HKLM for every user, HKCU for the current user's install.
        path = quoteattr("Software\\Classes\\" + key)
        print(f'  <RegistryValue Root="HKMU" Key={path}{name_attribute} Type="string"'
              f" Value={quoteattr(value)}/>")
    print("</Include>")


if __name__ == "__main__":
    if len(sys.argv) not in (6, 7) or sys.argv[6:] not in ([], ["--beside-64-bit"]):
        sys.exit(__doc__)
    main(*sys.argv[1:])
