// Replacing an existing image as an ordinary user: the file keeps what its user set on it
// (mode, ACL, owner, group, its other names), as a plain writer into it would leave them;
// a file the user may not write stays as it is and the save says why; another user's files
// in a shared folder are never taken for this user's own.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "internal.h"
#include "support/fat_folder.h"
#include "tamix.h"
#include "tamix_test_util.h"

using namespace tamix_test;

namespace {

constexpr uid_t kUser = 65534;    // the ordinary user the saves run as
constexpr gid_t kUserGroup = 65534;
constexpr uid_t kStranger = 4243;  // another user sharing the folders
constexpr gid_t kTeam = 4242;      // a group both belong to

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Output(const std::string& cmd) {
    std::string all;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
        pclose(p);
    }
    return all;
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Result {
    int rc = 1;
    int error = 0;
};

// Runs save in a child process as the ordinary user (in the team group, umask 077, so
// nothing the new file would get by default matches what the old one had).
Result SaveAsUser(const std::function<int()>& save, bool namedTemporaries) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        const gid_t groups[] = {kTeam};
        if (geteuid() == 0 &&
            (setgroups(1, groups) != 0 || setgid(kUserGroup) != 0 || setuid(kUser) != 0 || geteuid() == 0))
            _exit(10);
        umask(077);
        tamix::UseNamedTemporaries(namedTemporaries);
        Result r;
        r.rc = save();
        r.error = errno;
        if (write(pipeFd[1], &r, sizeof r) != sizeof r) _exit(11);
        _exit(0);
    }
    close(pipeFd[1]);
    Result r{99, 0};
    if (read(pipeFd[0], &r, sizeof r) != sizeof r) r.rc = 98;
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

