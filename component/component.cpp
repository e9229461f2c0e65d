// The C ABI over md5digest::MD5 and md5digest::Hasher: statuses instead of exceptions, none
// of which may cross.
#include "md5digest/component.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "md5digest/etag.h"
#include "md5digest/file_digest.h"
#include "md5digest/file_name.h"
#include "md5digest/hasher.h"
#include "md5digest/md5.h"
#include "text.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Hosts reach two kinds of heap object through opaque pointers: an MD5 object that counts its
// references, and a hasher with a single owner. Entry points that return a status check their
// pointers and sizes first. Work run through Guard then comes back as 0 or an error status, and
// its text reaches the caller's buffer through CopyText only once the result is complete. Creating
// and freeing either kind adjusts one shared count, live_objects, which md5digest_can_unload_now
// reads. The file and text digests near the end need no object.
struct md5digest_object {
  // Starts at 1 for the creator, so one md5digest_create is balanced by one md5digest_release.
  std::atomic<std::uint32_t> references{1};
  md5digest::MD5 md5;
};

// No reference count here: the first md5digest_hasher_release frees it.
struct md5digest_hasher {
  md5digest::Hasher hasher;
};

namespace {

using md5digest::Errc;

// These values are part of the C ABI: component.h promises hosts 5, 6 and 9, so renumbering Errc
// would change what they receive.
constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(Errc::InvalidArgument);
constexpr std::int32_t kOverflow = static_cast<std::int32_t>(Errc::Overflow);
constexpr std::int32_t kIndexOutOfRange = static_cast<std::int32_t>(Errc::IndexOutOfRange);
// The component's own statuses, beside the library's numbers.
constexpr std::int32_t kOutOfMemory = 7;
constexpr std::int32_t kInternal = 51;  // an exception the library does not throw

// Constant-initialized: loading the library runs no code.
constinit std::atomic<std::int32_t> live_objects{0};

// The sign tells the two sources apart: a library error keeps its positive number, while one from
// another category is negated, so a missing file with ENOENT equal to 2 becomes -2.
std::int32_t StatusOf(const md5digest::Error& e) {
  if (&e.code().category() == &md5digest::category()) return e.number();
  // The floor of 1 keeps this result negative: a number of 0 gives -1 rather than 0, which would
  // read as success.
  return -std::max(1, e.number());  // a platform file error
}

// Runs f, turning every exception into a status.
template <typename F>
std::int32_t Guard(F&& f) noexcept {
  // 0 is returned only when f ran to its end. Guard is noexcept, so an exception leaving it would
  // end the process; the final catch-all prevents that.
  try {
    f();
    return 0;
  } catch (const md5digest::Error& e) {
    return StatusOf(e);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternal;
  }
}

// Copies the NUL too and cannot check the room, since an array parameter is only a pointer.
// Callers' sizes must fit the longest text: 33 for 32 digits, 12 for "-2147483648" with its 11
// characters.
void CopyText(const std::string& text, char* out) {
  std::memcpy(out, text.c_str(), text.size() + 1);
}

// A host's UTF-8 file name as the platform's calls take it: on Windows in UTF-16, as every
// Windows name is (so bytes that are not UTF-8 name no file: InvalidArgument), elsewhere the
// bytes as they are.
std::basic_string<md5digest::NativeChar> NativeName(const char* utf8) {
#ifdef _WIN32
  // With a length of -1 the call measures up to and including the NUL: "a.txt" gives n = 6, and 5
  // characters remain after pop_back.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  // Callers convert the name inside Guard, so this throw reaches the host as a status.
  if (n <= 0) throw md5digest::Error(Errc::InvalidArgument, "the file name is not UTF-8");
  std::wstring name(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, name.data(), n);
  name.pop_back();  // the NUL, counted in n
  return name;
#else
  return utf8;
#endif
}

// A view of a host's UTF-16 text: char16_t has uint16_t's size and representation.
std::u16string_view Units(const uint16_t* text, std::size_t length) {
  // Nothing is copied, so the host's buffer must stay valid while the view is used.
  return {reinterpret_cast<const char16_t*>(text), length};
}

// A host's encoding name: bytes past ASCII match no name.
md5digest::component::Encoding EncodingNamed(const char* name) {
  std::u16string wide;
  // Without the unsigned cast, byte 0xE9 would widen to 0xFFE9 where char is signed; with it the
  // result is 0x00E9. A NULL name is read as an empty one.
  for (const char* c = name ? name : ""; *c; ++c) wide += static_cast<unsigned char>(*c);
  return md5digest::component::ParseEncoding(wide);
}

// The library's text for one of its numbers, made once and kept, as the C ABI hands out
// static texts.
template <Errc E>
const char* LibraryMessage() noexcept {
  try {
    // Each Errc instantiates its own function and so its own static string, whose initialization
    // is thread-safe. The pointer stays good after return because the string is never changed.
    static const std::string text = md5digest::category().message(static_cast<int>(E));
    return text.c_str();
  } catch (...) {
    return "out of memory";  // the one way making the text fails; the next call tries again
  }
}

}  // namespace

