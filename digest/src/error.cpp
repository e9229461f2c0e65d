/*
 * Turns Errc values into std::error_code through a single category, and builds the exceptions that
 * carry such a code or, through the second constructor, a code of another category with the
 * system's own error beside it.
 */
#include "md5digest/error.h"

#include <string>

namespace md5digest {

namespace {

class DigestCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "md5digest"; }

  std::string message(int number) const override {
    switch (static_cast<Errc>(number)) {
      case Errc::InvalidArgument:
        return "invalid argument";
      case Errc::Overflow:
        return "overflow";
      case Errc::IndexOutOfRange:
        return "index out of range";
    }
    return "unknown error " + std::to_string(number);
  }

  // Lets callers test codes against std::errc: an Overflow code equals std::errc::value_too_large.
  // A number outside Errc stays in this category and so equals no std::errc value.
  std::error_condition default_error_condition(int number) const noexcept override {
    switch (static_cast<Errc>(number)) {
      case Errc::InvalidArgument:
        return std::errc::invalid_argument;
      case Errc::Overflow:
        return std::errc::value_too_large;
      case Errc::IndexOutOfRange:
        return std::errc::argument_out_of_domain;
    }
    return {number, *this};
  }
};

}  // namespace

const std::error_category& category() noexcept {
  // Categories compare by address, so codes are equal only if they share this one instance.
  static const DigestCategory instance;
  return instance;
}

std::error_code make_error_code(Errc e) noexcept { return {static_cast<int>(e), category()}; }

Error::Error(Errc e, const std::string& what) : std::system_error(make_error_code(e), what) {}

Error::Error(std::error_code code, const std::string& what, std::error_code system)
    : std::system_error(code, what), system_(system) {}

}  // namespace md5digest
