/* The C ABI from C on Windows, as VBA's Declare statements and other hosts call it: by the
 * plain export names through GetProcAddress and stdcall pointers with the header's signatures,
 * and through the import library as a recompiled C caller does. On 32-bit Windows a callee of
 * another convention would leave its arguments on the stack: a million calls through the
 * pointer in one loop would run the stack out, so the loop fails unless the convention is
 * right. Digests are RFC 1321's and Python hashlib's of the same bytes.
 * Usage: md5digest-stdcall-client FOLDER  (a folder to write a file in) */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "md5digest/component.h"

static int failures = 0;

static void check(const char* what, int ok) {
  if (!ok) {
    printf("FAILED %s\n", what);
    ++failures;
  }
}

/* The signatures a Declare statement gives them. */
typedef int32_t(__stdcall* Create)(md5digest_hasher**);
typedef void(__stdcall* Release)(md5digest_hasher*);
typedef int32_t(__stdcall* Update)(md5digest_hasher*, const uint8_t*, size_t);
typedef int32_t(__stdcall* UpdateText)(md5digest_hasher*, const uint16_t*, size_t, const char*);
typedef int32_t(__stdcall* Hex)(const md5digest_hasher*, char*);
typedef int32_t(__stdcall* Bytes)(const md5digest_hasher*, uint8_t*);
typedef int32_t(__stdcall* Size)(const md5digest_hasher*, uint64_t*);
typedef int32_t(__stdcall* Reset)(md5digest_hasher*);
typedef int32_t(__stdcall* FileAnyW)(const wchar_t*, char*);
typedef int32_t(__stdcall* FileAny)(const char*, char*);
typedef int32_t(__stdcall* Text)(const uint16_t*, size_t, const char*, char*);
typedef int32_t(__stdcall* ETagFile)(const char*, uint64_t, char*);
typedef int32_t(__stdcall* DigestStr)(md5digest_object*, const uint16_t*, int32_t, char*);
typedef int32_t(__stdcall* CreateObject)(md5digest_object**);
typedef uint32_t(__stdcall* ReleaseObject)(md5digest_object*);

