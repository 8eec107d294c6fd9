#pragma once
// Temporary folders and Ghostscript runners the program cannot use as they are, set up
// below a test folder. Where the private folder's name is taken by something else (a
// link, another user's folder, a folder others may enter) the program makes a private
// folder of its own and converts; otherwise it leaves the sources where they are and
// says why. Played as root with file systems of the test's own (read-only, nearly full);
// otherwise with folder permissions and the free-space probe.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "batch/gs_runner.h"
#include "platform/child_process.h"
#include "platform/disk_space.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

enum class TempCase { Missing, ReadOnly, Full, OtherUsers, NotPrivate, Link, RunnerMissing, RunnerNotExecutable };

inline const std::vector<TempCase>& AllTempCases()
{
    static const std::vector<TempCase> cases = {TempCase::Missing,    TempCase::ReadOnly,      TempCase::Full,
                                                TempCase::OtherUsers, TempCase::NotPrivate,    TempCase::Link,
                                                TempCase::RunnerMissing, TempCase::RunnerNotExecutable};
    return cases;
}

inline const char* TempCaseName(TempCase c)
{
    switch (c) {
    case TempCase::Missing: return "missing";
    case TempCase::ReadOnly: return "read-only";
    case TempCase::Full: return "full";
    case TempCase::OtherUsers: return "owned by another user";
    case TempCase::NotPrivate: return "not 0700";
    case TempCase::Link: return "a link";
    case TempCase::RunnerMissing: return "runner missing";
    case TempCase::RunnerNotExecutable: return "runner not executable";
    }
    return "";
}

class TempCaseSetup {
public:
    // folder (ending with '/') is the test's own.
    TempCaseSetup(TempCase c, const std::string& folder)
    {
        namespace fs = std::filesystem;
        bool root = getuid() == 0;
        std::string base = folder + "t/";
        std::string named = base + "quorvane-" + std::to_string(getuid());
        fs::create_directories(base);
        switch (c) {
        case TempCase::Missing:
            base = folder + "missing/";
            reason = base + " cannot be used: " + std::strerror(ENOENT);
            break;
        case TempCase::ReadOnly:
            base = folder + "ro/";
            fs::create_directories(base);
            if (root) {
                // Root writes into any folder: only a read-only mount refuses it.
                if (!Mount(base, "size=1m", MS_RDONLY))
                    return;
                reason = std::string(" cannot be used: ") + std::strerror(EROFS);
            } else {
                chmod(base.c_str(), 0555);
                reason = std::string(" cannot be used: ") + std::strerror(EACCES);
            }
            break;
        case TempCase::Full:
            base = folder + "full/";
            fs::create_directories(base);
            // Less free than the runs' reserve, even empty.
            if (!root || !Mount(base, "size=32m,mode=0777", 0)) {
                SetFreeSpaceProbe([base](const std::string& path) -> std::optional<std::uint64_t> {
                    if (path.rfind(base, 0) == 0)
                        return 32ull << 20;
                    struct statvfs fs {};
                    if (statvfs(path.c_str(), &fs) != 0)
                        return std::nullopt;
                    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
                });
                m_probe = true;
            }
            reason = " MB free on its disk";
            break;
        case TempCase::OtherUsers:
            if (!root)
                return; // only root can give a folder away
            mkdir(named.c_str(), 0700);
            if (chown(named.c_str(), 65534, 65534) != 0)
                return;
            planted = named + "/";
            converts = true;
            break;
        case TempCase::NotPrivate:
            mkdir(named.c_str(), 0700);
            chmod(named.c_str(), 0755);
            planted = named + "/";
            converts = true;
            break;
        case TempCase::Link:
            // A link to a folder that looks private: still not to be followed.
            fs::create_directories(folder + "elsewhere");
            chmod((folder + "elsewhere").c_str(), 0700);
            symlink((folder + "elsewhere").c_str(), named.c_str());
            planted = folder + "elsewhere/";
            converts = true;
            break;
        case TempCase::RunnerMissing:
            SetGsRunnerPath(folder + "no runner/" + GS_RUNNER_NAME);
            reason = std::string(GS_RUNNER_NAME) + " cannot be started: " + std::strerror(ENOENT);
            m_runner = true;
            break;
        case TempCase::RunnerNotExecutable: {
            std::string runner = folder + "bin/" + GS_RUNNER_NAME;
            fs::create_directories(folder + "bin");
            fs::copy_file(ProgramBesideExecutable(GS_RUNNER_NAME), runner);
            chmod(runner.c_str(), 0644);
            SetGsRunnerPath(runner);
            reason = std::string(GS_RUNNER_NAME) + " cannot be started: " + std::strerror(EACCES);
            m_runner = true;
            break;
        }
        }
        m_tmp = std::make_unique<ScopedEnv>("TMPDIR", base);
        ready = true;
    }
    ~TempCaseSetup()
    {
        m_tmp.reset();
        if (m_runner)
            SetGsRunnerPath({});
        if (m_probe)
            SetFreeSpaceProbe({});
        if (!m_mount.empty())
            umount2(m_mount.c_str(), MNT_DETACH);
    }
    TempCaseSetup(const TempCaseSetup&) = delete;
    TempCaseSetup& operator=(const TempCaseSetup&) = delete;

