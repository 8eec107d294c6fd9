#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "batch_fixtures.h"
#include "platform/profile.h"
#include "support/ordinary_user.h"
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

// Runs check as an ordinary user: in a child with uid 65534 when we are root (root writes
// any file, so no permission would refuse it), else in a child as we are. The child's
// exit code: 0 when every step held, else the number of the first that did not.
int AsOrdinaryUser(const std::string& folder, const std::function<int()>& check)
{
    if (geteuid() == 0 && chown(folder.c_str(), 65534, 65534) != 0)
        return 100;
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(101);
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A Settings.ini the user made read-only is never replaced, as a plain writer is refused:
// the write fails and the file keeps its bytes and its inode, also through a link.
TEST(Profile, AReadOnlyFileIsLeftAsItIs)
{
    TempDir dir;
    std::string folder = dir.File("user/");
    fs::create_directories(folder);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0); // the other user reaches its folder
    int rc = AsOrdinaryUser(folder, [&]() -> int {
        const std::string stored = "[Settings]\r\ntype=3\r\n";
        for (bool throughLink : {false, true}) {
            std::string file = folder + (throughLink ? "target.ini" : "Settings.ini");
            std::string path = folder + "Settings.ini";
            if (throughLink && (unlink(path.c_str()) != 0 || symlink("target.ini", path.c_str()) != 0))
                return 1;
            std::ofstream(file, std::ios::binary) << stored;
            if (chmod(file.c_str(), 0444) != 0)
                return 2;
            struct stat before {}, after {};
            if (stat(file.c_str(), &before) != 0)
                return 3;
            if (WritePrivateProfileStringA("Settings", "type", "7", path.c_str()) != FALSE ||
                WriteProfileKeys("Settings", {{"type", "8"}, {"log", "1"}}, path.c_str()) != FALSE)
                return 4;
            if (stat(file.c_str(), &after) != 0 || after.st_ino != before.st_ino || TempDir::Read(file) != stored ||
                (after.st_mode & 0777) != 0444)
                return 5;
            if (throughLink && !fs::is_symlink(path))
                return 6;
            // The values it holds still read; nothing of the refused writes was left beside it.
            if (ReadInt(path, "type", -1) != 3)
                return 7;
            for (const auto& entry : fs::directory_iterator(folder)) {
                std::string name = entry.path().filename().string();
                if (name != "Settings.ini" && name != "Settings.ini.lock" && name != "target.ini")
                    return 8;
            }
            // Made writable again by the user, it is written.
            if (chmod(file.c_str(), 0644) != 0 || WritePrivateProfileStringA("Settings", "type", "7", path.c_str()) != TRUE ||
                ReadInt(path, "type", -1) != 7)
                return 9;
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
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

// The process's peak resident memory, in KiB.
long PeakMemoryKb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs body on a thread of its own and waits at most limit for it: a call that blocks
// fails the test instead of hanging it. Whatever body touches must outlive a call that
// never returns, so it owns its data.
bool ReturnsWithin(std::function<void()> body, std::chrono::seconds limit)
{
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(body));
    auto done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    return done.wait_for(limit) == std::future_status::ready;
}

struct Outcome {
    int number = 0;
    std::string text;
    BOOL written = TRUE;
};

// Something else than a file named Settings.ini: the reads give the defaults at once,
// without reading without end, and a write leaves it as it is.
TEST(Profile, SomethingElseThanAFileReadsAsDefaultsAtOnceAndIsNeverWritten)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
        std::function<bool(const std::string&)> stillThere;
    } cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         [](const std::string& p) { return fs::is_fifo(fs::symlink_status(p)); }},
        {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         [](const std::string& p) { return fs::is_symlink(p) && fs::read_symlink(p) == "/dev/zero"; }},
        {"folder", [](const std::string& p) { fs::create_directory(p); },
         [](const std::string& p) { return fs::is_directory(p) && fs::is_empty(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = dir.File(std::string(c.what) + "/");
        fs::create_directories(folder);
        std::string path = folder + "Settings.ini";
        c.plant(path);
        long before = PeakMemoryKb();
        auto outcome = std::make_shared<Outcome>();
        bool returned = ReturnsWithin(
            [path, outcome] {
                outcome->number = ReadInt(path, "type", 6);
                outcome->text = ReadString(path, "scolor", "High Color (24bits)");
                outcome->written = WritePrivateProfileStringA("Settings", "type", "3", path.c_str());
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(returned) << "blocked on " << c.what;
        EXPECT_EQ(outcome->number, 6);
        EXPECT_EQ(outcome->text, "High Color (24bits)");
        EXPECT_FALSE(outcome->written);
        EXPECT_LT(PeakMemoryKb() - before, 16 * 1024) << "KiB more at the peak";
        EXPECT_TRUE(c.stillThere(path));
        for (const auto& entry : fs::directory_iterator(folder)) // nothing left beside it
            EXPECT_TRUE(entry.path() == path || entry.path() == path + ".lock") << entry.path();
    }
}

// The program's section and a million keys of another program's section: about 50 MB.
// Read from one parse, written in one step, every byte of the other section kept; the
// writes of another running copy (a file put in its place) and of an editor (the file
// changed where it is) are seen at the next read.
TEST(Profile, ALargeFileIsReadFromOneParseAndKeepsItsOtherBytes)
{
    TempDir dir;
    std::string other = "[Other]\r\n";
    other.reserve(56u << 20);
    for (int i = 0; i < 1000000; ++i)
        other += "key" + std::to_string(i) + "=a value of another program, about fifty bytes\r\n";
    std::string path = dir.Write("Settings.ini", "[Settings]\r\ntype=4\r\noutput=/out/\r\n" + other);
    ASSERT_GE(fs::file_size(path), 50u << 20);
    long before = PeakMemoryKb();

    EXPECT_EQ(ReadInt(path, "type", 6), 4);
    EXPECT_EQ(ReadString(path, "output", ""), "/out/");
    EXPECT_EQ(ReadInt(path, "xdpi", 150), 150);
    char value[64];
    GetPrivateProfileStringA("other", "KEY999999", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "a value of another program, about fifty bytes");

    std::vector<ProfileWrite> keys = {{"type", "7"}, {"xdpi", "300"}, {"output", std::nullopt}, {"Type", "8"}};
    ASSERT_TRUE(WriteProfileKeys("Settings", keys, path.c_str()));
    // The last write of a key counts, with its spelling.
    EXPECT_TRUE(TempDir::Read(path) == "[Settings]\r\nType=8\r\nxdpi=300\r\n" + other) << "other bytes changed";
    EXPECT_EQ(ReadInt(path, "type", 6), 8);
    EXPECT_LT(PeakMemoryKb() - before, 512 * 1024) << "KiB more at the peak";

    // Another copy replaces the file.
    std::string replacement = dir.Write("replacement", "[Settings]\r\ntype=2\r\nxdpi=300\r\n" + other);
    fs::rename(replacement, path);
    EXPECT_EQ(ReadInt(path, "type", 6), 2);
    // An editor changes a byte in place and the file gets its own time.
    {
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, static_cast<long>(std::string("[Settings]\r\ntype=").size()), SEEK_SET);
        std::fputc('5', file);
        std::fclose(file);
        struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    EXPECT_EQ(ReadInt(path, "type", 6), 5);
    // A write takes the file as it is now, not as last parsed.
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "ydpi", "72", path.c_str()));
    EXPECT_TRUE(TempDir::Read(path) == "[Settings]\r\ntype=5\r\nxdpi=300\r\nydpi=72\r\n" + other);
}

// A link (or a FIFO) planted where the lock file goes: nothing is made or written at its
// target, and the settings are still written.
TEST(Profile, TheLockFileIsNeverFollowed)
{
    TempDir dir;
    std::string path = dir.File("Settings.ini");
    std::string lock = path + ".lock";
    std::string precious = dir.Write("precious", "keep");
    std::string nowhere = dir.File("made-by-link");
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"link to a file", [&] { fs::create_symlink(precious, lock); }},
        {"link to nowhere", [&] { fs::create_symlink(nowhere, lock); }},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(lock);
        c.plant();
        std::string value = std::to_string(++round);
        auto written = std::make_shared<BOOL>(FALSE);
        ASSERT_TRUE(ReturnsWithin(
            [path, value, written] { *written = WritePrivateProfileStringA("Settings", "type", value.c_str(), path.c_str()); },
            std::chrono::seconds(10)));
        EXPECT_TRUE(*written);
        EXPECT_EQ(ReadString(path, "type", ""), value);
        EXPECT_EQ(TempDir::Read(precious), "keep");
        EXPECT_FALSE(fs::exists(nowhere));
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(lock)));
    }
}


