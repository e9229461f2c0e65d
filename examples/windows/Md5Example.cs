// md5digest.MD5 from C#, late bound with dynamic: no interop assembly, no reference.
// Build: csc Md5Example.cs (.NET Framework 4, add /r:Microsoft.CSharp.dll if asked), or a
// .NET 6+ console project for Windows. Usage: Md5Example FILE
// The process's bitness picks the DLL: /platform:x64 (or AnyCPU on 64-bit Windows without
// "Prefer 32-bit") needs the x64 DLL, /platform:x86 the x86 one.
using System;
using System.IO;
using System.Runtime.InteropServices;

static class Md5Example {
  static int Main(string[] args) {
    Type type = Type.GetTypeFromProgID("md5digest.MD5");
    if (type == null) {
      Console.Error.WriteLine("md5digest.MD5 is not registered for " +
                              (Environment.Is64BitProcess ? "x64" : "x86") + " programs");
      return 1;
    }
    dynamic md5 = Activator.CreateInstance(type);
    try {
      Console.WriteLine("text:   " + md5.DigestStrToHexStr("abc"));
      Console.WriteLine("file:   " + md5.DigestFileToHexStr(Path.GetFullPath(args[0])));

      // Streaming: a byte[] goes over as an array of bytes, in pieces.
      md5.MD5Init();
      md5.MD5Update(2, new byte[] { 97, 98 });
      md5.MD5Update(1, new byte[] { 99 });
      md5.MD5Final();
      Console.WriteLine("pieces: " + md5.GetValues());

      // A failing call throws COMException; the error number is its HRESULT's low 16 bits.
      try {
        md5.DigestStrToHexStr(new string('x', 32768));
      } catch (COMException e) {
        Console.WriteLine("error:  " + (e.ErrorCode & 0xFFFF) + " " + e.Message);
      }
    } finally {
      Marshal.FinalReleaseComObject(md5);
    }
    return 0;
  }
}
