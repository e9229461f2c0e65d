/*
 * Turns the argument vector into an Options, driven by the table kOptions. ParseOptions walks the
 * arguments once, finds the row for each long or short option and works out its value; Apply then
 * checks that value and stores it. Settings take effect in command-line order, so a later option
 * can replace an earlier one, and the first error ends the walk. Which options may stand together
 * is mostly left to the caller, which sees only the final state.
 */
#include "cli/options.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include <md5digest/etag.h>

#include "input/etag_option.h"

namespace md5tool {

namespace {

enum class Id {
  Audit,
  Binary,
  Check,
  ETag,
  ETagThreshold,
  FilesFrom,
  Files0From,
  Help,
  IgnoreMissing,
  Jobs,
  Json,
  Lower,
  Match,
  NoMatch,
  NoProgress,
  Progress,
  Quiet,
  Recursive,
  SelfTest,
  Status,
  Strict,
  String,
  Tag,
  Text,
  Version,
  Warn,
  Zero,
};

// One row of the table. An option with optional_argument keeps takes_argument false, so the
// argument after it is never consumed as its value.
struct OptionInfo {
  const char* name;
  char short_name;  // 0 if none
  bool takes_argument;
  Id id;
  bool optional_argument = false;  // given only as --name=VALUE
};

// An abbreviation is compared with each name here, so a new row can make one that used to work
// ambiguous. Row order is also the order in which the possibilities are listed.
constexpr OptionInfo kOptions[] = {
    {"audit", 0, true, Id::Audit},
    {"binary", 'b', false, Id::Binary},
    {"check", 'c', false, Id::Check},
    {"etag", 0, false, Id::ETag, true},
    {"etag-threshold", 0, true, Id::ETagThreshold},
    {"files-from", 0, true, Id::FilesFrom},
    {"files0-from", 0, true, Id::Files0From},
    {"help", 0, false, Id::Help},
    {"ignore-missing", 0, false, Id::IgnoreMissing},
    {"jobs", 'j', true, Id::Jobs},
    {"json", 0, false, Id::Json},
    {"lower", 0, false, Id::Lower},
    {"match", 0, true, Id::Match},
    {"no-match", 0, true, Id::NoMatch},
    {"no-progress", 0, false, Id::NoProgress},
    {"progress", 0, false, Id::Progress},
    {"quiet", 0, false, Id::Quiet},
    {"recursive", 'r', false, Id::Recursive},
    {"self-test", 'x', false, Id::SelfTest},
    {"status", 0, false, Id::Status},
    {"strict", 0, false, Id::Strict},
    {"string", 's', true, Id::String},
    {"tag", 0, false, Id::Tag},
    {"text", 't', false, Id::Text},
    {"version", 0, false, Id::Version},
    {"warn", 'w', false, Id::Warn},
    {"zero", 'z', false, Id::Zero},
};

// Applies one option; returns an error message or "".
std::string Apply(Id id, const std::string& value, bool has_value, Options& o) {
  switch (id) {
    case Id::Binary:
      o.marker = ModeMarker::Binary;
      break;
    case Id::Text:
      o.marker = ModeMarker::Text;
      break;
    case Id::Check:
      o.check = true;
      break;
    case Id::Help:
      o.help = true;
      break;
    case Id::Audit:
      o.audit = value;
      break;
    case Id::ETag: {
      // A bare --etag takes the default size, while "--etag=" has a value, though an empty one,
      // and goes to ParsePartSize.
      const std::optional<std::uint64_t> size =
          value.empty() && !has_value ? md5digest::kETagPartSize : ParsePartSize(value);
      if (!size) {
        return "invalid part size: '" + value + "' (bytes, or with K, M, G, KiB, MiB or GiB)";
      }
      // Smaller ones are refused for each file that would have such parts after doubling
      // (see ETagOf); larger ones would be too large for any.
      if (*size > kLargestPart) {
        return "invalid part size: '" + value + "' (S3 takes parts of 5 MiB to 5 GiB)";
      }
      o.etag_part_size = *size;
      // Kept apart from the size, since a given SIZE may equal the default and the number alone
      // could not tell the two cases apart.
      o.etag_size_given = has_value;
      break;
    }
    case Id::ETagThreshold: {
      const std::optional<std::uint64_t> size = ParsePartSize(value);
      if (!size) {
        return "invalid threshold: '" + value + "' (bytes, or with K, M, G, KiB, MiB or GiB)";
      }
      o.etag_threshold = *size;
      break;
    }
    case Id::FilesFrom:
    case Id::Files0From:
      o.files_from = value;
      // Set together with the name, so that when both options are given the last one decides the
      // file and its separator alike.
      o.files_from_zero = id == Id::Files0From;
      break;
    case Id::IgnoreMissing:
      o.ignore_missing = true;
      break;
    case Id::Json:
      o.json = true;
      break;
    case Id::Lower:
      o.letters = md5digest::HexCase::Lower;
      break;
    case Id::Match:
    case Id::NoMatch:
      // Both options share one list field, so a mix has to be caught here, before the second
      // overwrites the first. Repeating the same option is accepted, and the last list stays.
      if (o.match && o.no_match != (id == Id::NoMatch)) {
        return "the --match and --no-match options cannot be combined";
      }
      o.match = value;
      o.no_match = id == Id::NoMatch;
      break;
    case Id::NoProgress:
      o.progress = Progress::Off;
      break;
    case Id::Progress:
      o.progress = Progress::On;
      break;
    case Id::Quiet:
      o.verbosity = Verbosity::Quiet;
      break;
    case Id::Recursive:
      o.recursive = true;
      break;
    case Id::SelfTest:
      o.self_test = true;
      break;
    case Id::Status:
      o.verbosity = Verbosity::Status;
      break;
    case Id::Strict:
      o.strict = true;
      break;
    case Id::String:
      o.operands.push_back({Operand::String, value});
      break;
    case Id::Tag:
      o.tag = true;
      // The order matters: "--text --tag" ends as Binary and passes, while "--tag --text" ends as
      // Text, which RefusedCombination rejects.
      o.marker = ModeMarker::Binary;
      break;
    case Id::Version:
      o.version = true;
      break;
    case Id::Warn:
      o.verbosity = Verbosity::Warn;
      break;
    case Id::Zero:
      o.zero = true;
      break;
    case Id::Jobs: {
      unsigned n = 0;
      const char* end = value.data() + value.size();
      const auto [ptr, ec] = std::from_chars(value.data(), end, n);
      // The ptr test refuses trailing characters, as in "4x"; an empty value, a sign or a number
      // too large for unsigned already fails in from_chars.
      if (ec != std::errc() || ptr != end || n == 0 || n > 1024) {
        return "invalid number of jobs: '" + value + "' (1 to 1024)";
      }
      o.jobs = n;
      break;
    }
  }
  return {};
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args, bool stop_at_operand) {
  ParseResult r;
  Options& o = r.options;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters and so becomes a file operand, as does an empty
    // argument.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      o.operands.push_back({Operand::File, arg});
      // Once this is set even "--" is an operand: with stop_at_operand, "a -- b" gives three of
      // them.
      options_ended = options_ended || stop_at_operand;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      // Only the first '=' splits, so "--string=a=b" has the value "a=b". For "--jobs=4" eq is 6,
      // which leaves 4 characters of name.
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const OptionInfo* match = nullptr;
      std::string candidates;
      int matches = 0;
      for (const OptionInfo& s : kOptions) {
        const std::string_view full = s.name;
        // An exact name wins at once; without this "--etag" would be ambiguous with
        // --etag-threshold.
        if (full == name) {
          match = &s;
          matches = 1;
          break;
        }
        // "--files" fits both files-from and files0-from and is refused below, whereas "--rec"
        // fits recursive alone.
        if (full.starts_with(name)) {
          match = &s;
          ++matches;
          candidates += std::string(" '--") + s.name + "'";
        }
      }
      if (matches == 0) {
        r.error = "unrecognized option '" + arg + "'";
        return r;
      }
      if (matches > 1) {
        r.error = "option '--" + name + "' is ambiguous; possibilities:" + candidates;
        return r;
      }
      std::string value;
      const bool has_value = eq != std::string::npos;
      // The value must be attached: in "--etag 8M" the 8M is left for the next turn, which takes
      // it as a file operand.
      if (match->optional_argument) {
        if (has_value) value = arg.substr(eq + 1);
      } else if (match->takes_argument) {
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          // The next argument is taken whatever it looks like, so "--string --help" digests the
          // text "--help".
          value = args[++i];
        } else {
          r.error = std::string("option '--") + match->name + "' requires an argument";
          return r;
        }
      } else if (eq != std::string::npos) {
        r.error = std::string("option '--") + match->name + "' doesn't allow an argument";
        return r;
      }
      if (std::string e = Apply(match->id, value, has_value, o); !e.empty()) {
        r.error = e;
        return r;
      }
      if (o.help || o.version) return r;  // acts where it stands: the rest is not looked at
      continue;
    }
    // A cluster of short options; one that takes an argument takes the rest of the cluster or
    // the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const OptionInfo* match = nullptr;
      for (const OptionInfo& s : kOptions) {
        if (s.short_name == arg[k]) match = &s;
      }
      if (!match) {
        r.error = std::string("invalid option -- '") + arg[k] + "'";
        return r;
      }
      std::string value;
      const bool has_value = match->takes_argument;
      if (match->takes_argument) {
        if (k + 1 < arg.size()) {
          // Everything after the letter is the value: "-zj4" sets zero and then 4 jobs, and "-j=4"
          // hands Apply "=4", which it refuses.
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          r.error = std::string("option requires an argument -- '") + arg[k] + "'";
          return r;
        }
        // The value used up the cluster, so its characters must not be read as options; the loop
        // ends after Apply below.
        k = arg.size();
      }
      if (std::string e = Apply(match->id, value, has_value, o); !e.empty()) {
        r.error = e;
        return r;
      }
      if (o.help || o.version) return r;  // acts where it stands: the rest is not looked at
    }
  }
  return r;
}

}  // namespace md5tool