    bool ready = false;    // false: the case cannot be played by this user
    bool converts = false; // the program uses a private folder of its own
    std::string reason;    // otherwise: a part of the reason it gives
    std::string planted;   // what holds the private folder's name: never written into

private:
    // False where mounting is not allowed (a container without the right to).
    bool Mount(const std::string& where, const char* options, unsigned long flags)
    {
        if (mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags, options) != 0)
            return false;
        m_mount = where;
        return true;
    }

    std::unique_ptr<ScopedEnv> m_tmp;
    std::string m_mount;
    bool m_runner = false;
    bool m_probe = false;
};

// Plays every case that this user can play, each below a folder of its own.
template <typename Play>
void ForEachTempCase(Play play)
{
    for (TempCase c : AllTempCases()) {
        SCOPED_TRACE(TempCaseName(c));
        TempDir place;
        TempCaseSetup setup(c, place.Path());
        if (setup.ready)
            play(setup);
    }
}

// TMPDIR a path that is not UTF-8 ("t\xe9mp"), beside the folder Ghostscript would write
// into if it dropped the byte ("tmp").
struct NonUtf8TempDir {
    TempDir place;
    std::string odd = place.File("t\xe9mp/");
    std::string dropped = place.File("tmp/");
    bool made = std::filesystem::create_directories(odd) && std::filesystem::create_directories(dropped);
    ScopedEnv env{"TMPDIR", odd};
};

// A small file system of the test's own below folder as TMPDIR: a tmpfs of that size when
// root, else the free-space probe counting what the files below it take.
class SmallTempDisk {
public:
    SmallTempDisk(const std::string& folder, std::uint64_t bytes) : m_path(folder)
    {
        std::filesystem::create_directories(m_path);
        std::string options = "size=" + std::to_string(bytes >> 20) + "m,mode=0700";
        m_mounted = getuid() == 0 &&
                    mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!m_mounted)
            SetFreeSpaceProbe([this, bytes](const std::string&) -> std::optional<std::uint64_t> {
                std::uint64_t used = Used();
                return used >= bytes ? 0 : bytes - used;
            });
        m_env = std::make_unique<ScopedEnv>("TMPDIR", m_path);
    }
    ~SmallTempDisk()
    {
        m_env.reset();
        SetFreeSpaceProbe({});
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallTempDisk(const SmallTempDisk&) = delete;
    SmallTempDisk& operator=(const SmallTempDisk&) = delete;

    const std::string& Path() const { return m_path; }
    std::uint64_t Free() const { return FreeSpaceBytes(m_path).value_or(0); }
    // Every file on it.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec))
                files.push_back(it->path().string());
        return files;
    }
    std::uint64_t Used() const
    {
        std::uint64_t used = 0;
        std::error_code ec;
        for (const std::string& file : Files())
            used += std::filesystem::file_size(file, ec);
        return used;
    }

private:
    std::string m_path;
    bool m_mounted = false;
    std::unique_ptr<ScopedEnv> m_env;
};
