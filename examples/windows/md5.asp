<%@ Language="VBScript" CodePage="65001" %>
<%
' md5digest.MD5 in a classic ASP page: the digest of the text a form sends.
' The application pool decides which DLL IIS loads: with "Enable 32-bit Applications" set to
' True (IIS Manager > Application Pools > Advanced Settings) the x86 DLL, otherwise the x64
' one. Register it machine-wide (regsvr32 as administrator): the pool's identity does not see
' a per-user registration, and it needs read access to the DLL's folder.
Option Explicit
Response.Charset = "utf-8"

Dim md5, text, digest
Set md5 = Server.CreateObject("md5digest.MD5")
text = Request.Form("text")
If Request.Form("text").Count = 0 Then text = "abc"

' The MD5 class digests one Windows-1252 byte a character, at most 32,767 characters; errors
' are numbered (6: past a limit, or a character Windows-1252 lacks). md5digest.Hasher's
' DigestText digests the UTF-8 bytes instead, as PHP's md5() does.
On Error Resume Next
digest = md5.DigestStrToHexStr(text)
If Err.Number <> 0 Then digest = "error " & Err.Number & ": " & Err.Description
On Error GoTo 0
%>
<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>MD5</title></head>
<body>
<form method="post">
  <input name="text" value="<%= Server.HTMLEncode(text) %>">
  <button>Digest</button>
</form>
<p>MD5: <code><%= Server.HTMLEncode(digest) %></code></p>
</body>
</html>
