#pragma once
// Files and folders inside a watched tree, reached through open handles instead of names
// looked up again later: no link below the watched folder is ever followed, a file is
// acted on as it was when it was looked at, and a move never replaces an existing name.
#include <cstdint>
#include <functional>
#include <string>

// What a file was when it was looked at. The same device and inode with the same size and
// times is taken for the same, unchanged file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // content last written
    std::int64_t changedNs = 0;  // status last changed: any write, truncation, rename or chmod

    bool operator==(const FileIdentity&) const = default;
    // The same file with the same content; a rename of it (which moves only its status
    // change time) keeps it the same.
    bool SameContent(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
};

// An open file or folder, closed with the object.
class FsHandle {
public:
    FsHandle() = default;
    explicit FsHandle(int fd) : m_fd(fd) {}
    ~FsHandle();
    FsHandle(FsHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FsHandle& operator=(FsHandle&& other) noexcept;
    FsHandle(const FsHandle&) = delete;
    FsHandle& operator=(const FsHandle&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Closes it now; false (errno telling why) when the system reports a failed close,
    // which for a file written to can be a lost write.
    bool Close();

private:
    int m_fd = -1;
};

// A folder entry's own kind: a link is Other, whatever it points to, as are FIFOs,
// devices and sockets.
enum class EntryKind { File, Folder, Other };

// Opens a folder the user named. Links in the user's own path are the user's choice and
// are followed; below it, nothing is.
FsHandle OpenFolder(const std::string& path);
// A sub-folder of an open folder, only when the entry is a real folder, never a link.
FsHandle OpenSubfolder(const FsHandle& folder, const std::string& name);
// The same, creating the sub-folder first when the name is free; when it could be neither
// made nor opened, errno tells why it could not be made.
FsHandle OpenOrMakeSubfolder(const FsHandle& folder, const std::string& name);
// Creates a sub-folder when the name is free; a name already taken (even by a link) is
// left as it is.
void MakeSubfolder(const FsHandle& folder, const std::string& name);
// Every entry of an open folder but "." and "..", in the file system's order, with its
// own kind and size (links not followed).
void ListFolder(const FsHandle& folder,
                const std::function<void(const std::string& name, EntryKind kind, std::int64_t size)>& visit);

// The folder at relative (names separated by '/', "" for root itself) below an open
// root, every level a real folder: a link, "." or ".." on the way gives a closed handle,
// as does a level that is not there (then *missing is set, when given).
FsHandle OpenFolderBelow(const FsHandle& root, const std::string& relative, bool* missing = nullptr);

// The folder at relative below an open root, as the place outputs go: every level made
// where it is missing. A link on the way is followed only when it is the user's own (its
// owner is the effective user), as the kernel's protected-links rule would have it:
// another user's link, ".", "..", or anything but a folder gives a closed handle, errno
// ELOOP for a link that was not followed, else the system's reason.
FsHandle OpenOrMakeFolderBelow(const FsHandle& root, const std::string& relative);
// Whether path names the open folder now (links in path followed).
bool IsFolderAt(const FsHandle& folder, const std::string& path);

enum class LookResult {
    File,     // a regular file: identity filled in
    Missing,  // no entry of that name (or a folder on the way is gone)
    NotAFile, // a link, folder, FIFO or device, or a link on the way
};
// What name in an open folder is, without following a link.
LookResult LookAt(const FsHandle& folder, const std::string& name, FileIdentity& identity);

// Opens name in an open folder for reading, only when it is a regular file and not a
// link (nothing else is ever opened, so a FIFO or device swapped in never blocks or
// acts). identity is the open file's.
LookResult OpenFileAt(const FsHandle& folder, const std::string& name, FsHandle& file, FileIdentity& identity);
// The identity of an open file now.
bool IdentityOf(const FsHandle& file, FileIdentity& identity);

// Opens the file at path for writing (accessFlags: O_WRONLY or O_RDWR, with O_APPEND when
// wanted), creating it when missing, only when it is a regular file: a link in its place is
// never followed (nothing is made at its target) and a FIFO or device is neither waited on
// nor used. A closed handle otherwise, errno telling why.
FsHandle OpenRegularFileToWrite(const std::string& path, int accessFlags);

// An exclusive lock on an open file among cooperating processes; false when another
// process holds it. Released when the file is closed.
bool TryLockFile(const FsHandle& file);

// Copies all of an open file, from its start, into a new file at path (mode 0600). A file
// already at path is replaced; a link there is removed, never written through. False
// (and nothing left at path, errno telling why) when the copy could not be made. With
// mayWrite, it is asked before every piece is written (with the bytes copied so far): false
// ends the copy as a full disk would (ENOSPC).
bool CopyOpenFile(const FsHandle& file, const std::string& path,
                  const std::function<bool(std::uint64_t copied)>& mayWrite = {});

enum class MoveResult { Moved, NameTaken, Failed };
// Renames fromName in one open folder to toName in another (or the same) without ever
// replacing what has the name toName.
MoveResult MoveNoReplace(const FsHandle& fromFolder, const std::string& fromName, const FsHandle& toFolder,
                         const std::string& toName);
// Removes the entry name of an open folder (not a folder).
bool RemoveAt(const FsHandle& folder, const std::string& name);

// prefix + a text no other process and no earlier call in this process gives.
std::string UniqueProcessName(const std::string& prefix);
// Removes a file by name and an empty folder by name; failures are passed over.
void RemoveFile(const std::string& path);
void RemoveEmptyFolder(const std::string& path);
// Removes everything inside an open folder, sub-folders with what they hold, without
// following a link (a link is removed, not what it points to). False when something
// could not be removed.
bool RemoveFolderContents(const FsHandle& folder);
