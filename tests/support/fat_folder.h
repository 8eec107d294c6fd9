#pragma once
// A FAT file system of the test's own, as users write to memory cards and shared drives:
// names that differ only in case are one name, and there are no hard links and no
// no-replace rename. This kernel has no vfat module, so the image (made with mkfs.vfat from
// dosfstools) is mounted through FUSE with fusefat: by the test's own user, or by root
// for every user (allow_other) when the test runs as root, so that its ordinary-user parts
// reach it too. Unmounted at the end, which ends fusefat.
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "batch_fixtures.h"
#include "support/temp_dir.h"

class FatFolder {
public:
    // Mounts a 16 MiB FAT file system at dir/name/ (its image is dir/name.img).
    FatFolder(const TempDir& dir, const std::string& name)
        : m_path(dir.File(name) + "/"), m_image(dir.File(name + ".img"))
    {
        namespace fs = std::filesystem;
        for (const char* tool : {"mkfs.vfat", "fusefat", "fusermount"})
            if (fixtures::Capture(std::string("PATH=$PATH:/usr/sbin:/sbin command -v ") + tool).empty()) {
                m_missing = std::string(tool) + " is not installed (scripts/setup.sh installs dosfstools and fusefat)";
                return;
            }
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            m_unavailable = "this machine gives no access to the FUSE device /dev/fuse";
            return;
        }
        fs::create_directories(m_path);
        {
            std::FILE* image = std::fopen(m_image.c_str(), "wb");
            if (!image || ftruncate(fileno(image), 16 << 20) != 0) {
                m_missing = "the FAT image could not be made";
                if (image)
                    std::fclose(image);
                return;
            }
            std::fclose(image);
        }
        std::string made = fixtures::Capture("PATH=$PATH:/usr/sbin:/sbin mkfs.vfat " +
                                             fixtures::ShellQuote(m_image) + " >/dev/null 2>&1 && echo made");
        if (made.empty()) {
            m_missing = "mkfs.vfat could not make the FAT image";
            return;
        }
        std::string options = geteuid() == 0 ? "rw+,allow_other" : "rw+";
        fixtures::Capture("fusefat -o " + options + " " + fixtures::ShellQuote(m_image) + " " +
                          fixtures::ShellQuote(m_path) + " >/dev/null 2>&1");
        struct statfs fsInfo {};
        constexpr long FUSE_MAGIC = 0x65735546;
        m_mounted = statfs(m_path.c_str(), &fsInfo) == 0 && fsInfo.f_type == FUSE_MAGIC;
        if (!m_mounted)
            m_missing = "fusefat did not mount the FAT image";
    }
    ~FatFolder()
    {
        if (m_mounted)
            fixtures::Capture("fusermount -u " + fixtures::ShellQuote(m_path) + " >/dev/null 2>&1 || fusermount -u -z " +
                              fixtures::ShellQuote(m_path) + " >/dev/null 2>&1");
    }
    FatFolder(const FatFolder&) = delete;
    FatFolder& operator=(const FatFolder&) = delete;

    bool Mounted() const { return m_mounted; }
    // Why the folder could not be had although it should: a tool missing, a mount that
    // failed (the test fails on it).
    const std::string& Missing() const { return m_missing; }
    // Why this machine cannot give it at all (the test is skipped with it).
    const std::string& Unavailable() const { return m_unavailable; }
    // Ends with '/'.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_image;
    bool m_mounted = false;
    std::string m_missing;
    std::string m_unavailable;
};

// At the start of a test that needs a FAT folder: fails when a tool is missing, skips
// (saying why) when the machine has no FUSE device.
#define REQUIRE_FAT_FOLDER(fat)                                    \
    do {                                                           \
        if (!(fat).Unavailable().empty())                          \
            GTEST_SKIP() << (fat).Unavailable();                   \
        ASSERT_TRUE((fat).Mounted()) << (fat).Missing();           \
    } while (0)
