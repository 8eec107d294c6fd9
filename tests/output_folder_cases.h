#pragma once
// An output folder the monitor cannot write images into, and put back as it was. Played
// as root with a read-only file system of the test's own mounted on the folder (root
// writes into any folder); otherwise with the folder's permissions. A full disk is played
// with the free-space probe.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "monitor/monitor_places.h"
#include "platform/disk_space.h"

enum class OutputCase { Unwritable, Full };

inline const std::vector<OutputCase>& AllOutputCases()
{
    static const std::vector<OutputCase> cases = {OutputCase::Unwritable, OutputCase::Full};
    return cases;
}

inline const char* OutputCaseName(OutputCase c)
{
    return c == OutputCase::Unwritable ? "unwritable" : "full";
}

class OutputCaseSetup {
public:
    // folder ends with '/' and exists.
    OutputCaseSetup(OutputCase c, const std::string& folder) : m_folder(folder)
    {
        if (c == OutputCase::Full) {
            SetFreeSpaceProbe([folder](const std::string& path) -> std::optional<std::uint64_t> {
                if (path.rfind(folder, 0) == 0)
                    return OUTPUT_FREE_SPACE_MIN - 1;
                struct statvfs fs {};
                if (statvfs(path.c_str(), &fs) != 0)
                    return std::nullopt;
                return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
            });
            m_probe = true;
            reason = "less than 1 MB free on its disk";
        } else if (getuid() == 0) {
            if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_RDONLY, "size=1m") != 0)
                return; // a container without the right to mount
            m_mounted = true;
            reason = std::strerror(EROFS);
        } else {
            chmod(folder.c_str(), 0555);
            m_chmod = true;
            reason = std::strerror(EACCES);
        }
        ready = true;
    }
    ~OutputCaseSetup() { PutBack(); }
    OutputCaseSetup(const OutputCaseSetup&) = delete;
    OutputCaseSetup& operator=(const OutputCaseSetup&) = delete;

    // The folder takes images again.
    void PutBack()
    {
        if (m_probe)
            SetFreeSpaceProbe({});
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
        if (m_chmod)
            chmod(m_folder.c_str(), 0755);
        m_probe = m_mounted = m_chmod = false;
    }

    // What the program says of the folder.
    std::string Problem() const { return OutputFolderProblemText(m_folder, reason); }

    bool ready = false; // false: the case cannot be played here
    std::string reason;

private:
    std::string m_folder;
    bool m_probe = false;
    bool m_mounted = false;
    bool m_chmod = false;
};
