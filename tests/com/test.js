// md5digest.MD5 from JScript, late bound. Usage: cscript //nologo test.js FILE MISSING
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

var md5 = new ActiveXObject("md5digest.MD5");
var suite = [
  ["", "D41D8CD98F00B204E9800998ECF8427E"],
  ["a", "0CC175B9C0F1B6A831C399E269772661"],
  ["abc", "900150983CD24FB0D6963F7D28E17F72"],
  ["message digest", "F96B697D7CB7938D525A2F31AAF161D0"],
  ["abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"],
  ["ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"],
  ["12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57EDF4A22BE3C955AC49DA2E2107B67A"]
];
for (var i = 0; i < suite.length; i++) check("suite " + i, md5.DigestStrToHexStr(suite[i][0]), suite[i][1]);

md5.MD5Init();
check("RegisterB", md5.RegisterB, "-271733879");
check("GetValues", md5.GetValues(), "0123456789ABCDEFFEDCBA9876543210");

// JScript arrays are objects with a length: the component reads them element by element.
md5.MD5Init();
md5.MD5Update(3, [97, 98, 99]);
md5.MD5Final();
check("streamed abc", md5.GetValues(), "900150983CD24FB0D6963F7D28E17F72");

check("file", md5.DigestFileToHexStr(WScript.Arguments(0)), "900150983CD24FB0D6963F7D28E17F72");
check("missing file", errorNumber(function () { md5.DigestFileToHexStr(WScript.Arguments(1)); }), 2);
var long = new Array(32769).join("x");
check("32768 characters", errorNumber(function () { md5.DigestStrToHexStr(long); }), 6);
check("short buffer", errorNumber(function () { md5.MD5Init(); md5.MD5Update(4, [1, 2, 3]); }), 9);
check("256 is no byte", errorNumber(function () { md5.MD5Update(1, [256]); }), 6);
check("short block", errorNumber(function () { md5.MD5Transform([1, 2]); }), 9);
check("NaN is no byte", errorNumber(function () { md5.MD5Update(1, [NaN]); }), 6);
check("x is no number", errorNumber(function () { md5.MD5Update(1, ["x"]); }), 13);

// Elements become bytes as Basic's CByte makes them (98.5 gives 98), and only those MD5Update
// reads.
md5.MD5Init();
md5.MD5Update(3, [97, "98", 98.5]);
md5.MD5Final();
check("text, half to even", md5.GetValues(), "EA01E5FD8E4D8832825ACDD20EAC5104");
md5.MD5Init();
md5.MD5Update(2, [97, 98, 256.5]);
md5.MD5Final();
check("a[2] is not read", md5.GetValues(), "187EF4436122D1CC2F40DC2B92F0EBA0");

if (failures === 0) WScript.Echo("jscript: all passed");
WScript.Quit(failures);
