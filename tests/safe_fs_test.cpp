// Reaching files inside a tree through open handles on a real temporary tree: links at
// any level are refused, nothing but a regular file is opened, a move never replaces a
// name, a copy is made from the open file and a lock keeps a second opener out.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/safe_fs.h"
#include "support/ordinary_user.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class SafeFs : public testing::Test {
protected:
    void SetUp() override
    {
        dir.Write("root/a/b/doc.ps", "inside");
        dir.Write("outside/doc.ps", "outside");
        fs::create_symlink(dir.File("outside"), dir.File("root/a/linkdir"));
        fs::create_symlink(dir.File("outside/doc.ps"), dir.File("root/a/b/link.ps"));
        ASSERT_EQ(mkfifo(dir.File("root/a/b/fifo.ps").c_str(), 0600), 0);
        root = OpenFolder(dir.File("root"));
        ASSERT_TRUE(root.IsOpen());
    }

    TempDir dir;
    FsHandle root;
};

TEST_F(SafeFs, FoldersBelowTheRootOpenOnlyThroughRealFolders)
{
    struct Case {
        const char* relative;
        bool opens;
        bool missing;
    } cases[] = {
        {"", true, false},           {"a", true, false},         {"a/b", true, false},
        {"a/linkdir", false, false}, {"a/linkdir/x", false, false}, {"a/../a", false, false},
        {"a/./b", false, false},     {"a//b", false, false},     {"a/none", false, true},
        {"a/b/doc.ps", false, false},
    };
    for (const Case& c : cases) {
        bool missing = !c.missing;
        FsHandle folder = OpenFolderBelow(root, c.relative, &missing);
        EXPECT_EQ(folder.IsOpen(), c.opens) << c.relative;
        EXPECT_EQ(missing, c.missing) << c.relative;
    }
}

