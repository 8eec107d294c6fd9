#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "batch/existing_policy.h"
#include "batch/types.h"
#include "platform/file_dialogs.h"
#include "support/fat_folder.h"
#include "support/temp_dir.h"
#include "tamix/tamix.h"

namespace fs = std::filesystem;

namespace {

// A folder holding doc0001.png, and a Save-As dialog answered by script.
class PolicyTest : public testing::Test {
protected:
    void SetUp() override
    {
        existing = tmp.Write("doc0001.png", "old");
        SetFileDialogScript([this](const FileDialogCall& call) {
            calls.push_back(call);
            FileDialogAnswer answer;
            answer.ok = !answerPath.empty();
            if (answer.ok)
                answer.paths.push_back(answerPath);
            return answer;
        });
    }
    void TearDown() override
    {
        SetFileDialogScript([](const FileDialogCall&) {
            ADD_FAILURE() << "file dialog outside a test";
            return FileDialogAnswer{};
        });
    }
    std::string Resolve(const std::string& name, int policy, FileRenamer renamer = MakeNumberedFileName,
                        int type = IMGTYPE_PNG)
    {
        std::string result = "not cleared";
        bool ok = ResolveOutputName(name, policy, type, nullptr, renamer, result);
        EXPECT_EQ(ok, !result.empty()) << "refusal gives an empty name, success a name";
        return result;
    }

