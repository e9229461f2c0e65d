' md5digest.MD5 from VBScript, late bound. Usage: cscript //nologo test.vbs FILE MISSING
Option Explicit
Dim failures : failures = 0

Sub Check(name, got, expected)
  If CStr(got) <> CStr(expected) Then
    WScript.Echo "FAILED " & name & ": got " & got & ", expected " & expected
    failures = failures + 1
  End If
End Sub

Dim md5 : Set md5 = CreateObject("md5digest.MD5")

' RFC 1321's test suite
Check "empty", md5.DigestStrToHexStr(""), "D41D8CD98F00B204E9800998ECF8427E"
Check "a", md5.DigestStrToHexStr("a"), "0CC175B9C0F1B6A831C399E269772661"
Check "abc", md5.DigestStrToHexStr("abc"), "900150983CD24FB0D6963F7D28E17F72"
Check "message digest", md5.DigestStrToHexStr("message digest"), "F96B697D7CB7938D525A2F31AAF161D0"
Check "a-z", md5.DigestStrToHexStr("abcdefghijklmnopqrstuvwxyz"), "C3FCD3D76192E4007DFB496CCA67E13B"
Check "A-z0-9", md5.DigestStrToHexStr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), "D174AB98D277D9F5A5611C2C9F419D9F"
Check "digits", md5.DigestStrToHexStr("12345678901234567890123456789012345678901234567890123456789012345678901234567890"), "57EDF4A22BE3C955AC49DA2E2107B67A"

' Registers after MD5Init
md5.MD5Init
Check "RegisterA", md5.RegisterA, "1732584193"
Check "RegisterB", md5.RegisterB, "-271733879"
Check "RegisterC", md5.RegisterC, "-1732584194"
Check "RegisterD", md5.RegisterD, "271733878"
Check "GetValues", md5.GetValues, "0123456789ABCDEFFEDCBA9876543210"

' Streaming through MD5Update with an array of numbers, in two pieces
Dim abc : abc = Array(97, 98, 99)
md5.MD5Init
md5.MD5Update 2, abc
Dim c : c = Array(99)
md5.MD5Update 1, c
md5.MD5Final
Check "streamed abc", md5.GetValues, "900150983CD24FB0D6963F7D28E17F72"
Check "rotate", md5.LongLeftRotate(-2147483648, 1), 1

' Elements become bytes as CByte makes them (98.5 gives 98), and only those MD5Update reads
md5.MD5Init
md5.MD5Update 3, Array(CCur(97), "98", 98.5)
md5.MD5Final
Check "currency, text, half to even", md5.GetValues, "EA01E5FD8E4D8832825ACDD20EAC5104"
md5.MD5Init
md5.MD5Update 2, Array(97, 98, 256.5)
md5.MD5Final
Check "a(2) is not read", md5.GetValues, "187EF4436122D1CC2F40DC2B92F0EBA0"

' Files
Check "file", md5.DigestFileToHexStr(WScript.Arguments(0)), "900150983CD24FB0D6963F7D28E17F72"
On Error Resume Next
Err.Clear
Dim result : result = md5.DigestFileToHexStr(WScript.Arguments(1))
Check "missing file", Hex(Err.Number), "80070002"
If InStr(Err.Description, "No such file") = 0 Then Check "missing file description", Err.Description, "...No such file..."

' Numbered errors at the documented limits
Err.Clear
result = md5.DigestStrToHexStr(String(32768, "x"))
Check "32768 characters", Err.Number, 6
Check "state after it", md5.GetValues, "0123456789ABCDEFFEDCBA9876543210"
Err.Clear
md5.MD5Init
md5.MD5Update 4, abc
Check "short buffer", Err.Number, 9
Err.Clear
Dim big : big = Array(300)
md5.MD5Update 1, big
Check "300 is no byte", Err.Number, 6
Err.Clear
md5.MD5Update 1, Array("x")
Check "x is no number", Err.Number, 13
Err.Clear
md5.MD5Transform abc
Check "short block", Err.Number, 9
Err.Clear
md5.MD5Update -1, abc
Check "negative length", Err.Number, 5
On Error GoTo 0

Set md5 = Nothing
If failures = 0 Then WScript.Echo "vbscript: all passed"
WScript.Quit failures
