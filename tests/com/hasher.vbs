' md5digest.Hasher from VBScript, late bound, against Python's and md5sum's digests.
' Usage: cscript //nologo hasher.vbs CASES BIG_FILE BIG_FILE_MD5 ABC_FILE MISSING
Option Explicit
Dim failures : failures = 0

Sub Check(name, got, expected)
  If CStr(got) <> CStr(expected) Then
    WScript.Echo "FAILED " & name & ": got " & got & ", expected " & expected
    failures = failures + 1
  End If
End Sub

Const kAbc = "900150983CD24FB0D6963F7D28E17F72"
Dim args : Set args = WScript.Arguments
Dim h : Set h = CreateObject("md5digest.Hasher")
Dim result

'' The digest of text in an encoding as the cases name it: "default" leaves the argument out,
' digits are a code page passed as a number.
Function DigestIn(text, encoding)
  If encoding = "default" Then
    DigestIn = h.DigestText(text)
  ElseIf IsNumeric(encoding) Then
    DigestIn = h.DigestText(text, CLng(encoding))
  Else
    DigestIn = h.DigestText(text, encoding)
  End If
End Function
Sub UpdateIn(text, encoding)
  If encoding = "default" Then
    h.UpdateText text
  ElseIf IsNumeric(encoding) Then
    h.UpdateText text, CLng(encoding)
  Else
    h.UpdateText text, encoding
  End If
End Sub

' Texts in every encoding, against hashlib (hasher_cases.py)
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim cases : Set cases = fso.OpenTextFile(args(0), 1, False, -1)
Dim parts, encoding, got, cases_read
cases_read = 0
On Error Resume Next
Do Until cases.AtEndOfStream
  parts = Split(cases.ReadLine, vbTab)
  Err.Clear
  got = DigestIn(parts(1), parts(0))
  If Err.Number <> 0 Then got = Err.Number
  Check "DigestText in " & parts(0) & " of line " & (cases_read + 1), got, parts(2)
  ' UpdateText absorbs the same bytes, or nothing when it fails
  h.Reset
  Err.Clear
  UpdateIn parts(1), parts(0)
  got = h.HexDigest
  If Err.Number <> 0 Then got = Err.Number : Check "a failed UpdateText absorbs nothing", h.Size, 0
  Check "UpdateText in " & parts(0) & " of line " & (cases_read + 1), got, parts(2)
  cases_read = cases_read + 1
Loop
On Error GoTo 0
Check "cases read", cases_read > 100, True

' A sparse file past 4 GiB, against md5sum; LowerCase gives md5sum's letters
h.LowerCase = True
Check "LowerCase", h.LowerCase, True
Check "5 GiB file", h.DigestFile(args(1)), args(2)
h.LowerCase = False

' Update in pieces equals one DigestBytes; Size counts the bytes
h.Reset
h.Update Array(97)
h.Update Array()
h.Update Array(98, 99)
Check "pieces", h.HexDigest, h.DigestBytes(Array(97, 98, 99))
Check "pieces are abc", h.HexDigest, kAbc
Check "HexDigest goes on", h.HexDigest, kAbc
Check "Size", h.Size, 3
Check "Size is a Double", TypeName(h.Size), "Double"
' Digest: the 16 bytes, which hash as bytes (hashlib: md5 of abc's digest)
Check "Digest", h.DigestBytes(h.Digest), "AF5DA9F45AF7A300E3ADED972F8FF687"
Check "Digest is a byte array", VarType(h.Digest), vbArray + vbByte
h.Reset
Check "Reset", h.Size, 0
Check "empty", h.HexDigest, "D41D8CD98F00B204E9800998ECF8427E"

' A byte array from ADODB.Stream where this system provides it
Dim stream, whole
On Error Resume Next
Set stream = CreateObject("ADODB.Stream")
stream.Type = 1
stream.Open
stream.LoadFromFile args(3)
whole = stream.Read
If Err.Number = 0 Then
  On Error GoTo 0
  Check "ADODB.Stream bytes", h.DigestBytes(whole), kAbc
  stream.Position = 0
  h.Reset
  h.Update stream.Read(1)
  h.Update stream.Read(2)
  Check "ADODB.Stream in pieces", h.HexDigest, kAbc
Else
  WScript.Echo "vbscript hasher: ADODB.Stream cannot read files here (" & Hex(Err.Number) & "); the C++ client passes byte arrays"
End If

' Errors: numbered, described, and absorbing nothing
Err.Clear
h.Reset
h.Update Array(97, 98, 300)
Check "300 is no byte", Err.Number, 6
Check "nothing absorbed", h.Size, 0
Err.Clear
h.Update Array(97, "x")
Check "x is no number", Err.Number, 13
Err.Clear
h.Update 97
Check "a number is no array", Err.Number, 13
Err.Clear
result = h.DigestText("a", Null)
Check "Null encoding", Err.Number, 13
Err.Clear
result = h.DigestText("a", "no such encoding")
Check "unknown encoding", Err.Number, 5
If InStr(Err.Description, "no such encoding") = 0 Then Check "its description", Err.Description, "...no such encoding..."
Check "error source", Err.Source, "md5digest.Hasher"
Err.Clear
result = h.DigestFile(args(4))
Check "missing file", Hex(Err.Number), "80070002"
On Error GoTo 0

' The MD5 class beside it keeps its own contract
Check "MD5 beside", CreateObject("md5digest.MD5").DigestStrToHexStr("abc"), kAbc

Set h = Nothing
If failures = 0 Then WScript.Echo "vbscript hasher: all passed"
WScript.Quit failures
