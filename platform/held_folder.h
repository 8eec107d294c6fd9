#pragma once
// Folders of the private temporary folder that a run of this process works in. Each is
// marked in use by an advisory lock on an open descriptor, held for exactly as long as
// its holder lives: a run that is killed (SIGKILL, SIGTERM, Ctrl+C) leaves a folder
// nobody holds, which the next program start or run removes, while a folder a live
// process holds is left alone, whichever copy of the program looks.
#include <memory>
#include <string>

#include "platform/safe_fs.h"

// The sub-folder of the private temporary folder that holds the batch runs' page folders.
inline constexpr const char* PAGE_FOLDER_GROUP = "zarn";

class HeldFolder {
public:
    // A new folder below parent (which ends with '/') named prefix + six random
    // characters, mode 0700, held from the start. Empty (errno set) when it could not be
    // made.
    static std::unique_ptr<HeldFolder> Make(const std::string& parent, const std::string& prefix);
    // Removes everything in it and the folder, then lets go of it.
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Its path, ending with '/'.
    const std::string& Path() const { return m_path; }
    // The open folder itself: where the run works, whatever its path's bytes are.
    const FsHandle& Handle() const { return m_handle; }

private:
    HeldFolder(std::string path, FsHandle handle) : m_path(std::move(path)), m_handle(std::move(handle)) {}

    std::string m_path;
    FsHandle m_handle; // holds the lock
};

// Removes every folder directly below parent (ending with '/') that no live process
// holds, with what it holds; files, links and the entry named keep are left alone.
void RemoveUnheldFolders(const std::string& parent, const std::string& keep = "");

// What runs killed earlier left in the private temporary folder: their page folders and
// monitor run folders, and the private folders of their own that killed copies of the
// program had to make beside it. Called at every program start and every run.
void RemoveFoldersLeftBehind();
