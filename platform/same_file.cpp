#include "platform/same_file.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace {

struct SplitName {
    std::string folder; // "." for a bare name
    std::string name;
};

SplitName Split(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether the folder's listing holds name under exactly this spelling.
bool ListedAsSpelled(const FsHandle& folder, const std::string& name)
{
    bool listed = false;
    ListFolder(folder, [&](const std::string& entry, EntryKind, std::int64_t) { listed = listed || entry == name; });
    return listed;
}

bool ReadSome(int fd, std::vector<char>& buffer, ssize_t& got)
{
    do
        got = read(fd, buffer.data(), buffer.size());
    while (got < 0 && errno == EINTR);
    return got >= 0;
}

// Whether two open files hold the same bytes; a short read counts as a difference.
bool SameBytes(const FsHandle& a, const FsHandle& b)
{
    std::vector<char> left(1 << 16), right(1 << 16);
    for (;;) {
        ssize_t gotLeft = 0, gotRight = 0;
        if (!ReadSome(a.Fd(), left, gotLeft) || !ReadSome(b.Fd(), right, gotRight) || gotLeft != gotRight)
            return false;
        if (gotLeft == 0)
            return true;
        if (!std::equal(left.begin(), left.begin() + gotLeft, right.begin()))
            return false;
    }
}

} // namespace

bool RegularFileIdentity(const std::string& path, FileIdentity& identity)
{
    const SplitName split = Split(path);
    return LookAt(OpenFolder(split.folder), split.name, identity) == LookResult::File;
}

bool OpensWrittenFile(const std::string& path, const FileIdentity& now, const std::string& writtenPath,
                      const FileIdentity& written)
{
    // A file changed since, or another one put in its place (under a name that keeps its
    // number), is not the written file any more.
    if (now.device != written.device || now.size != written.size || now.modifiedNs != written.modifiedNs)
        return false;
    if (now.inode == written.inode)
        return true;
    // Another number: a file of its own, unless the file system numbers names.
    const SplitName split = Split(path), writtenSplit = Split(writtenPath);
    FsHandle folder = OpenFolder(split.folder);
    if (!folder.IsOpen() || ListedAsSpelled(folder, split.name))
        return false;
    FsHandle file, writtenFile;
    FileIdentity opened, writtenNow;
    return OpenFileAt(folder, split.name, file, opened) == LookResult::File &&
           OpenFileAt(OpenFolder(writtenSplit.folder), writtenSplit.name, writtenFile, writtenNow) ==
               LookResult::File &&
           writtenNow.size == written.size && writtenNow.modifiedNs == written.modifiedNs &&
           opened.size == writtenNow.size && SameBytes(file, writtenFile);
}