    TempDir tmp;
    std::string existing;
    std::string answerPath;  // empty: the dialog is cancelled
    std::vector<FileDialogCall> calls;
};

TEST_F(PolicyTest, FreeNameIsKeptWhateverThePolicyAndNoDialogOpens)
{
    answerPath = tmp.Write("chosen.png", "");
    for (int policy : {int(EXISTS_ASK), int(EXISTS_OVERWRITE), int(EXISTS_NEWNAME), 5, -1}) {
        SCOPED_TRACE(policy);
        EXPECT_EQ(Resolve(tmp.File("new.png"), policy), tmp.File("new.png"));
        EXPECT_EQ(Resolve(tmp.File("missing/doc0001.png"), policy), tmp.File("missing/doc0001.png"));
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(PolicyTest, ExistingNameByPolicy)
{
    struct Case {
        int policy;
        FileRenamer renamer;
        const char* dialogAnswer;  // relative to tmp; "" cancels
        const char* expected;      // relative to tmp
        size_t dialogs;
    };
    const Case cases[] = {
        {EXISTS_NEWNAME, MakeNumberedFileName, "", "doc0001001.png", 0},
        {EXISTS_NEWNAME, MakeNewFileName, "", "doc0001(NEW001).png", 0},
        {5, MakeNumberedFileName, "", "doc0001001.png", 0},
        {-1, MakeNumberedFileName, "", "doc0001001.png", 0},
        {-1, MakeNewFileName, "", "doc0001(NEW001).png", 0},
        {EXISTS_OVERWRITE, MakeNumberedFileName, "", "doc0001.png", 0},
        {EXISTS_OVERWRITE, MakeNewFileName, "", "doc0001.png", 0},
        // Ask: OK takes the user's name as it is, even in another folder or with another
        // extension; Cancel acts as "Create new file".
        {EXISTS_ASK, MakeNumberedFileName, "other/else.tif", "other/else.tif", 1},
        {EXISTS_ASK, MakeNumberedFileName, "", "doc0001001.png", 1},
        {EXISTS_ASK, MakeNewFileName, "", "doc0001(NEW001).png", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + " answer " + c.dialogAnswer);
        calls.clear();
        answerPath = *c.dialogAnswer ? tmp.Write(c.dialogAnswer, "") : "";
        EXPECT_EQ(Resolve(existing, c.policy, c.renamer), tmp.File(c.expected));
        EXPECT_EQ(calls.size(), c.dialogs);
    }
}

TEST_F(PolicyTest, SaveAsDialogCarriesTitleAndTheFilterOfTheType)
{
    const std::pair<int, const char*> types[] = {
        {IMGTYPE_BMP, "BMP File(*.bmp)|*.bmp||"},   {IMGTYPE_EMF, "EMF File(*.emf)|*.emf||"},
        {IMGTYPE_WMF, "WMF File(*.wmf)|*.wmf||"},   {IMGTYPE_JPEG, "JPEG File(*.jpg)|*.jpg||"},
        {IMGTYPE_PNG, "PNG File(*.png)|*.png||"},   {IMGTYPE_GIF, "GIF File(*.gif)|*.gif||"},
        {IMGTYPE_TIFF, "TIFF File(*.tif)|*.tif||"}, {IMGTYPE_PCX, "PCX File(*.pcx)|*.pcx||"},
        {-1, ""},                                   {8, ""},
    };
    for (const auto& [type, filter] : types) {
        SCOPED_TRACE(type);
        calls.clear();
        Resolve(existing, EXISTS_ASK, MakeNumberedFileName, type);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, FileDialogKind::SaveAs);
        EXPECT_EQ(calls[0].title, "Quorvane");
        EXPECT_EQ(calls[0].filter, filter);
        EXPECT_STREQ(SaveAsFilter(type), filter);
    }
}

TEST_F(PolicyTest, NumberingTakesTheFirstFreeCounterWithoutUpperBound)
{
    tmp.Write("doc0001001.png", "");
    tmp.Write("doc0001(NEW001).png", "");
    EXPECT_EQ(Resolve(existing, EXISTS_NEWNAME), tmp.File("doc0001002.png"));
    EXPECT_EQ(Resolve(existing, EXISTS_NEWNAME, MakeNewFileName), tmp.File("doc0001(NEW002).png"));

    // A gap is filled: the first free counter wins, not the one after the highest.
    tmp.Write("doc0001003.png", "");
    EXPECT_EQ(Resolve(existing, EXISTS_NEWNAME), tmp.File("doc0001002.png"));

    for (int k = 2; k <= 999; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "doc0001%03d.png", k);
        tmp.Write(name, "");
    }
    EXPECT_EQ(Resolve(existing, EXISTS_NEWNAME), tmp.File("doc00011000.png"));
}

TEST_F(PolicyTest, RenamersNeverTestTheNameItself)
{
    std::string out;
    ASSERT_TRUE(MakeNumberedFileName(tmp.File("free.png"), out));
    EXPECT_EQ(out, tmp.File("free001.png"));
    ASSERT_TRUE(MakeNewFileName(tmp.File("noext"), out));
    EXPECT_EQ(out, tmp.File("noext(NEW001)"));
    ASSERT_TRUE(MakeNumberedFileName(tmp.File("a.b.c"), out));
    EXPECT_EQ(out, tmp.File("a.b001.c"));
}

TEST_F(PolicyTest, AnEntryCountsAsExistingEvenWhenItCannotBeRead)
{
    // A link to nowhere: writing under its name would create a file wherever it points.
    fs::create_symlink(tmp.File("nowhere/target.png"), tmp.File("dangling.png"));
    EXPECT_EQ(Resolve(tmp.File("dangling.png"), EXISTS_NEWNAME), tmp.File("dangling001.png"));
    fs::create_directory(tmp.File("folder.png"));
    EXPECT_EQ(Resolve(tmp.File("folder.png"), EXISTS_NEWNAME), tmp.File("folder001.png"));
}

TEST_F(PolicyTest, AFileWeMayNotReadIsNotFree)
{
    std::string locked = tmp.Write("locked.png", "precious");
    chmod(locked.c_str(), 0);
    chmod(tmp.Path().c_str(), 0755);
    // As an ordinary user (a child, when we are root), where the file really is unreadable.
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        if (FILE* f = std::fopen(locked.c_str(), "r")) {
            std::fclose(f);
            _exit(11);  // the premise failed
        }
        std::string result;
        bool ok = ResolveOutputName(locked, EXISTS_NEWNAME, IMGTYPE_PNG, nullptr, MakeNumberedFileName, result);
        _exit(ok && result == tmp.File("locked001.png") ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PolicyTest, NamesPastTheLimitAreRefusedNeverCut)
{
    auto nameOfLength = [&](size_t total, const std::string& ext) {
        return tmp.Path() + std::string(total - tmp.Path().size() - ext.size(), 'n') + ext;
    };
    // 255 fits; 256 is refused even when free.
    std::string fits = nameOfLength(MAX_NAME_LENGTH, ".png");
    EXPECT_EQ(Resolve(fits, EXISTS_NEWNAME), fits);
    EXPECT_EQ(Resolve(nameOfLength(MAX_NAME_LENGTH + 1, ".png"), EXISTS_OVERWRITE), "");

    // Existing: the numbered form adds three characters, the monitor's eight.
    std::string near = nameOfLength(MAX_NAME_LENGTH - 3, ".png");
    tmp.Write(fs::path(near).filename(), "");
    EXPECT_EQ(Resolve(near, EXISTS_NEWNAME).size(), MAX_NAME_LENGTH);
    EXPECT_EQ(Resolve(near, EXISTS_NEWNAME, MakeNewFileName), "");
    EXPECT_EQ(Resolve(near, EXISTS_OVERWRITE), near);

    std::string over = nameOfLength(MAX_NAME_LENGTH - 2, ".png");
    tmp.Write(fs::path(over).filename(), "");
    EXPECT_EQ(Resolve(over, EXISTS_NEWNAME), "");
    EXPECT_EQ(Resolve(over, 7), "");
    std::string out = "x";
    EXPECT_FALSE(MakeNumberedFileName(over, out));
    EXPECT_EQ(out, "");

    // The counter growing to four digits can push a name past the limit.
    std::string edge = nameOfLength(MAX_NAME_LENGTH - 3, ".p");
    tmp.Write(fs::path(edge).filename(), "");
    for (int k = 1; k <= 999; ++k) {
        char counter[8];
        std::snprintf(counter, sizeof counter, "%03d", k);
        std::string numbered = edge.substr(0, edge.size() - 2) + counter + ".p";
        tmp.Write(fs::path(numbered).filename(), "");
    }
    EXPECT_EQ(Resolve(edge, EXISTS_NEWNAME), "");

    // A name picked in the dialog is refused too, not cut.
    answerPath = tmp.Write(fs::path(nameOfLength(MAX_NAME_LENGTH + 1, ".tif")).filename(), "");
    EXPECT_EQ(Resolve(existing, EXISTS_ASK), "");
    answerPath = tmp.Write(fs::path(nameOfLength(MAX_NAME_LENGTH, ".tif")).filename(), "");
    EXPECT_EQ(Resolve(existing, EXISTS_ASK), answerPath);
}

// What the commit may replace: only the file the policy chose to replace, never an image
// of the run itself.
TEST_F(PolicyTest, OnlyTheFilePolicyChoseMayBeReplacedAndNeverOneOfTheRun)
{
    struct Case {
        int policy;
        bool ownImage;            // doc0001.png was written by this run
        const char* dialogAnswer; // relative to tmp; "" cancels
        const char* expected;     // relative to tmp
        bool replace;
        const char* numberedAfter;
    };
    const Case cases[] = {
        {EXISTS_OVERWRITE, false, "", "doc0001.png", true, "doc0001.png"},
        {EXISTS_OVERWRITE, true, "", "doc0001001.png", false, "doc0001.png"},
        {EXISTS_NEWNAME, false, "", "doc0001001.png", false, "doc0001.png"},
        {EXISTS_NEWNAME, true, "", "doc0001001.png", false, "doc0001.png"},
        {EXISTS_ASK, false, "other.png", "other.png", true, "other.png"},
        {EXISTS_ASK, false, "", "doc0001001.png", false, "doc0001.png"},
        // The user picked the run's own image and confirmed: that very file is written.
        {EXISTS_ASK, true, "doc0001.png", "doc0001.png", true, "doc0001.png"},
    };
    tmp.Write("other.png", "other");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + (c.ownImage ? " own" : "") + " " + c.dialogAnswer);
        answerPath = *c.dialogAnswer ? tmp.File(c.dialogAnswer) : std::string();
        RunOutputs written;
        if (c.ownImage)
            written.Add(existing);
        OutputChoice choice;
        ASSERT_TRUE(ResolveOutputName(existing, c.policy, IMGTYPE_PNG, nullptr, MakeNumberedFileName, &written,
                                      choice));
        EXPECT_EQ(choice.name, tmp.File(c.expected));
        EXPECT_EQ(choice.replace, c.replace);
        EXPECT_EQ(choice.numberedAfter, tmp.File(c.numberedAfter));
        // Only the run's own image under "Overwrite" is kept against the policy's word.
        EXPECT_EQ(choice.keptName, c.policy == EXISTS_OVERWRITE && c.ownImage ? existing : std::string());
    }
    // A free name replaces nothing, whatever the policy.
    OutputChoice choice;
    ASSERT_TRUE(ResolveOutputName(tmp.File("new.png"), EXISTS_OVERWRITE, IMGTYPE_PNG, nullptr, MakeNumberedFileName,
                                  nullptr, choice));
    EXPECT_FALSE(choice.replace);
}

