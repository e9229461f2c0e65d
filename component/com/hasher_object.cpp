// md5digest.Hasher: md5digest::Hasher behind IHasher, for files, texts and byte arrays of any
// size, without the MD5 class's limits.
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "../text.h"
#include "automation.h"
#include "disk_file.h"
#include "md5digest/file_digest.h"
#include "md5digest/hasher.h"

namespace md5digest::com {

namespace {

constexpr ErrorSource kSource = {L"md5digest.Hasher", &IID_IHasher};
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

std::u16string_view Units(BSTR text) {
  const std::wstring_view chars = Chars(text);
  return {reinterpret_cast<const char16_t*>(chars.data()), chars.size()};
}

// The encoding an optional argument names: omitted, its name, or a code page number.
component::Encoding EncodingOf(VARIANT* arg, const char* member) {
  const std::string name = std::string(member) + ": Encoding";
  arg = Referent(arg, name);
  if (V_VT(arg) == VT_EMPTY || (V_VT(arg) == VT_ERROR && V_ERROR(arg) == DISP_E_PARAMNOTFOUND)) {
    return component::ParseEncoding(u"");
  }
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, arg, 0, VT_BSTR))) {
    throw Failure{NumberedError(kTypeMismatch),
                  name + " is neither a name nor a code page number (type mismatch)"};
  }
  try {
    const component::Encoding encoding = component::ParseEncoding(Units(V_BSTR(&text)));
    VariantClear(&text);
    return encoding;
  } catch (...) {
    VariantClear(&text);
    throw;
  }
}

// Absorbs a BSTR's text in encoding. A BSTR may hold an odd number of bytes (a Basic binary
// string, from ChrB or SysAllocStringByteLen): "utf-16le" is the string's memory as it is and
// hashes every byte of it; the other encodings take characters, and half of one is refused.
void UpdateBstr(md5digest::Hasher& hasher, BSTR text, const component::Encoding& encoding) {
  const UINT bytes = text ? SysStringByteLen(text) : 0;
  if (encoding.portable == TextEncoding::Utf16Le) {
    hasher.Update({reinterpret_cast<const std::uint8_t*>(text), bytes});
    return;
  }
  if (bytes % 2 != 0) {
    throw Error(
        Errc::InvalidArgument,
        "the text holds " + std::to_string(bytes) +
            " bytes, an odd number: no whole characters (\"utf-16le\" takes bytes as they are)");
  }
  component::UpdateText(hasher, Units(text), encoding);
}

// Library errors name no member: the description says which call failed.
template <typename F>
auto Named(const char* member, F&& f) {
  return [member, &f] {
    try {
      return f();
    } catch (const md5digest::Error& e) {
      if (&e.code().category() != &md5digest::category()) throw;
      throw Failure{NumberedError(e.number()), std::string(member) + ": " + e.what()};
    }
  };
}

class Hasher final : public DispatchObject<IHasher, IID_IHasher> {
 public:
  HRESULT STDMETHODCALLTYPE DigestFile(BSTR FileName, BSTR* Digest) override {
    if (!Digest) return E_POINTER;
    *Digest = nullptr;
    // Reads without the lock: the file's digest is no part of the object's computation.
    return Guard(kSource, [&] {
      FileReader file = OpenDiskFile(std::wstring(Chars(FileName)));
      return Hex(md5digest::DigestFile(file), Digest);
    });
  }
  HRESULT STDMETHODCALLTYPE DigestText(BSTR Text, VARIANT Encoding, BSTR* Digest) override {
    if (!Digest) return E_POINTER;
    *Digest = nullptr;
    return Guard(kSource, Named("DigestText", [&] {
                   md5digest::Hasher hasher;
                   UpdateBstr(hasher, Text, EncodingOf(&Encoding, "DigestText"));
                   return Hex(hasher.Finish(), Digest);
                 }));
  }
  HRESULT STDMETHODCALLTYPE DigestBytes(VARIANT Data, BSTR* Digest) override {
    if (!Digest) return E_POINTER;
    *Digest = nullptr;
    return Guard(kSource, [&] {
      md5digest::Hasher hasher;
      WithBytes(&Data, "DigestBytes: Data", kAll, [&](auto bytes) { hasher.Update(bytes); });
      return Hex(hasher.Finish(), Digest);
    });
  }
  HRESULT STDMETHODCALLTYPE Update(VARIANT Data) override {
    return Guard(kSource, [&] {
      WithBytes(&Data, "Update: Data", kAll, [&](auto bytes) {
        std::lock_guard lock(lock_);
        hasher_.Update(bytes);
      });
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE UpdateText(BSTR Text, VARIANT Encoding) override {
    return Guard(kSource, Named("UpdateText", [&] {
                   const component::Encoding encoding = EncodingOf(&Encoding, "UpdateText");
                   std::lock_guard lock(lock_);
                   UpdateBstr(hasher_, Text, encoding);
                   return S_OK;
                 }));
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    std::lock_guard lock(lock_);
    hasher_.Reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HexDigest(BSTR* Value) override {
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return Guard(kSource, [&] { return Hex(Current(), Value); });
  }
  HRESULT STDMETHODCALLTYPE get_Digest(VARIANT* Value) override {
    if (!Value) return E_POINTER;
    VariantInit(Value);
    const md5digest::Digest digest = Current();
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(digest.size()));
    if (!array) return E_OUTOFMEMORY;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      return E_UNEXPECTED;
    }
    std::memcpy(data, digest.data(), digest.size());
    SafeArrayUnaccessData(array);
    V_VT(Value) = VT_ARRAY | VT_UI1;
    V_ARRAY(Value) = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Size(DOUBLE* Value) override {
    if (!Value) return E_POINTER;
    std::lock_guard lock(lock_);
    *Value = static_cast<double>(hasher_.Size());  // exact to 2^53 bytes
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LowerCase(VARIANT_BOOL* Value) override {
    if (!Value) return E_POINTER;
    *Value = lower_case_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_LowerCase(VARIANT_BOOL Value) override {
    lower_case_ = Value != VARIANT_FALSE;
    return S_OK;
  }

 private:
  md5digest::Digest Current() {
    std::lock_guard lock(lock_);
    return hasher_.Finish();
  }
  HRESULT Hex(const md5digest::Digest& digest, BSTR* out) const {
    return ToBstr(md5digest::ToHex(digest, lower_case_ ? HexCase::Lower : HexCase::Upper), out);
  }

  // As the MD5 object's: calls that read or write hasher_ hold the lock, and only while they
  // do; arguments are converted before it is taken.
  std::mutex lock_;
  md5digest::Hasher hasher_;
  std::atomic<bool> lower_case_{false};
};

}  // namespace

IHasher* CreateHasher() noexcept { return new (std::nothrow) Hasher; }

}  // namespace md5digest::com