class Overwrite : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to play an ordinary user, another user and a team group";
        page_ = MakeBmp(src_, "page.bmp", "card", 40, 30);
        chmod(src_.Path().c_str(), 0755);
        chmod(page_.c_str(), 0644);
        chmod(out_.Path().c_str(), 0755);
    }

    // A folder below the output folder with the owner, group and mode given.
    std::string Folder(const std::string& name, uid_t uid, gid_t gid, mode_t mode) {
        const std::string path = out_.File(name);
        mkdir(path.c_str(), 0700);
        EXPECT_EQ(chown(path.c_str(), uid, gid), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path + "/";
    }

    // An existing image (not a real one: any new image differs from it).
    std::string OldImage(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
        std::ofstream(path) << "the old image";
        EXPECT_EQ(chown(path.c_str(), uid, gid), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }

    Result Save(const std::string& out, bool named) {
        return SaveAsUser([&] { return ExportOne(page_, out, ExportSpec{TAMIX_FORMAT_PNG, 24}); }, named);
    }

    void ExpectNewImage(const std::string& path) {
        Fields f = Readback({"info", path, page_});
        EXPECT_EQ(f["format"], "PNG") << path << ": " << f["error"];
        EXPECT_EQ(f["maxdiff"], "0") << path;
    }

    TempFolder src_;
    TempFolder out_;
    std::string page_;
};

// What the user set on an image survives its replacement.
TEST_F(Overwrite, TheReplacedFileKeepsModeLinksAclOwnerAndGroup) {
    ASSERT_EQ(access("/usr/bin/setfacl", X_OK), 0) << "the acl package (scripts/setup.sh) is missing";
    struct Case {
        const char* name;
        uid_t folderUid;
        gid_t folderGid;
        mode_t folderMode;
        uid_t fileUid;
        gid_t fileGid;
        mode_t fileMode;
        bool secondLink;
        bool acl;
    };
    const Case cases[] = {
        {"private", kUser, kUserGroup, 0755, kUser, kUserGroup, 0600, false, false},
        {"readable", kUser, kUserGroup, 0755, kUser, kUserGroup, 0644, false, false},
        {"two names", kUser, kUserGroup, 0755, kUser, kUserGroup, 0644, true, false},
        {"acl", kUser, kUserGroup, 0755, kUser, kUserGroup, 0640, false, true},
        {"setgid folder", kUser, kTeam, 02775, kUser, kUserGroup, 0644, false, false},
        {"setgid folder, own group", kUser, kTeam, 02775, kUser, kTeam, 0660, false, false},
        // A team folder: the file of another member stays theirs.
        {"stranger's file", 0, kTeam, 0775, kStranger, kTeam, 0664, false, false},
        // The user may write the file, not the folder.
        {"locked folder", 0, 0, 0755, kUser, kUserGroup, 0644, false, false},
        {"locked folder, two names", 0, 0, 0755, kUser, kUserGroup, 0640, true, true},
    };
    for (bool named : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named temporaries" : ""));
            const std::string folder =
                Folder(std::string(c.name) + (named ? "-n" : "-u"), c.folderUid, c.folderGid, c.folderMode);
            const std::string image = OldImage(folder + "doc0001.png", c.fileUid, c.fileGid, c.fileMode);
            const std::string other = folder + "other name.png";
            if (c.secondLink) {
                ASSERT_EQ(link(image.c_str(), other.c_str()), 0);
            }
            if (c.acl) {
                ASSERT_EQ(system(("/usr/bin/setfacl -m u:4243:r " + Quoted(image)).c_str()), 0);
            }
            const std::string aclBefore = Output("/usr/bin/getfacl -p " + Quoted(image));
            struct stat before;
            ASSERT_EQ(stat(image.c_str(), &before), 0);

            const Result r = Save(image, named);
            EXPECT_EQ(r.rc, TAMIX_OK) << strerror(r.error);

            ExpectNewImage(image);
            struct stat after;
            ASSERT_EQ(stat(image.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode) << std::oct << after.st_mode;
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_nlink, before.st_nlink);
            EXPECT_EQ(Output("/usr/bin/getfacl -p " + Quoted(image)), aclBefore);
            if (c.acl) {
                EXPECT_NE(aclBefore.find("user:4243:r--"), std::string::npos) << aclBefore;
            }
            if (c.secondLink) {
                EXPECT_EQ(ReadAll(other), ReadAll(image));
            }
            // Nothing else is left in the folder.
            const size_t expected = c.secondLink ? 2 : 1;
            size_t entries = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                (void)e;
                ++entries;
            }
            EXPECT_EQ(entries, expected);
        }
    }
}

// A file the user may not write is not replaced, and the save says why in errno; another
// user's file in a sticky shared folder is not written into, even when it is writable.
TEST_F(Overwrite, AFileTheUserMayNotWriteStaysAsItIs) {
    struct Case {
        const char* name;
        uid_t folderUid;
        gid_t folderGid;
        mode_t folderMode;
        uid_t fileUid;
        mode_t fileMode;
    };
    const Case cases[] = {
        {"read-only", kUser, kUserGroup, 0755, kUser, 0444},
        {"read-only, locked folder", 0, 0, 0755, kUser, 0444},
        {"stranger's private file, team folder", 0, kTeam, 0775, kStranger, 0644},
        {"stranger's file, shared sticky folder", 0, 0, 01777, kStranger, 0666},
    };
    for (bool named : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named temporaries" : ""));
            const std::string folder =
                Folder(std::string(c.name) + (named ? "-n" : "-u"), c.folderUid, c.folderGid, c.folderMode);
            const std::string image = OldImage(folder + "doc0001.png", c.fileUid, kTeam, c.fileMode);
            struct stat before;
            ASSERT_EQ(stat(image.c_str(), &before), 0);

            const Result r = Save(image, named);
            EXPECT_EQ(r.rc, TAMIX_E_WRITE);
            EXPECT_EQ(r.error, EACCES) << strerror(r.error);

            EXPECT_EQ(ReadAll(image), "the old image");
            struct stat after;
            ASSERT_EQ(stat(image.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            size_t entries = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                (void)e;
                ++entries;
            }
            EXPECT_EQ(entries, 1u);
        }
    }
}