TEST_F(PolicyTest, RunOutputsKnowTheFileNotTheName)
{
    RunOutputs written;
    written.Add(existing);
    EXPECT_TRUE(written.Holds(existing));
    // Replaced by another file under the same name: not the run's any more.
    std::string other = tmp.Write("other.png", "new");
    fs::rename(other, existing);
    EXPECT_FALSE(written.Holds(existing));
    written.Add(tmp.File("missing.png"));
    EXPECT_FALSE(written.Holds(tmp.File("missing.png")));
    written.Add(existing);
    written.Clear();
    EXPECT_FALSE(written.Holds(existing));
}

// On a FAT folder through FUSE every case of a name opens one file, under numbers of its
// own: each of them is known as the run's image; a copy of it under a name of its own, a
// file of the same size, and a file that took the name afterwards are not.
TEST(RunOutputsOnFat, KnowAnImageByEveryCaseOfItsNameAndNothingElse)
{
    TempDir dir;
    FatFolder fat(dir, "fat");
    REQUIRE_FAT_FOLDER(fat);
    std::string image = dir.Write("fat/DOC.png", "the image's bytes");
    std::string copy = dir.Write("fat/copy.png", "the image's bytes");
    std::string twin = dir.Write("fat/twin.png", "the twin's bytes!");
    RunOutputs written;
    written.Add(image);
    struct stat upper {}, lower {};
    ASSERT_EQ(stat(image.c_str(), &upper), 0);
    ASSERT_EQ(stat((fat.Path() + "doc.png").c_str(), &lower), 0);
    EXPECT_NE(upper.st_ino, lower.st_ino) << "numbers of names, not of files: nothing to tell here";
    for (const char* name : {"DOC.png", "doc.png", "Doc.PNG", "dOc.pNg"})
        EXPECT_TRUE(written.Holds(fat.Path() + name)) << name;
    EXPECT_FALSE(written.Holds(copy));
    EXPECT_FALSE(written.Holds(twin));
    EXPECT_FALSE(written.Holds(fat.Path() + "Twin.png"));
    EXPECT_FALSE(written.Holds(fat.Path() + "missing.png"));
    // Another file renamed over it, under another case: not the run's any more.
    std::string other = dir.Write("fat/other.png", "another image");
    fs::rename(other, fat.Path() + "doc.png");
    for (const char* name : {"DOC.png", "doc.png"})
        EXPECT_FALSE(written.Holds(fat.Path() + name)) << name;
}

