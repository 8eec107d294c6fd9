#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "support/temp_dir.h"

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

} // namespace
