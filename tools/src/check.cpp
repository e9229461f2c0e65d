// --check: verifies the digests listed in checksum lists.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <md5digest/hasher.h>

#include "app.h"
#include "checklist.h"
#include "digest_pool.h"
#include "names.h"

namespace md5tool {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Reads a whole list; returns 0, or the errno of the failure (taken before fclose can touch
// errno).
int ReadList(const std::string& name, std::string& text) {
  // Stays empty for standard input, so stdin is left open; a file opened below is closed on every
  // return.
  std::unique_ptr<std::FILE, FileCloser> owned;
  std::FILE* f = stdin;
  if (name != "-") {
    owned.reset(std::fopen(name.c_str(), "rb"));
    // An errno of 0 becomes EIO, since 0 would tell the caller that the list was read.
    if (!owned) return errno ? errno : EIO;
    f = owned.get();
  }
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) != 0;) text.append(chunk, n);
  return std::ferror(f) ? (errno ? errno : EIO) : 0;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One list: its entries are digested in parallel and reported in order, with the -w warnings
// for malformed lines in their places.
int CheckList(const Options& o, const std::string& list, Output& out) {
  const std::string shown_list = list == "-" ? "'standard input'" : Quote(list);
  std::string text;
  if (const int error = ReadList(list, text); error != 0) {
    out.Error(shown_list + ": " + std::generic_category().message(error));
    return 1;
  }

  struct Malformed {
    std::size_t line;
  };
  std::vector<std::variant<Malformed, std::size_t>> events;  // in line order
  std::vector<Task> tasks;
  std::vector<CheckEntry> entries;
  CheckListParser parser;
  std::size_t malformed = 0, line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends with the text: for "a\nb", find gives npos, end becomes 3
    // and at 4, which stops the loop. A final newline adds no empty line.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++line_number;
    CheckEntry entry;
    switch (parser.Parse(line, entry)) {
      case LineKind::Ignored:
        break;
      case LineKind::Malformed:
        ++malformed;
        events.emplace_back(Malformed{line_number});
        break;
      case LineKind::Entry:
        // The index the task is about to get. tasks and entries grow together, so the sink finds
        // what was listed for task i in entries[i]; the name is copied because entry is moved from
        // next.
        events.emplace_back(tasks.size());
        tasks.push_back({entry.name, std::nullopt});
        entries.push_back(std::move(entry));
        break;
    }
  }

  std::size_t mismatched = 0, unreadable = 0, verified = 0;
  std::size_t next_event = 0;
  auto warn_until = [&](std::size_t task_index) {
    for (; next_event < events.size(); ++next_event) {
      if (const auto* m = std::get_if<Malformed>(&events[next_event])) {
        if (o.warn && !o.status) {
          out.Error(shown_list + ": " + std::to_string(m->line) +
                    ": improperly formatted MD5 checksum line");
        }
      } else if (std::get<std::size_t>(events[next_event]) >= task_index) {
        break;
      }
    }
  };
  // As md5sum does here, only a newline makes a name escaped in check results.
  auto shown = [](const std::string& name) {
    if (name.find('\n') == std::string::npos) return name;
    std::string escaped(1, '\\');
    escaped += Escape(name);
    return escaped;
  };

  std::atomic<std::uint64_t> done{0};
  // Relies on i rising from 0 without gaps: warn_until stops at the event of entry i, and the
  // increment steps over it.
  const auto sink = [&](std::size_t i, const Outcome& r) {
    warn_until(i);
    ++next_event;
    const std::string& name = entries[i].name;
    if (!r.ok) {
      // Returns before any count changes, so a missing file neither fails the list nor counts as
      // verified.
      if (o.ignore_missing && r.error == std::errc::no_such_file_or_directory) return;
      ++unreadable;
      out.Error(Quote(name) + ": " + r.error.message());
      if (!o.status) out.Line(shown(name) + ": FAILED open or read\n");
      return;
    }
    ++verified;
    const std::string digest = md5digest::ToHex(r.digest);
    // Only the listed digits are folded to upper case ('c' is 99, less 32 gives 67, 'C'), so ToHex
    // has to give capitals.
    const bool match = std::equal(digest.begin(), digest.end(), entries[i].digest.begin(),
                                  [](char a, char b) { return a == (b >= 'a' ? b - 32 : b); });
    if (!match) ++mismatched;
    if (o.status || (match && o.quiet)) return;
    out.Line(shown(name) + (match ? ": OK\n" : ": FAILED\n"));
  };
  DigestInOrder(tasks, o.jobs ? o.jobs : DefaultJobs(), done, sink, [] {});
  // Warns of the malformed lines after the last entry: no index reaches tasks.size(), so the loop
  // runs out of events.
  warn_until(tasks.size());

  if (tasks.empty()) {
    out.Error(shown_list + ": no properly formatted checksum lines found");
    return 1;
  }
  if (!o.status) {
    if (malformed)
      out.Error("WARNING: " + Plural(malformed, "line is", "lines are") + " improperly formatted");
    if (unreadable)
      out.Error("WARNING: " + Plural(unreadable, "listed file", "listed files") +
                " could not be read");
    if (mismatched)
      out.Error("WARNING: " + Plural(mismatched, "computed checksum", "computed checksums") +
                " did NOT match");
  }
  // With missing files passed over, a list whose files are all gone has nothing counted against it
  // and would otherwise return 0.
  if (o.ignore_missing && verified == 0) {
    out.Error(shown_list + ": no file was verified");
    return 1;
  }
  return (mismatched || unreadable || (o.strict && malformed)) ? 1 : 0;
}

}  // namespace

// A failed list does not stop the later ones, and or-ing keeps its 1 in the result.
int RunCheck(const Options& o, Output& out) {
  std::vector<std::string> lists;
  for (const Operand& op : o.operands) lists.push_back(op.text);
  if (lists.empty()) lists.push_back("-");
  int status = 0;
  for (const std::string& list : lists) status |= CheckList(o, list, out);
  return status;
}

}  // namespace md5tool
