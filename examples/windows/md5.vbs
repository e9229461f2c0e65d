' md5digest.MD5 from VBScript (also the code of a classic ASP page, see md5.asp).
' Usage: cscript //nologo md5.vbs FILE
' Run it with the cscript of the DLL you registered: C:\Windows\System32\cscript.exe is the
' 64-bit one on 64-bit Windows, C:\Windows\SysWOW64\cscript.exe the 32-bit one.
Option Explicit
Dim md5 : Set md5 = CreateObject("md5digest.MD5")

' Text: one Windows-1252 byte a character, at most 32,767 characters a call.
WScript.Echo "text:   " & md5.DigestStrToHexStr("abc")

' A file's bytes (messages under 256 MiB; md5digest.Hasher digests files of any size).
WScript.Echo "file:   " & md5.DigestFileToHexStr(WScript.Arguments(0))

' Streaming: MD5Init, then MD5Update with a byte count and an array of numbers (or bytes),
' MD5Final, and GetValues for the digest.
md5.MD5Init
md5.MD5Update 2, Array(97, 98)
md5.MD5Update 1, Array(99)
md5.MD5Final
WScript.Echo "pieces: " & md5.GetValues

' Errors are numbered, with a description: 6 for text or data past the limits, 5 for a bad
' argument, 9 for an array shorter than the count; a file error is the system's error as an
' HRESULT (&H80070002, -2147024894, for a file that does not exist).
On Error Resume Next
md5.DigestStrToHexStr String(32768, "x")
WScript.Echo "error:  " & Err.Number & " " & Err.Description
