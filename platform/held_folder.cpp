#include "platform/held_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/paths.h"

namespace {

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether the open folder is the very one at path (not removed or replaced meanwhile).
bool IsAt(const FsHandle& folder, const std::string& path)
{
    struct stat open, named;
    return fstat(folder.Fd(), &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Removes the folder at parent + name when no live process holds it.
void RemoveWhenUnheld(const std::string& parent, const std::string& name)
{
    std::string path = parent + name;
    FsHandle folder(open(path.c_str(), DIR_FLAGS));
    if (!TryLockFile(folder))
        return;
    // Held now by this look: its maker, were it just made, finds it gone and makes another.
    if (!IsAt(folder, path))
        return;
    RemoveFolderContents(folder);
    rmdir(path.c_str());
}

std::vector<std::string> SubfolderNames(const std::string& parent)
{
    std::vector<std::string> names;
    FsHandle folder(open(parent.c_str(), DIR_FLAGS));
    if (!folder.IsOpen())
        return names;
    ListFolder(folder, [&](const std::string& name, EntryKind kind, std::int64_t) {
        if (kind == EntryKind::Folder)
            names.push_back(name);
    });
    return names;
}

} // namespace

std::unique_ptr<HeldFolder> HeldFolder::Make(const std::string& parent, const std::string& prefix)
{
    // A sweep of another copy may take a folder in the moment between its making and its
    // lock: then another is made.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path = parent + prefix + "XXXXXX";
        if (!mkdtemp(path.data()))
            return nullptr;
        FsHandle folder(open(path.c_str(), DIR_FLAGS));
        if (!folder.IsOpen())
            continue;
        if (flock(folder.Fd(), LOCK_EX) != 0) {
            int error = errno;
            rmdir(path.c_str());
            errno = error;
            return nullptr;
        }
        if (IsAt(folder, path))
            return std::unique_ptr<HeldFolder>(new HeldFolder(path + "/", std::move(folder)));
    }
    errno = EAGAIN;
    return nullptr;
}

HeldFolder::~HeldFolder()
{
    RemoveFolderContents(m_handle);
    rmdir(m_path.c_str());
}

void RemoveUnheldFolders(const std::string& parent, const std::string& keep)
{
    for (const std::string& name : SubfolderNames(parent))
        if (name != keep)
            RemoveWhenUnheld(parent, name);
}

void RemoveFoldersLeftBehind()
{
    std::string privateDir = PrivateTempDir();
    if (!privateDir.empty()) {
        RemoveUnheldFolders(privateDir + PAGE_FOLDER_GROUP + "/");
        RemoveUnheldFolders(privateDir, PAGE_FOLDER_GROUP);
    }
    // The private folders killed copies made of their own, when the shared name could not
    // be used: only real folders of this user's with mode 0700.
    std::string base = TempBaseDir();
    std::string own = "quorvane-" + std::to_string(getuid()) + "-";
    for (const std::string& name : SubfolderNames(base)) {
        struct stat st;
        if (name.size() != own.size() + 6 || name.compare(0, own.size(), own) != 0 ||
            lstat((base + name).c_str(), &st) != 0 || st.st_uid != getuid() || (st.st_mode & 0777) != 0700)
            continue;
        RemoveWhenUnheld(base, name);
    }
}