static FARPROC find(HMODULE dll, const char* name) {
  FARPROC f = GetProcAddress(dll, name);
  if (!f) printf("FAILED no export named %s\n", name);
  if (!f) ++failures;
  return f;
}
#define FIND(type, name) ((type)(void (*)(void))find(dll, name))

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HMODULE dll = LoadLibraryW(L"md5digest-component.dll");
  check("LoadLibrary", dll != NULL);
  if (!dll) return 1;
  Create create = FIND(Create, "md5digest_hasher_create");
  Release release = FIND(Release, "md5digest_hasher_release");
  Update update = FIND(Update, "md5digest_hasher_update");
  UpdateText update_text = FIND(UpdateText, "md5digest_hasher_update_text");
  Hex hex = FIND(Hex, "md5digest_hasher_hex");
  Bytes bytes = FIND(Bytes, "md5digest_hasher_digest");
  Size size = FIND(Size, "md5digest_hasher_size");
  Reset reset = FIND(Reset, "md5digest_hasher_reset");
  FileAnyW file_any_w = FIND(FileAnyW, "md5digest_digest_file_any_w");
  FileAny file_any = FIND(FileAny, "md5digest_digest_file_any");
  Text text = FIND(Text, "md5digest_digest_text");
  ETagFile etag_file = FIND(ETagFile, "md5digest_etag_file");
  DigestStr digest_str = FIND(DigestStr, "md5digest_digest_str");
  CreateObject create_object = FIND(CreateObject, "md5digest_create");
  ReleaseObject release_object = FIND(ReleaseObject, "md5digest_release");
  if (failures) return 1;

  md5digest_hasher* h = NULL;
  char out[33] = "";
  uint8_t digest[16];
  uint64_t n = 0;
  check("create", create(&h) == 0 && h);
  uint8_t as[1000];
  memset(as, 'a', sizeof as);
  for (int i = 0; i < 1000; ++i) update(h, as, sizeof as);
  check("a million a", hex(h, out) == 0 && strcmp(out, "7707D6AE4E027C70EEA2A935C2296F21") == 0);
  check("size", size(h, &n) == 0 && n == 1000000);
  check("digest bytes", bytes(h, digest) == 0 && digest[0] == 0x77 && digest[15] == 0x21);
  check("reset",
        reset(h) == 0 && hex(h, out) == 0 && strcmp(out, "D41D8CD98F00B204E9800998ECF8427E") == 0);
  for (long i = 0; i < 1000000; ++i) size(h, &n); /* see the comment at the top */
  check("a million calls", n == 0);

  static const uint16_t grusse[] = {'G', 'r', 0xFC, 0xDF, 'e'};
  check("UpdateText utf-8", update_text(h, grusse, 5, "utf-8") == 0 && hex(h, out) == 0 &&
                                strcmp(out, "49C5F675B49037B6044B803AC9D1A6D7") == 0);
  check("DigestText utf-16le", text(grusse, 5, "utf-16le", out) == 0 &&
                                   strcmp(out, "D8634E3E19167BDBE990F969AD19C65F") == 0);
  check("DigestText 1252",
        text(grusse, 5, "1252", out) == 0 && strcmp(out, "2C987648C54E9054BF8C8C916B17D5C0") == 0);
  static const uint16_t nihon[] = {0x65E5, 0x672C};
  check("DigestText 932",
        text(nihon, 2, "932", out) == 0 && strcmp(out, "E8E9A3A3FF486AD91BCC03BB0B3A53E4") == 0);
  check("no code in 1252", text(nihon, 2, "windows-1252", out) == 6);
  check("no code in 1251", text(nihon, 2, "1251", out) == 6);
  check("an unknown encoding", text(nihon, 2, "utf-32", out) == 5);
  release(h);

  /* A file, by its wide name and its UTF-8 name. */
  wchar_t name[MAX_PATH];
  char name_utf8[3 * MAX_PATH];
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, name, MAX_PATH);
  wcscat(name, L"\\gr\u00FC\u00DFe-\u65E5\u672C.txt");
  HANDLE f = CreateFileW(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  DWORD written = 0;
  WriteFile(f, "abc", 3, &written, NULL);
  CloseHandle(f);
  WideCharToMultiByte(CP_UTF8, 0, name, -1, name_utf8, sizeof name_utf8, NULL, NULL);
  check("file by wide name",
        file_any_w(name, out) == 0 && strcmp(out, "900150983CD24FB0D6963F7D28E17F72") == 0);
  check("file by UTF-8 name",
        file_any(name_utf8, out) == 0 && strcmp(out, "900150983CD24FB0D6963F7D28E17F72") == 0);
  /* A 64-bit part size on the 32-bit stack: a convention that took 4 bytes would misread it. */
  char etag[40] = "";
  check("ETag in parts of 1 byte", etag_file(name_utf8, 1, etag) == 0 &&
                                       strcmp(etag, "4054C6F7787ECB7B323323155B0C0583-3") == 0);
  check(
      "ETag of a file smaller than a part",
      etag_file(name_utf8, 0, etag) == 0 && strcmp(etag, "900150983CD24FB0D6963F7D28E17F72") == 0);
  DeleteFileW(name);
  check("missing file", file_any_w(name, out) < 0);
  /* Windows names every file in UTF-16: bytes that are not UTF-8 name none. */
  check("a name that is not UTF-8", file_any("caf\xE9.txt", out) == 5);

  /* The MD5 object's functions are stdcall too. */
  md5digest_object* obj = NULL;
  static const uint16_t abc[] = {'a', 'b', 'c'};
  check("md5digest_create", create_object(&obj) == 0);
  check("md5digest_digest_str",
        digest_str(obj, abc, 3, out) == 0 && strcmp(out, "900150983CD24FB0D6963F7D28E17F72") == 0);
  check("md5digest_release", release_object(obj) == 0);

  /* The same functions through the import library, as the header declares them. */
  check("linked md5digest_digest_text", md5digest_digest_text(abc, 3, NULL, out) == 0 &&
                                            strcmp(out, "900150983CD24FB0D6963F7D28E17F72") == 0);
  check("linked md5digest_hasher_create", md5digest_hasher_create(&h) == 0);
  check("linked md5digest_hasher_update", md5digest_hasher_update(h, as, 3) == 0);
  check("linked md5digest_hasher_hex",
        md5digest_hasher_hex(h, out) == 0 && strcmp(out, "47BCE5C74F589F4867DBD57E9CA9F808") == 0);
  md5digest_hasher_release(h);

  if (failures == 0) printf("stdcall client: all passed\n");
  return failures;
}