// A FUSE file system that refuses fallocate and unnamed files, as some network mounts do:
// bindfs over a small tmpfs of the test's own, reached by the user through the bindfs view.
class MountWithoutFallocate {
public:
    MountWithoutFallocate(const std::string& lower, const std::string& upper) : lower_(lower), upper_(upper) {
        mkdir(lower_.c_str(), 0755);
        mkdir(upper_.c_str(), 0755);
        tmpfs_ = mount("tmpfs", lower_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0755") == 0;
        fuse_ = tmpfs_ && system(("/usr/bin/bindfs -o allow_other " + Quoted(lower_) + " " + Quoted(upper_)).c_str()) == 0;
    }
    ~MountWithoutFallocate() {
        if (fuse_) umount2(upper_.c_str(), MNT_DETACH);
        if (tmpfs_) umount2(lower_.c_str(), MNT_DETACH);
    }
    MountWithoutFallocate(const MountWithoutFallocate&) = delete;
    MountWithoutFallocate& operator=(const MountWithoutFallocate&) = delete;
    bool Mounted() const { return fuse_; }
    // The same entry below the tmpfs (for root's set-up) and through bindfs (for the user).
    std::string Lower(const std::string& name) const { return lower_ + "/" + name; }
    std::string Upper(const std::string& name) const { return upper_ + "/" + name; }

private:
    std::string lower_, upper_;
    bool tmpfs_ = false;
    bool fuse_ = false;
};

// On a mount without fallocate, a 16 MB disk: an Overwrite whose image does not fit leaves
// the file it was to replace as it was, byte for byte, under both its names, whichever way
// the image goes in (copied into a file with a second name, another user's file, a file in
// a folder the user may not write, a sparse file whose holes the copy would fill; renamed
// over a file of one name). The new image of 8.7 MB fits beside the old one, but not twice:
// the room runs out while it is copied into the old file. One that fits replaces the file
// under both names.
TEST_F(Overwrite, AFailedOverwriteOnAMountWithoutFallocateKeepsTheOldBytes) {
    ASSERT_EQ(access("/usr/bin/bindfs", X_OK), 0) << "bindfs (scripts/setup.sh) is missing";
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: this kernel or container offers no FUSE";
    const std::string small = MakeBmp(src_, "small.bmp", "card", 300, 300);  // 270 KB
    const std::string big = MakeBmp(src_, "big.bmp", "noise", 1700, 1700);   // 8.7 MB
    const std::string huge = MakeBmp(src_, "huge.bmp", "noise", 2400, 2400);  // 17.3 MB: more than the disk
    for (const std::string& s : {small, big, huge}) chmod(s.c_str(), 0644);
    std::string oldImage = ReadAll(MakeBmp(src_, "old.bmp", "bars", 600, 600));  // 1.08 MB
    struct Case {
        const char* name;
        const std::string& source;
        uid_t fileUid;
        uid_t folderUid;
        bool secondLink;
        bool sparse;  // 10 MB long, almost all of it holes
    };
    const Case cases[] = {
        {"two names", big, kUser, kUser, true, false},
        {"two names, fits", small, kUser, kUser, true, false},
        {"two names, larger than the disk", huge, kUser, kUser, true, false},
        {"one name, larger than the disk", huge, kUser, kUser, false, false},
        {"another user's file", big, kStranger, 0, false, false},
        // The image is made in the temporary folder, so only the copy needs the room.
        {"locked folder, two names", huge, kUser, 0, true, false},
        {"sparse, two names", big, kUser, kUser, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MountWithoutFallocate disk(out_.File("lower" + std::to_string(n)), out_.File("disk" + std::to_string(n)));
        ++n;
        ASSERT_TRUE(disk.Mounted()) << "bindfs over a tmpfs could not be mounted";
        // A team folder (group-writable) or a folder of the user's or root's own.
        const std::string folder = disk.Lower("images");
        mkdir(folder.c_str(), 0700);
        ASSERT_EQ(chown(folder.c_str(), c.folderUid, kTeam), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderUid == 0 && c.fileUid == kStranger ? 0775 : 0755), 0);
        std::string before = oldImage;
        if (c.sparse) before = oldImage + std::string(9 << 20, '\0') + "end";
        {
            std::ofstream f(folder + "/doc.bmp", std::ios::binary);
            f.write(oldImage.data(), static_cast<std::streamsize>(oldImage.size()));
        }
        if (c.sparse) {
            ASSERT_EQ(truncate((folder + "/doc.bmp").c_str(), static_cast<off_t>(before.size() - 3)), 0);
            std::ofstream(folder + "/doc.bmp", std::ios::binary | std::ios::in | std::ios::ate) << "end";
        }
        ASSERT_EQ(ReadAll(folder + "/doc.bmp"), before);
        ASSERT_EQ(chown((folder + "/doc.bmp").c_str(), c.fileUid, kTeam), 0);
        ASSERT_EQ(chmod((folder + "/doc.bmp").c_str(), 0664), 0);
        if (c.secondLink) {
            ASSERT_EQ(link((folder + "/doc.bmp").c_str(), (folder + "/other name.bmp").c_str()), 0);
        }
        const std::string image = disk.Upper("images/doc.bmp"), other = disk.Upper("images/other name.bmp");
        struct stat was;
        ASSERT_EQ(stat(image.c_str(), &was), 0);

        const Result r = SaveAsUser(
            [&] { return ExportOne(c.source, image, ExportSpec{TAMIX_FORMAT_BMP, 24, false, 0, 0, -1, -1, 0, 0, 1}); },
            false);

        struct stat now;
        ASSERT_EQ(stat(image.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_nlink, was.st_nlink);
        if (&c.source == &small) {
            EXPECT_EQ(r.rc, TAMIX_OK) << strerror(r.error);
            Fields f = Readback({"info", image, small});
            EXPECT_EQ(f["format"], "BMP") << f["error"];
            EXPECT_EQ(f["maxdiff"], "0");
        } else {
            EXPECT_EQ(r.rc, TAMIX_E_WRITE);
            EXPECT_EQ(r.error, ENOSPC) << strerror(r.error);
            EXPECT_TRUE(ReadAll(image) == before) << "the old image was changed";
        }
        if (c.secondLink) {
            EXPECT_TRUE(ReadAll(other) == ReadAll(image));
        }
        // Nothing else is left in the folder.
        size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(disk.Upper("images"))) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, c.secondLink ? 2u : 1u);
    }
}

