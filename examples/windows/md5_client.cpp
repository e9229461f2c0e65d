// md5digest.MD5 from C++ through its interface IMD5 (early binding), with the header and GUIDs
// in the bundle's include folder. Build it in the bundle's examples folder, for the bitness of
// the DLL you registered (i686-w64-mingw32-g++ for x86); -static links the compiler's own
// run-time libraries in, so that md5_client.exe runs without their DLLs beside it:
//   x86_64-w64-mingw32-g++ -municode -static -O2 -I ../include md5_client.cpp
//       ../include/md5digest_com_i.c -lole32 -loleaut32 -luuid -o md5_client.exe
//   cl /EHsc /I ..\include md5_client.cpp ..\include\md5digest_com_i.c ole32.lib oleaut32.lib
// Usage: md5_client FILE
#include <windows.h>

#include <cstdio>

#include "md5digest_com.h"

namespace {

// Prints what a call returned (and frees it), or its error: the number a script sees as
// Err.Number is the HRESULT's low 16 bits, and the description comes through IErrorInfo.
void Print(const char* label, HRESULT hr, BSTR text) {
  if (SUCCEEDED(hr)) {
    std::printf("%s%ls\n", label, text);
  } else {
    BSTR description = nullptr;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK) {
      info->GetDescription(&description);
      info->Release();
    }
    std::printf("%s%d %ls\n", label, static_cast<int>(HRESULT_CODE(hr)),
                description ? description : L"");
    SysFreeString(description);
  }
  SysFreeString(text);
}

// The bytes as the array of VT_UI1 that MD5Update takes.
VARIANT Bytes(const char* bytes, ULONG count) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, count);
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  CopyMemory(data, bytes, count);
  SafeArrayUnaccessData(v.parray);
  return v;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: md5_client FILE\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IMD5* md5 = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_MD5, nullptr, CLSCTX_INPROC_SERVER, IID_IMD5,
                                reinterpret_cast<void**>(&md5));
  if (FAILED(hr)) {
    // REGDB_E_CLASSNOTREG: no DLL of this program's bitness is registered.
    std::fprintf(stderr, "cannot create md5digest.MD5: 0x%08lX\n", static_cast<unsigned long>(hr));
    CoUninitialize();
    return 1;
  }

  BSTR text = SysAllocString(L"abc");
  BSTR digest = nullptr;
  hr = md5->DigestStrToHexStr(text, &digest);
  Print("text:   ", hr, digest);
  SysFreeString(text);

  BSTR name = SysAllocString(argv[1]);
  hr = md5->DigestFileToHexStr(name, &digest);
  Print("file:   ", hr, digest);
  SysFreeString(name);

  md5->MD5Init();
  VARIANT ab = Bytes("ab", 2), c = Bytes("c", 1);
  md5->MD5Update(2, ab);
  md5->MD5Update(1, c);
  VariantClear(&ab);
  VariantClear(&c);
  md5->MD5Final();
  hr = md5->GetValues(&digest);
  Print("pieces: ", hr, digest);

  // 32,768 characters: one past the limit of a call, error 6.
  BSTR long_text = SysAllocStringLen(nullptr, 32768);
  for (UINT i = 0; i < 32768; ++i) long_text[i] = L'x';
  hr = md5->DigestStrToHexStr(long_text, &digest);
  Print("error:  ", hr, digest);
  SysFreeString(long_text);

  md5->Release();
  CoUninitialize();
  return 0;
}
