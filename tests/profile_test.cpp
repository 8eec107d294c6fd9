#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/profile.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

int ReadInt(const std::string& path, const char* key, int def)
{
    return static_cast<int>(GetPrivateProfileIntA("Settings", key, def, path.c_str()));
}

std::string ReadString(const std::string& path, const char* key, const char* def, DWORD size = 256)
{
    std::vector<char> buf(size);
    GetPrivateProfileStringA("Settings", key, def, buf.data(), size, path.c_str());
    return buf.data();
}

TEST(Profile, MissingFileAndKeyGiveTheDefault)
{
    TempDir dir;
    std::string path = dir.File("none.ini");
    EXPECT_EQ(ReadInt(path, "xdpi", 150), 150);
    EXPECT_EQ(ReadString(path, "output", "dflt"), "dflt");
    dir.Write("s.ini", "[Settings]\r\nother=1\r\n");
    EXPECT_EQ(ReadInt(dir.File("s.ini"), "xdpi", 150), 150);
}

TEST(Profile, IntegersParseAsWindowsDoes)
{
    struct Case { const char* text; int def; int expected; } cases[] = {
        {"150", 9, 150}, {"-1", 9, -1}, {" 7", 9, 7}, {"12abc", 9, 12}, {"abc", 9, 0},
        {"", 9, 9}, {"+5", 9, 5}, {"0x10", 9, 16}, {"4294967295", 9, -1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.Write("i.ini", std::string("[Settings]\nk=") + c.text + "\n");
        EXPECT_EQ(ReadInt(path, "k", c.def), c.expected) << '"' << c.text << '"';
    }
}

TEST(Profile, KeysAndSectionsIgnoreCase)
{
    TempDir dir;
    std::string path = dir.Write("c.ini", "[settings]\nOpenFile=/home/x/\n");
    EXPECT_EQ(ReadString(path, "openfile", ""), "/home/x/");
    ASSERT_TRUE(WritePrivateProfileStringA("SETTINGS", "OPENFILE", "/y/", path.c_str()));
    EXPECT_EQ(ReadString(path, "OpenFile", ""), "/y/");
    EXPECT_EQ(TempDir::Read(path).find("/home/x/"), std::string::npos);
}

TEST(Profile, StringsAreCutToTheBuffer)
{
    TempDir dir;
    std::string path = dir.File("s.ini");
    std::string longValue(300, 'a');
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "output", longValue.c_str(), path.c_str()));
    EXPECT_EQ(ReadString(path, "output", "", 256).size(), 255u);
    EXPECT_EQ(ReadString(path, "output", "", 32).size(), 31u);
}