// A FAT folder (through fusefat) stores no modes, owners or extended attributes and refuses
// a truncate that does not shrink the file. An image an earlier save left there is replaced
// by the next one, larger, smaller or of the same length: by the user the files belong to
// (renamed over, as on ext4) and, on a mount that root made for every user, by an ordinary
// user, to whom the files show as root's (copied into the file, which keeps its old bytes
// when the disk runs out of room).
TEST_F(Overwrite, AnImageAnEarlierSaveLeftOnAFatFolderIsReplaced) {
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);  // the ordinary user reaches the mount through it
    FatFolder fat(dir, "fat");
    REQUIRE_FAT_FOLDER(fat);
    const std::string bars = MakeBmp(src_, "bars.bmp", "bars", 300, 200);
    chmod(bars.c_str(), 0644);
    struct Step {
        const char* what;
        const std::string& source;
    };
    // The card's PNG is far smaller than the bars'.
    const Step steps[] = {{"smaller", page_}, {"larger", bars}, {"same length", bars}};
    for (bool asUser : {false, true}) {
        SCOPED_TRACE(asUser ? "an ordinary user" : "the files' own user");
        const std::string image = fat.Path() + (asUser ? "user0001.png" : "own0001.png");
        auto save = [&](const std::string& source) {
            auto one = [&] { return ExportOne(source, image, ExportSpec{TAMIX_FORMAT_PNG, 24}); };
            return asUser ? SaveAsUser(one, false) : Result{one(), errno};
        };
        ASSERT_EQ(save(bars).rc, TAMIX_OK);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const Result r = save(step.source);
            EXPECT_EQ(r.rc, TAMIX_OK) << strerror(r.error);
            Fields f = Readback({"info", image, step.source});
            EXPECT_EQ(f["format"], "PNG") << f["error"];
            EXPECT_EQ(f["maxdiff"], "0");
        }
    }
    // A disk with room for the new image once, not twice: the copy into the ordinary user's
    // file runs out of room and leaves the old bytes; the own file, renamed over, is replaced.
    const std::string noise = MakeBmp(src_, "noise.bmp", "noise", 700, 700);  // 1.5 MB as PNG too
    chmod(noise.c_str(), 0644);
    struct statvfs room;
    ASSERT_EQ(statvfs(fat.Path().c_str(), &room), 0);
    const off_t left = 2200 << 10;
    {
        std::ofstream filler(fat.Path() + "filler", std::ios::binary);
        filler << std::string(static_cast<size_t>(room.f_bavail * room.f_frsize - left), 'x');
        ASSERT_TRUE(filler.flush()) << "the FAT folder could not be filled";
    }
    const std::string userImage = fat.Path() + "user0001.png", ownImage = fat.Path() + "own0001.png";
    const std::string before = ReadAll(userImage);
    const Result full = SaveAsUser([&] { return ExportOne(noise, userImage, ExportSpec{TAMIX_FORMAT_PNG, 24}); }, false);
    EXPECT_EQ(full.rc, TAMIX_E_WRITE);
    // fusefat says EPERM where a disk would say ENOSPC: the failure is the file system's own.
    EXPECT_NE(full.error, 0);
    EXPECT_TRUE(ReadAll(userImage) == before) << "the old image was changed";
    EXPECT_EQ(ExportOne(noise, ownImage, ExportSpec{TAMIX_FORMAT_PNG, 24}), TAMIX_OK) << strerror(errno);
    Fields f = Readback({"info", ownImage, noise});
    EXPECT_EQ(f["maxdiff"], "0") << f["error"];

    // Nothing else is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(fat.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "own0001.png", "user0001.png"}));
}