extern "C" {

int32_t MD5DIGEST_CALL md5digest_create(md5digest_object** out) {
  if (!out) return kInvalidArgument;
  *out = new (std::nothrow) md5digest_object;
  if (!*out) return kOutOfMemory;
  // Counted only after the allocation succeeded, so a failed creation leaves nothing to undo.
  live_objects.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

uint32_t MD5DIGEST_CALL md5digest_add_ref(md5digest_object* obj) {
  if (!obj) return 0;
  // fetch_add returns the old count, hence the + 1. Relaxed order is enough because the caller
  // already holds a reference that keeps the object alive.
  return obj->references.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t MD5DIGEST_CALL md5digest_release(md5digest_object* obj) {
  if (!obj) return 0;
  // The release half publishes this thread's writes to the object; the acquire half lets whichever
  // thread reaches 0 see them before it deletes.
  const std::uint32_t left = obj->references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    delete obj;
    // Comes after the delete and pairs with the acquire load in md5digest_can_unload_now: a host
    // that reads 0 also sees the destruction finished.
    live_objects.fetch_sub(1, std::memory_order_release);
  }
  return left;
}

int32_t MD5DIGEST_CALL md5digest_can_unload_now(void) {
  return live_objects.load(std::memory_order_acquire) == 0 ? 1 : 0;
}

int32_t MD5DIGEST_CALL md5digest_register(const md5digest_object* obj, int32_t which,
                                          char out[12]) {
  // The range check lets the selection below treat its last branch as which = 3.
  if (!obj || !out || which < 0 || which > 3) return kInvalidArgument;
  return Guard([&] {
    const md5digest::MD5& m = obj->md5;
    CopyText(which == 0   ? m.RegisterA()
             : which == 1 ? m.RegisterB()
             : which == 2 ? m.RegisterC()
                          : m.RegisterD(),
             out);
  });
}

int32_t MD5DIGEST_CALL md5digest_digest_file(md5digest_object* obj, const char* file_name_utf8,
                                             char out[33]) {
  if (!obj || !file_name_utf8 || !out) return kInvalidArgument;
  // The converted name is a temporary that lives until the whole expression ends, so its c_str()
  // is valid throughout the digest. If anything throws, out is left untouched.
  return Guard(
      [&] { CopyText(obj->md5.DigestFileToHexStr(NativeName(file_name_utf8).c_str()), out); });
}

int32_t MD5DIGEST_CALL md5digest_digest_str(md5digest_object* obj, const uint16_t* source,
                                            int32_t length, char out[33]) {
  // A negative length must stop here: cast to size_t, -1 would become the largest possible size.
  if (!obj || !out || length < 0 || (!source && length > 0)) return kInvalidArgument;
  return Guard([&] {
    // A view, not a copy (char16_t has uint16_t's size and representation): the class decides
    // on the length before it reads a character, and reads none of a string past its limit.
    const std::u16string_view text(reinterpret_cast<const char16_t*>(source),
                                   static_cast<std::size_t>(length));
    CopyText(obj->md5.DigestStrToHexStr(text), out);
  });
}

int32_t MD5DIGEST_CALL md5digest_get_values(const md5digest_object* obj, char out[33]) {
  if (!obj || !out) return kInvalidArgument;
  return Guard([&] { CopyText(obj->md5.GetValues(), out); });
}

int32_t MD5DIGEST_CALL md5digest_init(md5digest_object* obj) {
  if (!obj) return kInvalidArgument;
  return Guard([&] { obj->md5.MD5Init(); });
}

int32_t MD5DIGEST_CALL md5digest_final(md5digest_object* obj) {
  if (!obj) return kInvalidArgument;
  return Guard([&] { obj->md5.MD5Final(); });
}

int32_t MD5DIGEST_CALL md5digest_update(md5digest_object* obj, int32_t input_len,
                                        const uint8_t* input, int32_t input_size) {
  if (!obj || input_size < 0 || (!input && input_size > 0)) return kInvalidArgument;
  return Guard([&] {
    // input_len is passed on unchecked beside the array's real size, so the class can compare the
    // two.
    obj->md5.MD5Update(input_len, {input, static_cast<std::size_t>(input_size)});
  });
}

int32_t MD5DIGEST_CALL md5digest_transform(md5digest_object* obj, const uint8_t* buffer,
                                           int32_t buffer_size) {
  if (!obj || buffer_size < 0 || (!buffer && buffer_size > 0)) return kInvalidArgument;
  // The true size travels with the pointer, so the class can tell when the buffer is shorter than
  // a block.
  return Guard([&] { obj->md5.MD5Transform({buffer, static_cast<std::size_t>(buffer_size)}); });
}

int32_t MD5DIGEST_CALL md5digest_hasher_create(md5digest_hasher** out) {
  if (!out) return kInvalidArgument;
  *out = new (std::nothrow) md5digest_hasher;
  if (!*out) return kOutOfMemory;
  live_objects.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void MD5DIGEST_CALL md5digest_hasher_release(md5digest_hasher* hasher) {
  if (!hasher) return;
  delete hasher;
  // Same order as in md5digest_release: free first, then lower the count.
  live_objects.fetch_sub(1, std::memory_order_release);
}

int32_t MD5DIGEST_CALL md5digest_hasher_update(md5digest_hasher* hasher, const uint8_t* data,
                                               size_t size) {
  if (!hasher || (!data && size > 0)) return kInvalidArgument;
  // Runs outside Guard, as do the digest, size and reset calls below, so the Hasher methods used
  // there must not throw.
  hasher->hasher.Update({data, size});
  return 0;
}

int32_t MD5DIGEST_CALL md5digest_hasher_update_text(md5digest_hasher* hasher, const uint16_t* text,
                                                    size_t length, const char* encoding) {
  if (!hasher || (!text && length > 0)) return kInvalidArgument;
  return Guard([&] {
    // Both arguments are evaluated before UpdateText starts, so a failure while reading the
    // encoding name leaves the hasher unchanged.
    md5digest::component::UpdateText(hasher->hasher, Units(text, length), EncodingNamed(encoding));
  });
}

int32_t MD5DIGEST_CALL md5digest_hasher_hex(const md5digest_hasher* hasher, char out[33]) {
  if (!hasher || !out) return kInvalidArgument;
  // Finish works on a const hasher, so a host can read an interim digest and keep updating. Guard
  // is needed here because the text is a std::string, which may allocate.
  return Guard([&] { CopyText(md5digest::ToHex(hasher->hasher.Finish()), out); });
}

int32_t MD5DIGEST_CALL md5digest_hasher_digest(const md5digest_hasher* hasher, uint8_t out[16]) {
  if (!hasher || !out) return kInvalidArgument;
  const md5digest::Digest digest = hasher->hasher.Finish();
  // Raw bytes, with no NUL after them.
  std::memcpy(out, digest.data(), digest.size());
  return 0;
}

int32_t MD5DIGEST_CALL md5digest_hasher_size(const md5digest_hasher* hasher, uint64_t* out) {
  if (!hasher || !out) return kInvalidArgument;
  *out = hasher->hasher.Size();
  return 0;
}

int32_t MD5DIGEST_CALL md5digest_hasher_reset(md5digest_hasher* hasher) {
  if (!hasher) return kInvalidArgument;
  hasher->hasher.Reset();
  return 0;
}

int32_t MD5DIGEST_CALL md5digest_digest_file_any(const char* path_utf8, char hex_out[33]) {
  if (!path_utf8 || !hex_out) return kInvalidArgument;
  return Guard([&] {
    CopyText(md5digest::ToHex(md5digest::DigestFile(NativeName(path_utf8).c_str())), hex_out);
  });
}

#if defined(_WIN32)
int32_t MD5DIGEST_CALL md5digest_digest_file_any_w(const wchar_t* path, char hex_out[33]) {
  if (!path || !hex_out) return kInvalidArgument;
  // The path is already in the platform's form, so it skips NativeName and its UTF-8 check.
  return Guard([&] { CopyText(md5digest::ToHex(md5digest::DigestFile(path)), hex_out); });
}
#endif

int32_t MD5DIGEST_CALL md5digest_digest_text(const uint16_t* text, size_t length,
                                             const char* encoding, char hex_out[33]) {
  if ((!text && length > 0) || !hex_out) return kInvalidArgument;
  return Guard([&] {
    // A local hasher never enters live_objects, and it is destroyed even when the encoding step
    // throws.
    md5digest::Hasher hasher;
    md5digest::component::UpdateText(hasher, Units(text, length), EncodingNamed(encoding));
    CopyText(md5digest::ToHex(hasher.Finish()), hex_out);
  });
}

int32_t MD5DIGEST_CALL md5digest_etag_file(const char* path_utf8, uint64_t part_size,
                                           char etag_out[40]) {
  if (!path_utf8 || !etag_out) return kInvalidArgument;
  return Guard([&] {
    const std::uint64_t size = part_size == 0 ? md5digest::kETagPartSize : part_size;
    // The longest text is 32 digits, "-" and "10000", 38 characters; with the NUL it takes 39 of
    // the 40 bytes.
    CopyText(md5digest::DigestParts(NativeName(path_utf8).c_str(), size).ETag(), etag_out);
  });
}

int32_t MD5DIGEST_CALL md5digest_long_left_rotate(int32_t value, int32_t bits) {
  // The return value is the rotated number, not a status: 1 rotated by 33 gives 2, as 33 modulo 32
  // is 1.
  return md5digest::MD5::LongLeftRotate(value, bits);
}

const char* MD5DIGEST_CALL md5digest_error_message(int32_t status) {
  // The returned texts belong to the library, and the host must not free them.
  switch (status) {
    case 0:
      return "success";
    case kInvalidArgument:
      return LibraryMessage<Errc::InvalidArgument>();
    case kOverflow:
      return LibraryMessage<Errc::Overflow>();
    case kIndexOutOfRange:
      return LibraryMessage<Errc::IndexOutOfRange>();
    case kOutOfMemory:
      return "out of memory";
    case kInternal:
      return "unexpected exception";
    // File errors, as minus errno: the cases are negated, never the status, which may be
    // INT32_MIN.
    case -ENOENT:
      return "no such file or directory";
    case -EACCES:
      return "permission denied";
    case -EPERM:
      return "operation not permitted";
    case -EISDIR:
      return "is a directory";
    case -ENOTDIR:
      return "not a directory";
    case -ENAMETOOLONG:
      return "file name too long";
    case -ELOOP:
      return "too many levels of symbolic links";
    case -EMFILE:
      return "too many open files";
    case -ENFILE:
      return "too many open files in system";
    case -EIO:
      return "input/output error";
    case -EINVAL:
      return "invalid argument";
    case -ENOMEM:
      return "out of memory";
    case -EBUSY:
      return "device or resource busy";
    case -EILSEQ:
      return "invalid file name";
    default:
      // Follows StatusOf's sign rule for numbers without a case of their own: 8 gives "unknown
      // status", an unlisted negative one "file error".
      return status > 0 ? "unknown status" : "file error";
  }
}

}  // extern "C"
