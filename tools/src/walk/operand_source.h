// What digest mode and the audit digest, one task at a time: the operands in command-line
// order, or the names of a --files-from list as they arrive; under -r (always, for the audit)
// a directory becomes the files under it.
#ifndef MD5DIGEST_TOOLS_OPERAND_SOURCE_H
#define MD5DIGEST_TOOLS_OPERAND_SOURCE_H

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/parsed_options.h"
#include "base/pool_task.h"
#include "walk/files_from.h"
#include "walk/walk.h"

namespace md5tool {

// name: the file or directory (Read, Failed), the text (String), what is wrong with an entry
// of the --files-from list (BadEntry).
struct DigestTask : InputTask {
  enum class Kind { Read, String, Failed, BadEntry } kind = Kind::Read;
  std::error_code error;   // Failed: why it is not read (a directory that cannot be listed)
  bool directory = false;  // Failed: name is a directory that could not be listed
};

class OperandSource {
 public:
  // default_operand: what no operand means ("-" for digest mode, "." for the audit).
  OperandSource(const Options& o, const std::string& default_operand, bool recursive);

  bool Next(DigestTask& task);

  // Whether the next Next may wait: for the next name of a list that arrives slowly. The
  // operands are at hand, and a directory's listing does not wait for a writer.
  bool MayWait() const { return list_ && list_->MayWait(); }

 private:
  bool NextOperand(Operand& op, DigestTask& task);

  std::vector<Operand> operands_;
  std::optional<NameList> list_;
  bool recursive_;
  std::uint64_t part_size_;
  std::uint64_t threshold_;
  std::size_t next_ = 0;
  std::optional<DirectoryWalk> walk_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_OPERAND_SOURCE_H
