Attribute VB_Name = "md5digest"
' MD5 digests from VBA through md5digest-component.dll's C functions: no registration needed.
' Import this module (File > Import File...), put md5digest-component.dll of your Office's
' bitness (x86 for 32-bit Office, x64 for 64-bit) in a folder, call LoadMd5digest with that
' folder once, then:
'     Debug.Print Md5OfFile("C:\data\big.iso")       ' any size, any file name
'     Debug.Print Md5OfText("muñeca")                ' UTF-8 bytes, as PHP's md5() sees them
'     Debug.Print Md5OfText("muñeca", "windows-1252")
'
' VBA7 (Office 2010 and later) needs PtrSafe and LongPtr, which hold a pointer or a size_t in
' either bitness; the #Else branch is for older VBA, which is always 32-bit. On 32-bit Office
' the functions are stdcall, as Declare requires; 64-bit has one convention.
Option Explicit

#If VBA7 Then
Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal path As LongPtr) As LongPtr
Private Declare PtrSafe Function md5digest_digest_file_any_w Lib "md5digest-component.dll" _
    (ByVal path As LongPtr, ByVal hex_out As String) As Long
Private Declare PtrSafe Function md5digest_digest_text Lib "md5digest-component.dll" _
    (ByVal text As LongPtr, ByVal length As LongPtr, ByVal encoding As String, _
     ByVal hex_out As String) As Long
Private Declare PtrSafe Function md5digest_hasher_create Lib "md5digest-component.dll" _
    (ByRef hasher As LongPtr) As Long
Private Declare PtrSafe Sub md5digest_hasher_release Lib "md5digest-component.dll" _
    (ByVal hasher As LongPtr)
Private Declare PtrSafe Function md5digest_hasher_update Lib "md5digest-component.dll" _
    (ByVal hasher As LongPtr, ByRef data As Byte, ByVal size As LongPtr) As Long
Private Declare PtrSafe Function md5digest_hasher_hex Lib "md5digest-component.dll" _
    (ByVal hasher As LongPtr, ByVal hex_out As String) As Long
#Else
Private Declare Function LoadLibraryW Lib "kernel32" (ByVal path As Long) As Long
Private Declare Function md5digest_digest_file_any_w Lib "md5digest-component.dll" _
    (ByVal path As Long, ByVal hex_out As String) As Long
Private Declare Function md5digest_digest_text Lib "md5digest-component.dll" _
    (ByVal text As Long, ByVal length As Long, ByVal encoding As String, _
     ByVal hex_out As String) As Long
Private Declare Function md5digest_hasher_create Lib "md5digest-component.dll" _
    (ByRef hasher As Long) As Long
Private Declare Sub md5digest_hasher_release Lib "md5digest-component.dll" _
    (ByVal hasher As Long)
Private Declare Function md5digest_hasher_update Lib "md5digest-component.dll" _
    (ByVal hasher As Long, ByRef data As Byte, ByVal size As Long) As Long
Private Declare Function md5digest_hasher_hex Lib "md5digest-component.dll" _
    (ByVal hasher As Long, ByVal hex_out As String) As Long
#End If

' Loads the DLL from folder, so that the Declare statements above find it by name.
Public Sub LoadMd5digest(ByVal folder As String)
    If LoadLibraryW(StrPtr(folder & "\md5digest-component.dll")) = 0 Then
        Err.Raise 53, "md5digest", "md5digest-component.dll not found in " & folder
    End If
End Sub

' The digest of a file of any size, by its Unicode name, as 32 upper-case hex digits.
Public Function Md5OfFile(ByVal path As String) As String
    Dim hex_out As String: hex_out = String$(33, vbNullChar)
    Check md5digest_digest_file_any_w(StrPtr(path), hex_out), path
    Md5OfFile = Left$(hex_out, 32)
End Function

' The digest of a text's bytes in an encoding: "utf-8" (the default), "utf-16le",
' "windows-1252" or a Windows code page number such as "932". A character the encoding cannot
' represent is error 6.
Public Function Md5OfText(ByVal text As String, Optional ByVal encoding As String = "utf-8") _
        As String
    Dim hex_out As String: hex_out = String$(33, vbNullChar)
    Check md5digest_digest_text(StrPtr(text), Len(text), encoding, hex_out), "text"
    Md5OfText = Left$(hex_out, 32)
End Function

' The digest of byte arrays given one after the other, as from a file read in pieces.
Public Function Md5OfPieces(pieces As Collection) As String
#If VBA7 Then
    Dim hasher As LongPtr
#Else
    Dim hasher As Long
#End If
    Check md5digest_hasher_create(hasher), "hasher"
    On Error GoTo Failed
    Dim piece As Variant, bytes() As Byte
    For Each piece In pieces
        bytes = piece
        If UBound(bytes) >= LBound(bytes) Then
            Check md5digest_hasher_update(hasher, bytes(LBound(bytes)), _
                                          UBound(bytes) - LBound(bytes) + 1), "update"
        End If
    Next
    Dim hex_out As String: hex_out = String$(33, vbNullChar)
    Check md5digest_hasher_hex(hasher, hex_out), "hasher"
    Md5OfPieces = Left$(hex_out, 32)
    md5digest_hasher_release hasher
    Exit Function
Failed:
    md5digest_hasher_release hasher
    Err.Raise Err.Number, Err.Source, Err.Description
End Function

' Statuses as errors: 5, 6, 7 and 9 as VBA numbers them, file errors as Windows' (53: file not
' found, 75: path/file access error).
Private Sub Check(ByVal status As Long, ByVal what As String)
    Select Case status
    Case 0
    Case 5, 6, 7, 9
        Err.Raise status, "md5digest", what & ": status " & status
    Case -2
        Err.Raise 53, "md5digest", what & ": file not found"
    Case Else
        Err.Raise 75, "md5digest", what & ": status " & status
    End Select
End Sub