TEST(Profile, WriteReplacesOneKeyAndKeepsEveryOtherLine)
{
    TempDir dir;
    std::string path = dir.Write("k.ini", "; comment\r\n[Other]\r\nxdpi=1\r\n[Settings]\r\nxdpi=100\r\nydpi=200\r\n\r\n[Tail]\r\nz=3\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "xdpi", "300", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "type", "6", path.c_str()));
    EXPECT_EQ(TempDir::Read(path),
              "; comment\r\n[Other]\r\nxdpi=1\r\n[Settings]\r\nxdpi=300\r\nydpi=200\r\ntype=6\r\n\r\n[Tail]\r\nz=3\r\n");
}

TEST(Profile, FirstWriteCreatesFileAndSection)
{
    TempDir dir;
    std::string path = dir.File("new.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "type", "6", path.c_str()));
    EXPECT_EQ(TempDir::Read(path), "[Settings]\r\ntype=6\r\n");
}

TEST(Profile, LineBreaksAreNeverWrittenRaw)
{
    TempDir dir;
    std::string path = dir.Write("n.ini", "[Settings]\r\noutput=/a/\r\n");
    EXPECT_FALSE(WritePrivateProfileStringA("Settings", "output", "/b/\nexists=1", path.c_str()));
    EXPECT_EQ(ReadString(path, "output", ""), "/a/");
    EXPECT_EQ(ReadInt(path, "exists", 2), 2);
}

TEST(Profile, ConcurrentWritersLoseNothing)
{
    TempDir dir;
    std::string path = dir.File("t.ini");
    constexpr int kRounds = 200;
    std::atomic<bool> badRead{false};
    auto writer = [&](const char* key) {
        for (int i = 1; i <= kRounds; ++i) {
            WritePrivateProfileStringA("Settings", key, std::to_string(i).c_str(), path.c_str());
            int seen = ReadInt(path, key, -1);
            if (seen != i)
                badRead = true;
        }
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    EXPECT_FALSE(badRead);
    EXPECT_EQ(ReadInt(path, "a", -1), kRounds);
    EXPECT_EQ(ReadInt(path, "b", -1), kRounds);
}

// Files as users and their editors leave them. Each is read, its value written back
// unchanged (what a page does with a value the user did not touch) and another key set:
// the file must then be the original with only that key's line added or replaced.
TEST(Profile, StoredFilesAreReadRightAndWrittenBackWithoutLosingAByte)
{
    const std::string latin1 = "/home/u/in_caf\xE9/";
    // 255 bytes, the reader's limit, ending inside the two bytes of an "é".
    const std::string cut = "/" + std::string(253, 'a') + "\xC3\xA9";
    const std::string cutAt255 = cut.substr(0, 255);
    ASSERT_EQ(cutAt255.back(), '\xC3');
    struct Case {
        const char* name;
        std::string file;
        std::string key;
        std::string value;  // as read, and written back
        std::string after;  // the file once "type" is set to 7
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF[Settings]\r\ninput=/in/\r\n", "input", "/in/",
         "\xEF\xBB\xBF[Settings]\r\ninput=/in/\r\ntype=7\r\n"},
        {"Latin-1 path", "[Settings]\r\ninput=" + latin1 + "\r\nautorun=1\r\n", "input", latin1,
         "[Settings]\r\ninput=" + latin1 + "\r\nautorun=1\r\ntype=7\r\n"},
        {"value cut inside a character", "[Settings]\r\noutput=" + cutAt255 + "\r\n", "output", cutAt255,
         "[Settings]\r\noutput=" + cutAt255 + "\r\ntype=7\r\n"},
        {"NUL in another line", "[Settings]\r\nnote=a\0b c\r\ninput=/in/\r\n"s, "input", "/in/",
         "[Settings]\r\nnote=a\0b c\r\ninput=/in/\r\ntype=7\r\n"s},
        {"Unix line ends", "; mine\n[Settings]\ninput=/in/\n\n[Other]\nx=1\n", "input", "/in/",
         "; mine\n[Settings]\ninput=/in/\ntype=7\n\n[Other]\nx=1\n"},
        {"no line end at the end", "[Settings]\ninput=/in/", "input", "/in/", "[Settings]\ninput=/in/\ntype=7\n"},
        {"key present", "[Settings]\r\ntype=6\r\ninput=/in/\r\n", "input", "/in/",
         "[Settings]\r\ntype=7\r\ninput=/in/\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.Write("Settings.ini", c.file);
        EXPECT_EQ(ReadString(path, c.key.c_str(), "default"), c.value);
        ASSERT_TRUE(WritePrivateProfileStringA("Settings", c.key.c_str(), c.value.c_str(), path.c_str()));
        EXPECT_EQ(TempDir::Read(path), c.file);
        ASSERT_TRUE(WritePrivateProfileStringA("Settings", "type", "7", path.c_str()));
        EXPECT_EQ(TempDir::Read(path), c.after);
        EXPECT_EQ(ReadInt(path, "type", -1), 7);
        EXPECT_EQ(ReadString(path, c.key.c_str(), "default"), c.value);
    }
}

// Users keep their settings under version control and link them in: the link stays a
// link, its target is what changes, with its permissions, and nothing is left beside it.
TEST(Profile, AFileThatIsALinkStaysALink)
{
    struct Case {
        const char* name;
        const char* linkTo;  // relative to the link's folder
        const char* target;  // in the test folder
        bool exists;
    } cases[] = {
        {"relative link", "../repo/Settings.ini", "repo/Settings.ini", true},
        {"link to a link", "../repo/current.ini", "repo/Settings.ini", true},
        {"link whose target is not there yet", "../repo/Settings.ini", "repo/Settings.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.File("repo"));
        fs::create_directories(dir.File("app"));
        if (c.exists) {
            dir.Write(c.target, "[Settings]\r\ninput=/in/\r\n");
            ASSERT_EQ(chmod(dir.File(c.target).c_str(), 0640), 0);
        }
        if (std::string(c.linkTo) == "../repo/current.ini")
            fs::create_symlink("Settings.ini", dir.File("repo/current.ini"));
        std::string link = dir.File("app/Settings.ini");
        fs::create_symlink(c.linkTo, link);

        ASSERT_TRUE(WritePrivateProfileStringA("Settings", "type", "7", link.c_str()));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path(c.linkTo));
        std::string expected = c.exists ? "[Settings]\r\ninput=/in/\r\ntype=7\r\n" : "[Settings]\r\ntype=7\r\n";
        EXPECT_EQ(TempDir::Read(dir.File(c.target)), expected);
        EXPECT_EQ(ReadInt(link, "type", -1), 7);
        if (c.exists) {
            struct stat st {};
            ASSERT_EQ(stat(dir.File(c.target).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
        std::vector<std::string> repo;
        for (const auto& entry : fs::directory_iterator(dir.File("repo")))
            repo.push_back(entry.path().filename().string());
        std::sort(repo.begin(), repo.end());
        std::vector<std::string> expectedRepo{"Settings.ini"};
        if (std::string(c.linkTo) == "../repo/current.ini")
            expectedRepo.push_back("current.ini");
        EXPECT_EQ(repo, expectedRepo); // no temporary file left behind
    }
}

TEST(Profile, ALinkThatLoopsIsRefused)
{
    TempDir dir;
    std::string a = dir.File("a.ini"), b = dir.File("b.ini");
    fs::create_symlink("b.ini", a);
    fs::create_symlink("a.ini", b);
    EXPECT_FALSE(WritePrivateProfileStringA("Settings", "type", "7", a.c_str()));
    EXPECT_TRUE(fs::is_symlink(a));
    EXPECT_TRUE(fs::is_symlink(b));
}

// Two running copies of the program, each writing keys of its own over and over.
TEST(Profile, TwoProcessesWritingAtOnceLoseNothing)
{
    TempDir dir;
    std::string path = dir.Write("Settings.ini", "[Settings]\r\n");
    constexpr int kKeys = 20;
    constexpr int kRounds = 300;
    // The number of failed writes (at most 255, as an exit status).
    auto writer = [&](const char* prefix) {
        int failed = 0;
        for (int round = 1; round <= kRounds; ++round)
            for (int k = 0; k < kKeys; ++k) {
                std::string key = prefix + std::to_string(k);
                std::string value = std::to_string(round);
                if (!WritePrivateProfileStringA("Settings", key.c_str(), value.c_str(), path.c_str()))
                    ++failed;
            }
        return std::min(failed, 255);
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(writer("child"));
    int parentFailed = writer("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(parentFailed, 0);
    for (const char* prefix : {"child", "parent"})
        for (int k = 0; k < kKeys; ++k) {
            std::string key = prefix + std::to_string(k);
            EXPECT_EQ(ReadInt(path, key.c_str(), -1), kRounds) << key;
        }
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
