// The S3 ETag of an input, as the AWS CLI uploads it: the part size doubled until at most
// 10,000 parts, then held to the 5 MiB-5 GiB S3 takes (a failure outside, not another size);
// a file of unknown size (a FIFO, a /proc file whose size reads 0) read as a stream.
#ifndef MD5DIGEST_TOOLS_ETAG_INPUT_H
#define MD5DIGEST_TOOLS_ETAG_INPUT_H

#include <md5digest/file_digest.h>
#include <md5digest/file_reader.h>
#include <md5digest/hasher.h>

#include "base/pool_task.h"

namespace md5tool {

// The task's file, open in file; its parts read on up to threads threads.
Outcome ETagOf(md5digest::FileReader& file, const InputTask& task, unsigned threads,
               const md5digest::ReadObserver& observer);

// Whether a task's file, just opened (opened: it did open) with size bytes, may have parts:
// it asks for an ETag and is as long as the threshold, or of no known size (a FIFO, a /proc
// file whose size reads 0, a file fstat failed on). A shorter file's ETag is its MD5, as the
// lanes give it.
bool MayHaveParts(const InputTask& task, bool opened, std::uint64_t size);

// A file the lanes read as shorter than the threshold that grew past it meanwhile: its MD5 is
// no ETag it could be uploaded with.
Outcome NoPartsChecked(const InputTask& task, Outcome outcome);

// Standard input: sized as a file when it is one (redirected from a file), otherwise read as a
// stream with the part size as given.
Outcome ETagOfStandardInput(const InputTask& task, const md5digest::ReadObserver& observer);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_ETAG_INPUT_H