// What the system's own tools say of a file: its ACL (getfacl) and its mode, owner, group,
// links and inode.
std::string Acl(const std::string& path)
{
    return fixtures::Capture("getfacl --omit-header --numeric --absolute-names " + fixtures::ShellQuote(path) +
                             " 2>&1");
}

struct Attributes {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
    ino_t inode = 0;
    std::string acl;
};

Attributes AttributesOf(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_mode & 07777, st.st_uid, st.st_gid, st.st_nlink, st.st_ino, Acl(path)};
}

std::vector<ProfileWrite> Keys(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    std::vector<ProfileWrite> writes;
    for (const auto& [key, value] : keys)
        writes.push_back(ProfileWrite{key, std::string(value)});
    return writes;
}

// Keys as the pages write them at a start, a page switch and a close, in that order.
bool WriteLikeTheProgram(const std::string& path)
{
    return WritePrivateProfileStringA("Settings", "type", "4", path.c_str()) &&
           WriteProfileKeys("Settings", Keys({{"output", "/out/"}, {"outMode", "1"}, {"xdpi", "300"}}), path.c_str()) &&
           WriteProfileKeys("Settings", Keys({{"after", "0"}, {"exists", "1"}}), path.c_str()) &&
           WriteProfileKeys("Settings", Keys({{"output", "/out2/"}, {"xdpi", "150"}}), path.c_str());
}

