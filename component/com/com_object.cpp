// md5digest.MD5: md5digest::MD5 behind IMD5.
#include <algorithm>
#include <mutex>
#include <new>
#include <string>

#include "automation.h"
#include "disk_file.h"
#include "md5digest/md5.h"

namespace md5digest::com {

namespace {

constexpr ErrorSource kSource = {L"md5digest.MD5", &IID_IMD5};
constexpr std::size_t kBlockSize = 64;  // the bytes MD5Transform reads

class Object final : public DispatchObject<IMD5, IID_IMD5> {
 public:
  // IMD5, in the order of the class interface
  HRESULT STDMETHODCALLTYPE get_RegisterA(BSTR* v) override { return Text(v, &MD5::RegisterA); }
  HRESULT STDMETHODCALLTYPE get_RegisterB(BSTR* v) override { return Text(v, &MD5::RegisterB); }
  HRESULT STDMETHODCALLTYPE get_RegisterC(BSTR* v) override { return Text(v, &MD5::RegisterC); }
  HRESULT STDMETHODCALLTYPE get_RegisterD(BSTR* v) override { return Text(v, &MD5::RegisterD); }

  HRESULT STDMETHODCALLTYPE DigestFileToHexStr(BSTR FileName, BSTR* Digest) override {
    if (!Digest) return E_POINTER;
    *Digest = nullptr;
    return Guard(kSource, [&] {
      // Opened before the lock is taken: a file that cannot be opened leaves the object as it
      // was.
      FileReader file = OpenDiskFile(std::wstring(Chars(FileName)));
      std::lock_guard lock(lock_);
      return ToBstr(md5_.DigestFileToHexStr(file), Digest);
    });
  }
  HRESULT STDMETHODCALLTYPE DigestStrToHexStr(BSTR SourceString, BSTR* Digest) override {
    if (!Digest) return E_POINTER;
    *Digest = nullptr;
    const std::wstring_view chars = Chars(SourceString);
    const std::u16string_view text(reinterpret_cast<const char16_t*>(chars.data()), chars.size());
    return Guard(kSource, [&] {
      if (SourceString && SysStringByteLen(SourceString) % 2 != 0) {  // a Basic binary string
        throw Failure{NumberedError(static_cast<int>(Errc::InvalidArgument)),
                      "DigestStrToHexStr: the string holds " +
                          std::to_string(SysStringByteLen(SourceString)) +
                          " bytes, an odd number: no whole characters"};
      }
      std::lock_guard lock(lock_);
      return ToBstr(md5_.DigestStrToHexStr(text), Digest);
    });
  }
  HRESULT STDMETHODCALLTYPE GetValues(BSTR* Values) override {
    return Text(Values, &MD5::GetValues);
  }
  HRESULT STDMETHODCALLTYPE MD5Init() override {
    std::lock_guard lock(lock_);
    md5_.MD5Init();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MD5Final() override {
    return Guard(kSource, [&] {
      std::lock_guard lock(lock_);
      md5_.MD5Final();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE MD5Update(LONG InputLen, VARIANT InputBuffer) override {
    return Guard(kSource, [&] {
      // The InputLen bytes the update reads, or fewer.
      WithBytes(&InputBuffer, "MD5Update: InputBuffer",
                static_cast<std::size_t>(std::max<LONG>(InputLen, 0)), [&](auto bytes) {
                  std::lock_guard lock(lock_);
                  md5_.MD5Update(InputLen, bytes);
                });
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE MD5Transform(VARIANT Buffer) override {
    return Guard(kSource, [&] {
      WithBytes(&Buffer, "MD5Transform: Buffer", kBlockSize, [&](auto bytes) {
        std::lock_guard lock(lock_);
        md5_.MD5Transform(bytes);
      });
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE LongLeftRotate(LONG value, LONG bits, LONG* Result) override {
    if (!Result) return E_POINTER;
    *Result = MD5::LongLeftRotate(value, bits);
    return S_OK;
  }

 private:
  using MD5 = md5digest::MD5;
  HRESULT Text(BSTR* out, std::string (MD5::*read)() const) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard(kSource, [&] {
      std::lock_guard lock(lock_);
      return ToBstr((md5_.*read)(), out);
    });
  }

  // ThreadingModel Both lets threads of the multithreaded apartment call one object at once:
  // each call that reads or writes md5_ holds this lock, and only while it does. Arguments are
  // converted before it is taken, since converting may call back into the caller's objects.
  std::mutex lock_;
  MD5 md5_;
};

}  // namespace

IMD5* CreateObject() noexcept { return new (std::nothrow) Object; }

}  // namespace md5digest::com
