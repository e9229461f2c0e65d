Attribute VB_Name = "MD5EarlyBinding"
' md5digest.MD5 from VBA, early bound through the type library: IntelliSense, and calls checked
' when the code compiles. Needs a reference (Tools > References): "md5digest 1.0 Type Library",
' listed once the DLL is registered, or Browse... to md5digest.tlb in the bundle.
' Import this file with File > Import File... and run MD5EarlyBindingExample (Immediate window:
' Ctrl+G).
'
' The DLL must have Office's bitness (File > Account > About: "32-bit" or "64-bit"):
' WhichDll below says which. A DLL of the other bitness cannot load into Office, and creating
' the object then fails with error 429 ("ActiveX component can't create object").
Option Explicit

' "x64" in 64-bit Office, "x86" in 32-bit Office. Win64 is True only in 64-bit Office; VBA7
' (Office 2010 and later) is needed only for Declare statements (PtrSafe, LongPtr), which COM
' objects do not use: this module runs unchanged in both bitnesses.
Public Function WhichDll() As String
#If Win64 Then
    WhichDll = "x64"
#Else
    WhichDll = "x86"
#End If
End Function

Public Sub MD5EarlyBindingExample()
    Dim md5 As md5digestLib.MD5
    Set md5 = New md5digestLib.MD5

    ' Text: one Windows-1252 byte a character, at most 32,767 characters a call.
    Debug.Print "text:   " & md5.DigestStrToHexStr("abc")   ' 900150983CD24FB0D6963F7D28E17F72

    ' A file's bytes (under 256 MiB; md5digest.Hasher digests files of any size).
    Debug.Print "file:   " & md5.DigestFileToHexStr(Environ$("WINDIR") & "\win.ini")

    ' Streaming: a Byte array, as Get # or ADODB.Stream.Read return them, in pieces.
    Dim bytes() As Byte
    bytes = StrConv("abc", vbFromUnicode)
    md5.MD5Init
    md5.MD5Update UBound(bytes) - LBound(bytes) + 1, bytes
    md5.MD5Final
    Debug.Print "pieces: " & md5.GetValues                 ' 900150983CD24FB0D6963F7D28E17F72

    ' Errors are numbered, as VBA's own: 6 (overflow) past a limit, 5 for a bad argument, 9
    ' for an array shorter than the count; a file error is the system's (&H80070002 for a
    ' missing file).
    On Error Resume Next
    md5.DigestStrToHexStr String(32768, "x")
    Debug.Print "error:  " & Err.Number & " " & Err.Description
    On Error GoTo 0
End Sub
