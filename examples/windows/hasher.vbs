' md5digest.Hasher from VBScript: files of any size, text as UTF-8 or in another encoding,
' byte arrays, and a digest built from pieces.
' Usage: cscript //nologo hasher.vbs FILE
Option Explicit
Dim hasher : Set hasher = CreateObject("md5digest.Hasher")

' A file of any size (2 GB and more), by its Unicode name.
WScript.Echo "file:         " & hasher.DigestFile(WScript.Arguments(0))

' Text as UTF-8, the bytes PHP's md5(), Python and most web services digest.
WScript.Echo "utf-8:        " & hasher.DigestText("message digest")
WScript.Echo "windows-1252: " & hasher.DigestText("message digest", "windows-1252")
WScript.Echo "utf-16le:     " & hasher.DigestText("message digest", "utf-16le")

' Bytes (an array of numbers here; ADODB.Stream.Read's byte arrays work the same), whole or in
' pieces; lower-case hex as md5sum writes it.
hasher.LowerCase = True
WScript.Echo "bytes:        " & hasher.DigestBytes(Array(97, 98, 99))
hasher.Update Array(97)
hasher.UpdateText "bc"
WScript.Echo "pieces:       " & hasher.HexDigest & " (" & hasher.Size & " bytes)"

' Errors are numbered: 5 for an encoding there is none of, 6 for a character the encoding has
' no byte for (ChrW(&H65E5) in "windows-1252", say).
On Error Resume Next
hasher.DigestText "abc", "latin-9"
WScript.Echo "error:        " & Err.Number & " " & Err.Description
