#pragma once
// A log folder that refuses the log: read-only, or on a file system that is full. As root
// it is a tmpfs of the test's own, mounted inside the test's folder (root writes into any
// folder, so permissions would not refuse it) and unmounted at the end; otherwise the
// folder's permissions refuse it (read-only) or the log's writes fail as on a full device.
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "batch/log_text.h"
#include "support/temp_dir.h"

class UnwritableFolder {
public:
    enum Kind { ReadOnly, Full };

    UnwritableFolder(const TempDir& dir, Kind kind, const std::string& name)
        : m_path(dir.File(name) + "/"), m_kind(kind)
    {
        std::filesystem::create_directories(m_path);
        if (getuid() == 0) {
            unsigned long flags = MS_NOSUID | MS_NODEV | MS_NOEXEC | (kind == ReadOnly ? MS_RDONLY : 0);
            m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", flags, "size=64k,mode=0755") == 0;
            if (m_mounted && kind == Full)
                Fill();
            if (m_mounted)
                return;
        }
        // Root writes into a folder whatever its permissions: where it may not mount, the
        // log's writes fail as the file system would.
        m_hooked = kind == Full || getuid() == 0;
        if (!m_hooked) {
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            return;
        }
        int error = kind == Full ? ENOSPC : EROFS;
        SetLogWriteFunction([error](int, const void*, unsigned long) -> long {
            errno = error;
            return -1;
        });
    }
    ~UnwritableFolder()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        else if (m_hooked)
            SetLogWriteFunction({});
        else
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // Ends in '/'.
    const std::string& Path() const { return m_path; }
    // What the system says when the log is refused.
    std::string Reason() const
    {
        if (m_kind == Full)
            return "No space left on device";
        return m_mounted || m_hooked ? "Read-only file system" : "Permission denied";
    }

private:
    // Fills the file system to its last byte.
    void Fill()
    {
        std::string block(4096, 'f');
        std::FILE* file = std::fopen((m_path + "filler").c_str(), "wb");
        if (!file)
            return;
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
        }
        std::fclose(file);
    }

    std::string m_path;
    Kind m_kind;
    bool m_mounted = false;
    bool m_hooked = false;
};