// Where outputs go: missing levels are made, the user's own link is followed, and a file,
// "." or ".." on the way is refused. (Another user's link: the monitor's tests, as root.)
TEST_F(SafeFs, OutputFoldersAreMadeLevelByLevelAndOnlyTheUsersOwnLinksFollowed)
{
    dir.Write("root/a/file", "");
    struct Case {
        const char* relative;
        const char* reached; // relative to the test folder; "" refused
    } const cases[] = {
        {"new/deeper/", "root/new/deeper"},
        {"a//b", "root/a/b"},
        {"a/linkdir/made", "outside/made"},
        {"a/file/x", ""},
        {"a/../a", ""},
        {"./a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        FsHandle folder = OpenOrMakeFolderBelow(root, c.relative);
        EXPECT_EQ(folder.IsOpen(), *c.reached != '\0');
        if (*c.reached) {
            EXPECT_TRUE(IsFolderAt(folder, dir.File(c.reached)));
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir.File("root/a/linkdir")));
    EXPECT_FALSE(fs::exists(dir.File("root/a/file/x")));
}

// A level that cannot be made is told by why it could not be made (a folder above it the
// user may not write to), not by its being missing. As an ordinary user.
TEST_F(SafeFs, AnOutputLevelThatCannotBeMadeTellsTheSystemsReason)
{
    fs::create_directories(dir.File("root/locked/inner"));
    if (getuid() == 0) {
        for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
            lchown(e.path().c_str(), kOrdinaryUser, kOrdinaryUser);
        lchown(dir.Path().c_str(), kOrdinaryUser, kOrdinaryUser);
    }
    chmod(dir.File("root/locked").c_str(), 0555);
    std::string report = AsOrdinaryUser([&] {
        FsHandle mine = OpenFolder(dir.File("root"));
        std::string out;
        for (const char* relative : {"locked/new", "locked/new/deeper", "locked/inner/new", "a/b/doc.ps/x"}) {
            errno = 0;
            FsHandle folder = OpenOrMakeFolderBelow(mine, relative);
            out += std::string(relative) + ": " + (folder.IsOpen() ? "open" : std::strerror(errno)) + "\n";
        }
        return out;
    });
    EXPECT_EQ(report, "locked/new: " + std::string(std::strerror(EACCES)) + "\nlocked/new/deeper: " +
                          std::strerror(EACCES) + "\nlocked/inner/new: open\na/b/doc.ps/x: " +
                          std::strerror(ENOTDIR) + "\n");
    EXPECT_FALSE(fs::exists(dir.File("root/locked/new")));
}

TEST_F(SafeFs, OnlyARegularFileIsLookedAtOrOpenedAsAFile)
{
    FsHandle b = OpenFolderBelow(root, "a/b");
    struct Case {
        const char* name;
        LookResult result;
    } cases[] = {
        {"doc.ps", LookResult::File},      {"link.ps", LookResult::NotAFile}, {"fifo.ps", LookResult::NotAFile},
        {"none.ps", LookResult::Missing},  {"..", LookResult::NotAFile},     {"", LookResult::NotAFile},
    };
    for (const Case& c : cases) {
        FileIdentity looked, opened;
        FsHandle file;
        EXPECT_EQ(LookAt(b, c.name, looked), c.result) << c.name;
        EXPECT_EQ(OpenFileAt(b, c.name, file, opened), c.result) << c.name; // the FIFO never blocks
        EXPECT_EQ(file.IsOpen(), c.result == LookResult::File) << c.name;
        if (c.result == LookResult::File) {
            EXPECT_EQ(looked, opened);
        }
    }
}

TEST_F(SafeFs, TheCopyIsOfTheOpenFileAndTheIdentityTellsAReplacement)
{
    FsHandle b = OpenFolderBelow(root, "a/b");
    FsHandle file;
    FileIdentity taken;
    ASSERT_EQ(OpenFileAt(b, "doc.ps", file, taken), LookResult::File);
    dir.Write("root/a/b/new.ps", "second version");
    fs::rename(dir.File("root/a/b/new.ps"), dir.File("root/a/b/doc.ps"));

    // A link planted where the copy goes is replaced, never written through.
    fs::create_symlink(dir.File("outside/doc.ps"), dir.File("copy.ps"));
    ASSERT_TRUE(CopyOpenFile(file, dir.File("copy.ps")));
    EXPECT_EQ(TempDir::Read(dir.File("copy.ps")), "inside");
    EXPECT_FALSE(fs::is_symlink(dir.File("copy.ps")));
    EXPECT_EQ(TempDir::Read(dir.File("outside/doc.ps")), "outside");

    FileIdentity atName, now;
    ASSERT_EQ(LookAt(b, "doc.ps", atName), LookResult::File);
    ASSERT_TRUE(IdentityOf(file, now));
    // The open file lost its name, which moves its status change time, not its content.
    EXPECT_FALSE(now == taken);
    EXPECT_TRUE(now.SameContent(taken));
    EXPECT_FALSE(atName == taken);
    EXPECT_FALSE(atName.SameContent(taken));
}

TEST_F(SafeFs, MovesNeverReplaceAndDisposalFoldersAreNeverLinks)
{
    FsHandle b = OpenFolderBelow(root, "a/b");
    FsHandle a = OpenFolderBelow(root, "a");
    dir.Write("root/a/taken.ps", "older");
    EXPECT_EQ(MoveNoReplace(b, "doc.ps", a, "taken.ps"), MoveResult::NameTaken);
    EXPECT_EQ(TempDir::Read(dir.File("root/a/taken.ps")), "older");
    EXPECT_EQ(MoveNoReplace(b, "none.ps", a, "free.ps"), MoveResult::Failed);
    EXPECT_EQ(MoveNoReplace(b, "doc.ps", a, "free.ps"), MoveResult::Moved);
    EXPECT_EQ(TempDir::Read(dir.File("root/a/free.ps")), "inside");

    // A link under a disposal folder's name keeps its name and is never opened.
    MakeSubfolder(a, "linkdir");
    EXPECT_TRUE(fs::is_symlink(dir.File("root/a/linkdir")));
    EXPECT_FALSE(OpenOrMakeSubfolder(a, "linkdir").IsOpen());
    EXPECT_TRUE(OpenOrMakeSubfolder(a, "_converted").IsOpen());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir.File("root/a/_converted"))));
    EXPECT_EQ(fs::directory_iterator(dir.File("outside"))->path().filename(), "doc.ps");

    EXPECT_TRUE(RemoveAt(a, "free.ps"));
    EXPECT_FALSE(RemoveAt(a, "free.ps"));
}

TEST_F(SafeFs, ASecondOpenerCannotTakeTheLockUntilTheFirstCloses)
{
    FsHandle b = OpenFolderBelow(root, "a/b");
    FsHandle first, second;
    FileIdentity id;
    ASSERT_EQ(OpenFileAt(b, "doc.ps", first, id), LookResult::File);
    ASSERT_EQ(OpenFileAt(b, "doc.ps", second, id), LookResult::File);
    EXPECT_TRUE(TryLockFile(first));
    EXPECT_FALSE(TryLockFile(second));
    first = FsHandle();
    EXPECT_TRUE(TryLockFile(second));
}

TEST_F(SafeFs, ListingGivesEachEntrysOwnKind)
{
    std::map<std::string, EntryKind> kinds;
    FsHandle b = OpenFolderBelow(root, "a/b");
    ListFolder(b, [&](const std::string& name, EntryKind kind, std::int64_t) { kinds[name] = kind; });
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{
                         {"doc.ps", EntryKind::File}, {"link.ps", EntryKind::Other}, {"fifo.ps", EntryKind::Other}}));
    kinds.clear();
    ListFolder(OpenFolderBelow(root, "a"), [&](const std::string& name, EntryKind kind, std::int64_t) { kinds[name] = kind; });
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"b", EntryKind::Folder}, {"linkdir", EntryKind::Other}}));
}

TEST(SafeFsNames, UniqueNames)
{
    EXPECT_NE(UniqueProcessName("x"), UniqueProcessName("x"));
}

} // namespace
