/*
 * Tests for the batch file helpers: building a chain of folders from a path, telling whether a
 * folder can be entered, a file's size in kilobytes, and splitting a path into folder, base and
 * extension. The expected answers for folders come from the kernel itself, through stat, or chdir
 * in a forked child, so they hold for whichever user runs the tests. Every test works inside its
 * own TempDir, and the current directory is compared before and after to catch a helper that moves
 * it.
 */
#include <cerrno>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch/file_utils.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string CurrentDir()
{
    char buf[PATH_MAX];
    // Returns "" when getcwd fails; tests only compare the value before and after a call.
    return getcwd(buf, sizeof buf) ? buf : "";
}

bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The kernel's own answer to "can this process enter the folder", asked in a child so
// that our current directory is left alone.
bool ChdirSucceeds(const std::string& path)
{
    // Only the child changes directory. An exit status of 0 means the kernel let it enter.
    pid_t pid = fork();
    if (pid == 0)
        _exit(chdir(path.c_str()) == 0 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MakeFileOfSize(const std::string& path, off_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    // ftruncate grows the file to the size without writing data, so even gigabyte sizes cost no
    // disk.
    ASSERT_EQ(ftruncate(fileno(f), size), 0) << "errno " << errno;
    std::fclose(f);
}

TEST(CreateDirectoryPath, CreatesEveryLevelBeforeASlash)
{
    TempDir tmp;
    struct Case {
        std::string arg;                // relative to the temp folder
        std::vector<std::string> made;  // folders that exist afterwards
        std::vector<std::string> notMade;
    };
    // Only a level followed by a slash is made. "d/e/f" makes d and d/e but not f, "g//h/" makes
    // no empty level, and "single" makes nothing at all.
    const Case cases[] = {
        {"a/b/c/", {"a", "a/b", "a/b/c"}, {}},
        {"d/e/f", {"d", "d/e"}, {"d/e/f"}},
        {"g//h/", {"g", "g/h"}, {}},
        {"single", {}, {"single"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        CreateDirectoryPath(tmp.Path() + c.arg);
        for (const auto& d : c.made)
            EXPECT_TRUE(IsDir(tmp.File(d))) << d;
        for (const auto& d : c.notMade)
            EXPECT_FALSE(fs::exists(tmp.File(d))) << d;
    }
}

TEST(CreateDirectoryPath, EmptyAndExistingPathsChangeNothing)
{
    TempDir tmp;
    std::string cwd = CurrentDir();
    // An empty path must create nothing and leave the current directory where it was.
    CreateDirectoryPath("");
    EXPECT_EQ(CurrentDir(), cwd);

    std::string kept = tmp.Write("x/y/kept.txt", "data");
    CreateDirectoryPath(tmp.File("x/y/"));
    EXPECT_EQ(TempDir::Read(kept), "data");
    // Exactly one entry, kept.txt, remains; levels that already exist are left untouched.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.File("x/y")), fs::directory_iterator()), 1);

    // A file in the way of a level: that level and the ones below fail quietly.
    tmp.Write("blocker", "");
    CreateDirectoryPath(tmp.File("blocker/below/"));
    EXPECT_FALSE(IsDir(tmp.File("blocker")));
    EXPECT_FALSE(fs::exists(tmp.File("blocker/below")));
}

TEST(FolderExists, AnswersLikeEnteringTheFolderButNeverMovesTheCurrentDirectory)
{
    TempDir tmp;
    fs::create_directories(tmp.File("dir"));
    fs::create_directories(tmp.File("locked"));
    // 0600 removes the search bit, so whether the folder can be entered depends on privilege.
    chmod(tmp.File("locked").c_str(), 0600);  // no search permission
    tmp.Write("file.ps", "%!");
    fs::create_directory_symlink(tmp.File("dir"), tmp.File("link"));
    const std::string cwd = CurrentDir();

    struct Case {
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {tmp.File("dir"), true},
        {tmp.File("dir/"), true},
        {tmp.File("link"), true},
        {tmp.File("file.ps"), false},
        {tmp.File("file.ps/"), false},
        {tmp.File("missing"), false},
        {tmp.File("missing/deeper"), false},
        {"", false},
        {".", true},
        // Whether a folder without search permission can be entered depends on who we
        // are (root can): the answer must be the kernel's.
        {tmp.File("locked"), ChdirSucceeds(tmp.File("locked"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderExists(c.path), c.expected);
        EXPECT_EQ(CurrentDir(), cwd);
    }
}

TEST(FolderExists, FolderWithoutSearchPermissionIsNotAFolderForAnOrdinaryUser)
{
    TempDir tmp;
    fs::create_directories(tmp.File("open"));
    fs::create_directories(tmp.File("locked"));
    // The temp root and open get 0755 so the child can reach them after dropping privileges.
    chmod(tmp.Path().c_str(), 0755);
    chmod(tmp.File("open").c_str(), 0755);
    chmod(tmp.File("locked").c_str(), 0700);
    // Run as an ordinary user in a child when we are root, so the permission counts.
    pid_t pid = fork();
    if (pid == 0) {
        // Exit code 10 lies outside the check bits 1, 2 and 4, whose largest sum is 7, so it marks
        // only a failed privilege drop.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        int code = 0;
        if (!FolderExists(tmp.File("open")))
            code |= 1;
        if (FolderExists(tmp.File("locked")))
            code |= 2;
        if (chdir(tmp.File("locked").c_str()) == 0)
            code |= 4;  // the premise: the kernel refuses to enter it
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: open folder refused, 2: locked folder accepted, 4: kernel entered it";
}

TEST(GetFileSizeKB, RoundsHalfUpWithAtLeastOne)
{
    TempDir tmp;
    struct Case {
        off_t bytes;
        int kb;
    };
    // Rounded half up with a floor of 1. 0 bytes gives 1, 1535 (1.499 KB) gives 1, 1536 (1.5)
    // gives 2, 2560 (2.5) gives 3, and 1048575 (1023.999) gives 1024.
    const Case cases[] = {
        {0, 1}, {1, 1}, {1535, 1}, {1536, 2}, {2559, 2}, {2560, 3}, {1048575, 1024}, {1048576, 1024},
    };
    for (const Case& c : cases) {
        std::string path = tmp.File("f" + std::to_string(c.bytes) + ".ps");
        MakeFileOfSize(path, c.bytes);
        EXPECT_EQ(GetFileSizeKB(path), c.kb) << c.bytes << " bytes";
    }
    EXPECT_EQ(GetFileSizeKB(tmp.File("missing.ps")), 0);
    EXPECT_EQ(GetFileSizeKB(""), 0);
    // A folder is found, with no length of its own.
    EXPECT_EQ(GetFileSizeKB(tmp.Path()), 1);
}

TEST(GetFileSizeKB, FilesPastTwoGigabytes)
{
    TempDir tmp;
    // Sparse: takes no room on disk.
    const off_t threeGiB = 3LL << 30;
    MakeFileOfSize(tmp.File("big.ps"), threeGiB);
    EXPECT_EQ(GetFileSizeKB(tmp.File("big.ps")), 3 * 1024 * 1024);
    MakeFileOfSize(tmp.File("odd.ps"), threeGiB + 1536);
    EXPECT_EQ(GetFileSizeKB(tmp.File("odd.ps")), 3 * 1024 * 1024 + 2);
}

TEST(GetFileSizeKB, NamesAreNeverPatterns)
{
    TempDir tmp;
    // The two names would match the same pattern but have sizes of 5 KB and 1 KB, so a lookup by
    // pattern would show up as a wrong size.
    MakeFileOfSize(tmp.File("axb.ps"), 5 * 1024);
    MakeFileOfSize(tmp.File("a*b.ps"), 100);
    EXPECT_EQ(GetFileSizeKB(tmp.File("a*b.ps")), 1);
    EXPECT_EQ(GetFileSizeKB(tmp.File("axb.ps")), 5);
    // Only axb.ps exists: a pattern search would find it under these names.
    EXPECT_EQ(GetFileSizeKB(tmp.File("a?b.ps")), 0);
    EXPECT_EQ(GetFileSizeKB(tmp.File("[a]xb.ps")), 0);
    EXPECT_EQ(GetFileSizeKB(tmp.File("*.ps")), 0);
}

TEST(SplitPath, FolderBaseAndExtensionFromTheLastDot)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
        const char* ext;
    };
    // The folder ends at the last slash, and the extension starts at the last dot of the name
    // only. "archive.tar.gz" splits into "archive.tar" and ".gz", the dot in "/out.d/" is ignored,
    // ".hidden" is all extension, and a trailing dot is kept.
    const Case cases[] = {
        {"/out/doc0001.png", "/out/", "doc0001", ".png"},
        {"/out/archive.tar.gz", "/out/", "archive.tar", ".gz"},
        {"/out.d/noext", "/out.d/", "noext", ""},
        {"/out/.hidden", "/out/", "", ".hidden"},
        {"/out/trailing.", "/out/", "trailing", "."},
        {"name.ps", "", "name", ".ps"},
        {"/dir/", "/dir/", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.folder, c.folder);
        EXPECT_EQ(p.base, c.base);
        EXPECT_EQ(p.ext, c.ext);
    }
}

} // namespace
