Attribute VB_Name = "MD5LateBinding"
' md5digest.MD5 from VBA, late bound: no reference to set, so the workbook or database opens
' on machines without the type library too; calls are resolved when they run.
' Import this file with File > Import File... and run MD5LateBindingExample (Immediate window:
' Ctrl+G).
'
' The DLL registered must have Office's bitness: in 64-bit Office (#If Win64) the x64 DLL, in
' 32-bit Office the x86 one. Error 429 ("ActiveX component can't create object") means no DLL
' of Office's bitness is registered for this user or machine.
Option Explicit

Public Sub MD5LateBindingExample()
    Dim md5 As Object
    On Error Resume Next
    Set md5 = CreateObject("md5digest.MD5")
    If Err.Number <> 0 Then
        ' 429 above all: no DLL of Office's bitness is registered.
#If Win64 Then
        MsgBox "md5digest.MD5: error " & Err.Number & " (" & Err.Description & "). Register " & _
               "md5digest-component.dll from the bundle's x64 folder: this Office is 64-bit."
#Else
        MsgBox "md5digest.MD5: error " & Err.Number & " (" & Err.Description & "). Register " & _
               "md5digest-component.dll from the bundle's x86 folder: this Office is 32-bit."
#End If
        Exit Sub
    End If
    On Error GoTo 0

    Debug.Print "text:   " & md5.DigestStrToHexStr("abc")   ' 900150983CD24FB0D6963F7D28E17F72
    Debug.Print "file:   " & md5.DigestFileToHexStr(Environ$("WINDIR") & "\win.ini")

    ' Streaming: a Byte array, or a Variant array of numbers.
    md5.MD5Init
    md5.MD5Update 2, Array(97, 98)
    md5.MD5Update 1, Array(99)
    md5.MD5Final
    Debug.Print "pieces: " & md5.GetValues                 ' 900150983CD24FB0D6963F7D28E17F72

    On Error Resume Next
    md5.DigestStrToHexStr String(32768, "x")
    Debug.Print "error:  " & Err.Number & " " & Err.Description   ' 6 ...
    On Error GoTo 0
End Sub
