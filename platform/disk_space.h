#pragma once
// Free space of the file system that holds a folder, as an unprivileged program may use
// it. Tests give a probe of their own, so that a nearly full disk can be played without
// filling one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Bytes an unprivileged writer can still add below folder; nothing when it cannot be told.
std::optional<std::uint64_t> FreeSpaceBytes(const std::string& folder);

// Why this process could not make a file in folder, as the system's error (ENOENT,
// ENOTDIR, EACCES, EROFS, ...), or 0 when it could. Asked with the effective ids, as the
// write itself would be.
int FolderWriteError(const std::string& folder);
// The same for listing folder and opening what is in it (ENOENT, ENOTDIR, EACCES, ...).
int FolderReadError(const std::string& folder);

// Test hook: every later FreeSpaceBytes asks the probe; an empty probe asks the system again.
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
void SetFreeSpaceProbe(FreeSpaceProbe probe);

// What a folder is now, as far as whether files can be written into it goes: which folder
// the path leads to, its permissions and owner, its times (an entry added or removed, a
// chmod) and whether its file system is mounted read-only.
struct FolderState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool readOnly = false;

    bool operator==(const FolderState&) const = default;
};
// Nothing when the folder cannot be looked at.
std::optional<FolderState> FolderStateOf(const std::string& folder);
// The same for the entry path names itself (a file, a folder, or a link, which is not
// followed): what it is, its permissions, owner and times. readOnly is told for a folder
// only. Nothing when there is no such entry or it cannot be looked at.
std::optional<FolderState> EntryStateOf(const std::string& path);
