// md5digest.Hasher from JScript: files of any size, text as UTF-8 or in another encoding,
// byte arrays, and a digest built from pieces.
// Usage: cscript //nologo hasher.js FILE
var hasher = new ActiveXObject("md5digest.Hasher");

// A file of any size (2 GB and more), by its Unicode name.
WScript.Echo("file:         " + hasher.DigestFile(WScript.Arguments(0)));

// Text as UTF-8, the bytes PHP's md5(), Python and most web services digest.
WScript.Echo("utf-8:        " + hasher.DigestText("Gr\u00fc\u00dfe"));
WScript.Echo("windows-1252: " + hasher.DigestText("Gr\u00fc\u00dfe", "windows-1252"));
WScript.Echo("932:          " + hasher.DigestText("\u65e5\u672c", 932));

// Bytes, whole or in pieces; lower-case hex as md5sum writes it.
hasher.LowerCase = true;
WScript.Echo("bytes:        " + hasher.DigestBytes([97, 98, 99]));
hasher.Update([97]);
hasher.UpdateText("bc");
WScript.Echo("pieces:       " + hasher.HexDigest + " (" + hasher.Size + " bytes)");

// Errors are numbered: 6 for a character the encoding has no byte for.
try {
  hasher.DigestText("\u65e5\u672c", "windows-1252");
} catch (e) {
  WScript.Echo("error:        " + (e.number & 0xFFFF) + " " + e.description);
}
