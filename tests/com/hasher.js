// md5digest.Hasher from JScript, late bound, against Python's and md5sum's digests.
// Usage: cscript //nologo hasher.js CASES BIG_FILE BIG_FILE_MD5 ABC_FILE MISSING
var failures = 0;
function check(name, got, expected) {
  if (String(got) !== String(expected)) {
    WScript.Echo("FAILED " + name + ": got " + got + ", expected " + expected);
    failures++;
  }
}
function errorNumber(f) {
  try { f(); } catch (e) { return e.number & 0xFFFF; }
  return 0;
}
var ABC = "900150983CD24FB0D6963F7D28E17F72";
var args = WScript.Arguments;
var h = new ActiveXObject("md5digest.Hasher");

// Texts in every encoding, against hashlib (hasher_cases.py): "default" leaves the argument
// out, digits are a code page passed as a number.
function digestIn(text, encoding) {
  if (encoding === "default") return h.DigestText(text);
  return h.DigestText(text, /^\d+$/.test(encoding) ? Number(encoding) : encoding);
}
var cases = new ActiveXObject("Scripting.FileSystemObject").OpenTextFile(args(0), 1, false, -1);
var read = 0;
while (!cases.AtEndOfStream) {
  var parts = cases.ReadLine().split("\t");
  var got;
  try { got = digestIn(parts[1], parts[0]); } catch (e) { got = e.number & 0xFFFF; }
  check("DigestText in " + parts[0] + " of line " + (read + 1), got, parts[2]);
  read++;
}
check("cases read", read > 100, true);
// JScript's own escapes, beside the file's text.
check("Grüße", h.DigestText("Gr\u00fc\u00dfe"), "49C5F675B49037B6044B803AC9D1A6D7");
check("日本 in 1252", errorNumber(function () { h.DigestText("\u65e5\u672c", "windows-1252"); }), 6);

// A sparse file past 4 GiB, against md5sum.
h.LowerCase = true;
check("5 GiB file", h.DigestFile(args(1)), args(2));
h.LowerCase = false;

// Update in pieces equals one DigestBytes; Size counts the bytes.
h.Reset();
h.Update([97]);
h.Update([]);
h.Update([98, 99]);
check("pieces", h.HexDigest, h.DigestBytes([97, 98, 99]));
check("pieces are abc", h.HexDigest, ABC);
check("Size", h.Size, 3);
check("Digest", h.DigestBytes(h.Digest), "AF5DA9F45AF7A300E3ADED972F8FF687");
h.UpdateText("d");
check("UpdateText goes on", h.HexDigest, h.DigestText("abcd"));

// A byte array from ADODB.Stream where this system provides it.
var whole = null, stream = null;
try {
  stream = new ActiveXObject("ADODB.Stream");
  stream.Type = 1;
  stream.Open();
  stream.LoadFromFile(args(3));
  whole = stream.Read();
} catch (e) {
  WScript.Echo("jscript hasher: ADODB.Stream cannot read files here (" + (e.number >>> 0).toString(16) + "); the C++ client passes byte arrays");
}
if (whole !== null) {
  check("ADODB.Stream bytes", h.DigestBytes(whole), ABC);
  stream.Position = 0;
  h.Reset();
  h.Update(stream.Read(1));
  h.Update(stream.Read(2));
  check("ADODB.Stream in pieces", h.HexDigest, ABC);
}

h.Reset();
check("256 is no byte", errorNumber(function () { h.Update([97, 256]); }), 6);
check("nothing absorbed", h.Size, 0);
check("x is no number", errorNumber(function () { h.Update([97, "x"]); }), 13);
check("unknown encoding", errorNumber(function () { h.DigestText("a", "latin-9"); }), 5);
check("missing file", errorNumber(function () { h.DigestFile(args(4)); }), 2);
check("a device", errorNumber(function () { h.DigestFile("NUL"); }), 5);

// Arrays whose elements are not all there fail as a type mismatch: the raw "unknown name"
// would read as 6 (overflow) to `e.number & 0xFFFF`. A length that lies costs no memory.
h.Reset();
check("a hole", errorNumber(function () { h.Update([97, , 99]); }), 13);
check("nothing absorbed of it", h.Size, 0);
check("a String object", errorNumber(function () { h.DigestBytes(new String("abc")); }), 13);
check("a length that lies", errorNumber(function () { h.DigestBytes({length: 5, 0: 97}); }), 13);
check("a length of 2^31 - 1", errorNumber(function () { h.DigestBytes({length: 2147483647}); }), 13);
check("an object array", h.DigestBytes({length: 3, 0: 97, 1: 98, 2: 99}), ABC);

if (failures === 0) WScript.Echo("jscript hasher: all passed");
WScript.Quit(failures);
