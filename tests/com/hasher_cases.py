#!/usr/bin/env python3
"""Writes the texts md5digest.Hasher's script tests digest and what Python says of them.

Usage: hasher_cases.py OUTPUT. Each line of OUTPUT (UTF-16LE with a BOM, which scripts read
through Scripting.FileSystemObject, since wine's VBScript has no ChrW) is
ENCODING<TAB>TEXT<TAB>EXPECTED: ENCODING "default" means the argument is left out, digits mean
a code page passed as a number; EXPECTED is hashlib's digest of the text's bytes in Python's
codec, or 6 where the codec has no bytes for it (no best fit), or 5 for no such encoding.
The shared vectors (tests/vectors/md5.txt: RFC 1321's suite and the block boundaries) follow,
each in UTF-8 and in Windows-1252, with the digest the file lists.
"""
import hashlib
import os
import sys

TEXTS = ["", "abc", "Grüße", "日本", "\U0001F600", "muñeca €", "\ud800 lone", "x\udc00"]
# The encoding as the scripts name it, and Python's codec of it (None: none exists).
ENCODINGS = [("default", "utf-8"), ("utf-8", "utf-8"), ("UTF-8", "utf-8"), ("65001", "utf-8"),
             ("utf-16le", "utf-16-le"), ("1200", "utf-16-le"),
             ("windows-1252", "cp1252"), ("1252", "cp1252"),
             ("932", "cp932"), ("1251", "cp1251"), ("437", "cp437"),
             ("latin-9", None), ("utf-32", None)]


def expected(text, codec):
    if codec is None:
        return "5"
    try:
        # The UTF-16LE encoding is the text's code units as they are, lone surrogates too.
        data = text.encode(codec, "surrogatepass" if codec == "utf-16-le" else "strict")
    except UnicodeEncodeError:
        return "6"
    return hashlib.md5(data).hexdigest().upper()


lines = []
for name, codec in ENCODINGS:
    for text in TEXTS:
        lines.append(f"{name}\t{text}\t{expected(text, codec)}\n")
# Characters Windows would substitute by best fit: none may pass.
for name, codec, text in [("1252", "cp1252", "∞ ā"), ("1251", "cp1251", "ā"),
                          ("437", "cp437", "ā")]:
    lines.append(f"{name}\t{text}\t{expected(text, codec)}\n")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracles import read_vectors  # noqa: E402
for digest, message in read_vectors():
    assert expected(message, "utf-8") == digest, message[:40]
    for name in ("utf-8", "1252"):
        lines.append(f"{name}\t{message}\t{digest}\n")
with open(sys.argv[1], "wb") as f:
    f.write("\ufeff".encode("utf-16-le"))
    f.write("".join(lines).encode("utf-16-le", "surrogatepass"))
