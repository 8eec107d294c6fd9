#pragma once
// Whether a name opens a file written earlier. Most file systems give each file one number
// (device and inode), whatever name it is reached by. A FUSE file system may number the
// names it was asked for instead: through fusefat, "doc.png" and "DOC.png" of a FAT folder
// open one file under two numbers. There the file system is asked which file a name opens
// rather than its matching rules guessed (case, short names): a name that the folder does
// not list under its own spelling was matched to another entry, and it opens the written
// file when it reads as that file does.
#include <string>

#include "platform/safe_fs.h"

// The identity of the regular file path names now (a link is not followed); false when
// there is none.
bool RegularFileIdentity(const std::string& path, FileIdentity& identity);

// Whether path, whose file has the identity now, opens the file that was written under
// writtenPath with the identity written (taken when it was written), unchanged. A name
// matched to another file that holds the very same bytes with the same time is taken for
// it: at worst such a copy is kept as the written file would be.
bool OpensWrittenFile(const std::string& path, const FileIdentity& now, const std::string& writtenPath,
                      const FileIdentity& written);