// Under umask 077, as an ordinary user: the mode, the ACL entry for another user, the group
// and a second hard link all survive the writes of a session, as they would a plain
// writer's; the other name sees the new settings.
TEST(Profile, AWriteKeepsWhatTheUserSetOnTheFile)
{
    const bool root = geteuid() == 0;
    const uid_t user = root ? kOrdinaryUser : geteuid();
    const gid_t ownGroup = root ? kOrdinaryUser : getegid();
    struct Case {
        const char* what;
        mode_t mode;
        bool secondLink;
        gid_t group;      // the file's group
        bool sameFile;    // the file itself is written (its inode stays)
    } const cases[] = {
        {"one name", 0640, false, ownGroup, false},
        {"a second hard link", 0640, true, ownGroup, true},
        {"private, a second hard link", 0600, true, ownGroup, true},
        // A group the user is not in cannot be given to a new copy: the file is written.
        {"a group the user is not in", 0664, false, 100, true},
    };
    const std::string stored = "[Settings]\r\ntype=3\r\nlog=1\r\n";
    const std::string expected =
        "[Settings]\r\ntype=4\r\nlog=1\r\noutput=/out2/\r\noutMode=1\r\nxdpi=150\r\nafter=0\r\nexists=1\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.group != ownGroup && !root)
            continue; // only root can give the file a group its user is not in
        TempDir dir;
        std::string folder = dir.File("user/");
        fs::create_directories(folder);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0); // the user reaches its folder
        std::string path = folder + "Settings.ini", other = dir.File("user/repo/Settings.ini");
        dir.Write("user/Settings.ini", stored);
        if (c.secondLink) {
            fs::create_directories(folder + "repo");
            fs::create_hard_link(path, other);
        }
        for (const std::string& mine : {folder, folder + "repo", path}) {
            if (fs::exists(mine)) {
                ASSERT_EQ(chown(mine.c_str(), user, ownGroup), 0) << mine;
            }
        }
        ASSERT_EQ(chown(path.c_str(), user, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(fixtures::Capture("setfacl -m u:65533:rw " + fixtures::ShellQuote(path) + " 2>&1"), "");
        Attributes before = AttributesOf(path);
        ASSERT_NE(before.acl.find("user:65533:rw-"), std::string::npos) << before.acl;

        std::string report = ::AsOrdinaryUser([&] {
            umask(077);
            std::string written = WriteLikeTheProgram(path) ? "written" : "refused";
            return written + " " + std::to_string(ReadInt(path, "xdpi", -1));
        });
        EXPECT_EQ(report, "written 150");
        Attributes after = AttributesOf(path);
        EXPECT_EQ(TempDir::Read(path), expected);
        EXPECT_EQ(after.acl, before.acl);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.links, before.links);
        if (c.sameFile) {
            EXPECT_EQ(after.inode, before.inode);
        }
        if (c.secondLink) {
            EXPECT_EQ(TempDir::Read(other), expected);
        }
        for (const auto& entry : fs::directory_iterator(folder)) { // nothing left beside it
            std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "Settings.ini" || name == "Settings.ini.lock" || name == "repo") << name;
        }
    }
}

// The settings of a session: filler keys make the file big enough that a write takes a
// while, "round" counts the writes.
std::string SessionSettings()
{
    std::string text = "[Settings]\r\n";
    for (int i = 0; i < 20000; ++i)
        text += "filler" + std::to_string(i) + "=a value kept from one write to the next\r\n";
    return text;
}

std::string AfterRound(const std::string& start, int round)
{
    return round == 0 ? start : start + "round=" + std::to_string(round) + "\r\n";
}