// Leftovers of the temporary-name pattern are removed only when they are this user's own:
// in a team folder (everyone may write, not sticky) another user's file of that name stays.
TEST_F(Overwrite, TheLeftoverSweepRemovesOnlyTheUsersOwnFiles) {
    // A process id that is not in use, so both files look abandoned.
    pid_t gone = 99999;
    while (kill(gone, 0) == 0 || errno == EPERM) ++gone;
    const std::string folder = Folder("team", 0, 0, 0777);
    const std::string stem = ".tamix-" + std::to_string(gone) + "-";
    const std::string theirs = OldImage(folder + stem + "deadbeef.tmp", kStranger, kTeam, 0644);
    const std::string ours = OldImage(folder + stem + "0badf00d.tmp", kUser, kUserGroup, 0644);
    // The user's own name for another user's file is not the user's file either.
    const std::string link = folder + stem + "12345678.tmp";
    ASSERT_EQ(symlink(theirs.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), kUser, kUserGroup), 0);

    for (bool named : {false, true}) {
        const Result r = Save(folder + (named ? "named.png" : "unnamed.png"), named);
        EXPECT_EQ(r.rc, TAMIX_OK) << strerror(r.error);
    }
    EXPECT_EQ(ReadAll(theirs), "the old image");
    EXPECT_EQ(access(ours.c_str(), F_OK), -1) << "the user's own leftover stays";
    struct stat st;
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    ExpectNewImage(folder + "named.png");
    ExpectNewImage(folder + "unnamed.png");
}

}  // namespace
