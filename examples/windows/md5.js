// md5digest.MD5 from JScript (Windows Script Host, or a classic ASP page in JScript).
// Usage: cscript //nologo md5.js FILE
// Run it with the cscript of the DLL you registered: C:\Windows\System32\cscript.exe is the
// 64-bit one on 64-bit Windows, C:\Windows\SysWOW64\cscript.exe the 32-bit one.
var md5 = new ActiveXObject("md5digest.MD5");

// Text: one Windows-1252 byte a character, at most 32,767 characters a call.
WScript.Echo("text:   " + md5.DigestStrToHexStr("abc"));

// A file's bytes (messages under 256 MiB; md5digest.Hasher digests files of any size).
WScript.Echo("file:   " + md5.DigestFileToHexStr(WScript.Arguments(0)));

// Streaming: a JScript array of numbers serves as the byte array.
md5.MD5Init();
md5.MD5Update(2, [97, 98]);
md5.MD5Update(1, [99]);
md5.MD5Final();
WScript.Echo("pieces: " + md5.GetValues());

// A failing call throws; the error number is the low 16 bits of e.number (6: past a limit).
try {
  md5.DigestStrToHexStr(new Array(32770).join("x"));
} catch (e) {
  WScript.Echo("error:  " + (e.number & 0xFFFF) + " " + e.description);
}