// Whether bytes are the file after one of the writes, whole.
bool IsWholeState(const std::string& start, const std::string& bytes)
{
    size_t at = bytes.find("\r\nround=");
    return bytes == AfterRound(start, at == std::string::npos ? 0 : std::atoi(bytes.c_str() + at + 8));
}

// A write killed half way, or refused by the disk, leaves the old settings or the new ones,
// whole. The file is written in place (a second name keeps it one file): the old bytes are
// read meanwhile, the next write puts them back first, and a failed write puts them back
// itself.
TEST(Profile, AWriteEndedHalfWayLeavesTheOldOrTheNewSettingsWhole)
{
    struct Case {
        const char* what;
        int failAt;   // the in-place write that fails (1: the part past the old end, 2: the rest)
        bool killed;  // the process ends there, else the disk refuses (ENOSPC)
    } const cases[] = {
        {"killed while taking room", 1, true},
        {"killed while writing over the old bytes", 2, true},
        {"no room", 1, false},
        {"the disk fails over the old bytes", 2, false},
    };
    const std::string start = SessionSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.Write("Settings.ini", AfterRound(start, 1));
        fs::create_hard_link(path, dir.File("other.ini"));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int calls = 0;
            SetProfileWriteFunction([&](int fd, const void* data, unsigned long size, long at) -> long {
                ++calls;
                if (calls == c.failAt + 1) {
                    errno = ENOSPC;
                    return -1;
                }
                if (calls != c.failAt)
                    return pwrite(fd, data, size, at);
                long half = pwrite(fd, data, size / 2, at); // half of the piece lands
                if (c.killed)
                    raise(SIGKILL);
                return half;
            });
            // 1000: longer than round 1, so that the file grows.
            _exit(WritePrivateProfileStringA("Settings", "round", "1000", path.c_str()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.killed) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_TRUE(fs::exists(path + ".undo"));
            // Read meanwhile: the old settings.
            EXPECT_EQ(ReadInt(path, "round", -1), 1);
            EXPECT_EQ(ReadString(path, "filler19999", ""), "a value kept from one write to the next");
            // The next write starts from them.
            ASSERT_TRUE(WritePrivateProfileStringA("Settings", "round", "2", path.c_str()));
            EXPECT_TRUE(TempDir::Read(path) == AfterRound(start, 2));
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1) << "the write is told to have failed";
            EXPECT_TRUE(TempDir::Read(path) == AfterRound(start, 1));
        }
        EXPECT_FALSE(fs::exists(path + ".undo"));
        EXPECT_EQ(fs::hard_link_count(path), 2u);
        EXPECT_TRUE(TempDir::Read(dir.File("other.ini")) == TempDir::Read(path));
    }
}

// The same with real kills at moments nobody chose: a copy of the program writes again and
// again and is killed while a write is under way; what is read then, and the file after the
// next write, is one of the writes whole. With one name the file is replaced by a new copy,
// with two it is written in place.
TEST(Profile, AWriterKilledAtAnyMomentLeavesAWholeFile)
{
    const std::string start = SessionSettings();
    for (bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "two names" : "one name");
        TempDir dir;
        std::string path = dir.Write("Settings.ini", start);
        if (secondName)
            fs::create_hard_link(path, dir.File("other.ini"));
        for (int kill = 1; kill <= 5; ++kill) {
            SCOPED_TRACE(kill);
            const std::string before = TempDir::Read(path);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (int round = 1;; ++round)
                    WritePrivateProfileStringA("Settings", "round", std::to_string(round).c_str(), path.c_str());
            }
            // A write under way: the file's bytes have changed at least once, and (in place)
            // its old bytes are kept beside it.
            bool underWay = false;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!underWay && std::chrono::steady_clock::now() < giveUp) {
                underWay = secondName ? fs::exists(path + ".undo") : TempDir::Read(path) != before;
                if (!underWay)
                    std::this_thread::yield();
            }
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(underWay) << "the writer never got under way";
            int round = ReadInt(path, "round", 0);
            EXPECT_EQ(ReadString(path, "filler19999", ""), "a value kept from one write to the next");
            ASSERT_TRUE(WritePrivateProfileStringA("Settings", "filler0", "a value kept from one write to the next",
                                                   path.c_str()));
            const std::string after = TempDir::Read(path);
            EXPECT_TRUE(IsWholeState(start, after)) << after.size() << " bytes";
            EXPECT_TRUE(after == AfterRound(start, round)) << "the file as it was read";
            if (secondName) {
                EXPECT_TRUE(TempDir::Read(dir.File("other.ini")) == after);
            }
        }
    }
}

} // namespace
