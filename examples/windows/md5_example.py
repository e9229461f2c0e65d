"""md5digest.MD5 from Python through pywin32 (pip install pywin32).

Usage: python md5_example.py FILE

The interpreter's bitness picks the DLL: 64-bit Python needs the x64 DLL, 32-bit Python the x86
one; python -c "import struct; print(struct.calcsize('P') * 8)" says which you have.
"""
import os
import sys

import pythoncom
import win32com.client

md5 = win32com.client.Dispatch("md5digest.MD5")

print("text:  ", md5.DigestStrToHexStr("abc"))
# The server sees the process's current folder: pass full paths.
print("file:  ", md5.DigestFileToHexStr(os.path.abspath(sys.argv[1])))

# Streaming: bytes go over as an array of bytes, in pieces.
md5.MD5Init()
md5.MD5Update(2, b"ab")
md5.MD5Update(1, b"c")
md5.MD5Final()
print("pieces:", md5.GetValues())

# A failing call raises com_error; its exception info holds the description and the error
# (scode), whose low 16 bits are the number scripts see (6: past a limit).
try:
    md5.DigestStrToHexStr("x" * 32768)
except pythoncom.com_error as error:
    _, _, info, _ = error.args
    print("error: ", info[5] & 0xFFFF, info[2])