// A name taken between the choice and the commit moves on to the next free name; the save
// is told to replace only on its first try, as the policy chose.
TEST_F(PolicyTest, ANameTakenBeforeTheCommitMovesOnToTheNextFreeName)
{
    struct Case {
        const char* chosen;
        bool replace;
        int takenTimes; // how often the save finds its name taken
        const char* expected;
        int result;
    } const cases[] = {
        {"new.png", false, 0, "new.png", TAMIX_OK},
        {"new.png", false, 1, "new001.png", TAMIX_OK},
        {"new.png", false, 3, "new003.png", TAMIX_OK},
        {"doc0001.png", true, 0, "doc0001.png", TAMIX_OK},
        {"new.png", false, 1000, "", TAMIX_E_EXISTS}, // bounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " taken " + std::to_string(c.takenTimes));
        OutputChoice choice{tmp.File(c.chosen), c.replace, tmp.File(c.chosen)};
        std::vector<std::string> hooked;
        SetBeforeOutputCommitHook([&](const std::string& name) { hooked.push_back(name); });
        int saves = 0;
        int rc = SaveUnderChoice(choice, MakeNumberedFileName, [&](const OutputChoice& attempt) {
            EXPECT_EQ(attempt.replace, c.replace && saves == 0);
            if (saves++ < c.takenTimes) {
                tmp.Write(fs::path(attempt.name).filename().string(), "taken");
                return TAMIX_E_EXISTS;
            }
            tmp.Write(fs::path(attempt.name).filename().string(), "written");
            return TAMIX_OK;
        });
        SetBeforeOutputCommitHook(nullptr);
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(static_cast<int>(hooked.size()), saves);
        if (rc == TAMIX_OK) {
            EXPECT_EQ(choice.name, tmp.File(c.expected));
            EXPECT_EQ(TempDir::Read(choice.name), "written");
        }
        for (const auto& e : fs::directory_iterator(tmp.Path()))
            if (e.path().filename().string().rfind("new", 0) == 0)
                fs::remove(e.path());
    }
}

TEST(ToolkitWildcard, OffersEachPatternInEveryLetterCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"TIFF File(*.tif)|*.tif||", "TIFF File(*.tif)|*.tif;*.Tif;*.tIf;*.TIf;*.tiF;*.TiF;*.tIF;*.TIF"},
        {"", ""},
        {"PostScript (*.ps)|*.ps|Encapsulated PostScript (*.eps)|*.eps|All Files (*.*)|*.*||",
         "PostScript (*.ps)|*.ps;*.Ps;*.pS;*.PS|Encapsulated PostScript (*.eps)|*.eps;*.Eps;*.ePs;*.EPs;*.epS;*.EpS;*.ePS;*.EPS|All Files (*.*)|*.*"},
        {"Mixed|*.Ps;*.x1||", "Mixed|*.Ps;*.ps;*.pS;*.PS;*.x1;*.X1"},
        {"Long|*.abcdef||", "Long|*.abcdef;*.ABCDEF"},
    };
    for (const auto& [filter, wildcard] : cases)
        EXPECT_EQ(ToolkitWildcard(filter), wildcard) << filter;
}

} // namespace
