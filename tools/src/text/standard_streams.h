// Descriptors 0, 1 and 2 as the tool found them at start-up. One that is closed would be taken
// by the first file the tool opens, and reading standard input (or writing a result or a
// message) would then read or write that file, beside the worker reading it.
#ifndef MD5DIGEST_TOOLS_STANDARD_STREAMS_H
#define MD5DIGEST_TOOLS_STANDARD_STREAMS_H

#include <string_view>

namespace md5tool {

// Puts /dev/null on each of 0, 1 and 2 that is closed, opened so that it cannot be used: for
// writing on 0, for reading on 1 and 2, so that reading standard input or writing to the
// others fails with EBADF, as it would on the closed descriptor. Call it first, before any
// file is opened or any thread starts. Nothing to do on Windows.
void OccupyStandardDescriptors();

// Whether descriptor 0 was closed at start-up: "-" then fails to read, and a name that would
// open descriptor 0 (see OpensStandardInput) names no file.
bool StandardInputClosed();

// Whether opening the name would open descriptor 0 again: /dev/stdin, /dev/fd/0,
// /proc/self/fd/0, or a link to one of them. Costs a few system calls: ask only when
// StandardInputClosed(). Always false on Windows.
bool OpensStandardInput(std::string_view name);

// Standard input was read as "-" (an operand, a list, a listed file). If it was closed at
// start-up, the tool ends with "standard input: Bad file descriptor" and status 1, as
// md5sum does when it closes it.
void NoteStandardInputRead();
bool StandardInputRead();

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_STANDARD_STREAMS_H
