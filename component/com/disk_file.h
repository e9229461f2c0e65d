// The files the COM classes digest: files on a disk, nothing else. Their names often come from
// strangers (a page passing a visitor's text): a serial or printer device may block a read for
// ever, NUL and the console read as empty or wait for input, a pipe waits for its writer.
#ifndef MD5DIGEST_COMPONENT_COM_DISK_FILE_H
#define MD5DIGEST_COMPONENT_COM_DISK_FILE_H

#include <string>

#include "md5digest/file_reader.h"

namespace md5digest::com {

// Opens the named file to digest it. Refused with Failure (error 5, described) before it is
// opened: a device's name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, in
// any folder and with any extension, as Windows reads them) and a name in the device namespace
// (\\.\..., \??\..., \\?\ other than \\?\C:\... and \\?\UNC\...), whose opening alone may
// block; and once opened, anything that is not a file on a disk. Error as FileReader throws it
// for a file that cannot be opened.
FileReader OpenDiskFile(const std::wstring& name);

}  // namespace md5digest::com

#endif  // MD5DIGEST_COMPONENT_COM_DISK_FILE_H
