// The batch page's file list: which files AddFile takes, the Add dialog, dropped files,
// Add Folder with and without sub-folders, and the rows kept in step with the records.
#include "batch_page_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>

#include "batch/CDirdlg.h"
#include "controls/CProgressList.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"

namespace fs = std::filesystem;

namespace {

using V = CVostrel;

// Helpers read rows and records side by side, drop files on the page and script the folder picker
// to answer as a person would.
class BatchList : public BatchPageTest {
protected:
    // The file-dialog and folder-picker scripts are reset so they cannot outlive the case.
    void TearDown() override
    {
        SetFileDialogScript({});
        CDirdlg::SetModalScript({});
        BatchPageTest::TearDown();
    }

    CProgressList& List() const { return *page->m_listFiles; }
    // Returns the column 0 path of each row. Rows() == Records() is the check that rows and
    // records are in step.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < List().GetItemCount(); ++i)
            rows.push_back(List().GetItemText(i, 0).utf8_string());
        return rows;
    }
    std::vector<std::string> Records() const
    {
        std::vector<std::string> paths;
        for (const PSFILEINFO& info : page->m_vecFiles)
            paths.push_back(info.szPath);
        return paths;
    }
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (int i = 0; i < List().GetItemCount(); ++i)
            if (List().GetItemState(i, LVIS_SELECTED))
                rows.push_back(i);
        return rows;
    }
    std::string Header() const { return List().GetColumnText(0).utf8_string(); }
    bool Enabled(int id) const { return Item(id)->IsEnabled(); }
    // Remove, Up, Down and Convert as a string of 0/1.
    std::string ListButtons() const
    {
        std::string s;
        for (int id : {V::IDC_BTN_REMOVE, V::IDC_BTN_UP, V::IDC_BTN_DOWN, V::IDC_BTN_CONVERT})
            s += Enabled(id) ? '1' : '0';
        return s;
    }
    std::string Source(const std::string& name, std::size_t bytes = 10)
    {
        // Writes `bytes` copies of 'x' under src/ and returns the full path.
        return dir.Write("src/" + name, std::string(bytes, 'x'));
    }
    // A full path of exactly `length` characters in the test folder, ending in ext.
    std::string PathOfLength(std::size_t length, const std::string& ext)
    {
        std::string folder = dir.Path() + "long/";
        // The name fills whatever is left after the folder and extension. For example, a
        // 40-character folder with ".ps" at length 255 gives 212 'n' characters. length must
        // exceed folder.size() + ext.size().
        std::string name(length - folder.size() - ext.size(), 'n');
        return folder + name + ext;
    }
    void Drop(const std::vector<std::string>& names)
    {
        // The event owns the array of names and deletes it.
        auto* files = new wxString[names.size()];
        for (std::size_t i = 0; i < names.size(); ++i)
            files[i] = wxString::FromUTF8(names[i]);
        wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(names.size()), files);
        drop.SetEventObject(page);
        // The event goes through the page's handler, the way a drop from the platform arrives.
        page->GetEventHandler()->ProcessEvent(drop);
    }
    // The folder picker answers OK with this folder and box, as a person would.
    void PickFolder(const std::string& folder, bool subfolders)
    {
        // The lambda captures by value so the folder text is still alive when the picker runs.
        CDirdlg::SetModalScript([=](CDirdlg& dlg) {
            dlg.IncludeSubfolderBox()->SetValue(subfolders);
            dlg.SelectFolder(folder);
            return IDOK;
        });
    }
};

TEST_F(BatchList, AddFileTakesReadablePostScriptAndEpsFilesOnly)
{
    Open();
    std::string fifo = dir.Path() + "src/pipe.ps";
    fs::create_directories(dir.Path() + "src/folder.ps");
    // The FIFO is named .ps, so only its file type can get it refused.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string target = Source("target.txt");
    fs::create_symlink(Source("real.ps"), dir.Path() + "src/link.ps");
    fs::create_symlink(dir.Path() + "src/missing.ps", dir.Path() + "src/dangling.ps");
    // These two paths are exactly 255 and 256 characters long: the first is accepted, the second
    // refused.
    std::string longest = PathOfLength(255, ".ps");
    std::string tooLong = PathOfLength(256, ".ps");
    // Write takes a path relative to the temporary folder, hence the substr.
    dir.Write(longest.substr(dir.Path().size()), "x");
    dir.Write(tooLong.substr(dir.Path().size()), "x");

    // Extensions are matched without regard to case, and only .ps and .eps are taken. A link to a
    // regular file counts as that file.
    struct Case { std::string path; bool taken; } cases[] = {
        {Source("lower.ps"), true},
        {Source("UPPER.PS"), true},
        {Source("Mixed.Eps"), true},
        {dir.Path() + "src/link.ps", true},   // a link to a regular file
        {longest, true},
        {Source("two.ps2"), false},
        {Source("enc.epsf"), false},
        {Source("noextension"), false},
        {Source("a.ps.txt"), false},
        {target, false},
        {dir.Path() + "src/folder.ps", false},
        {fifo, false},                        // refused without waiting for a writer
        {dir.Path() + "src/dangling.ps", false},
        {dir.Path() + "src/missing.ps", false},
        {tooLong, false},
    };
    for (const auto& c : cases) {
        int before = List().GetItemCount();
        page->AddFile(c.path.c_str());
        ASSERT_EQ(List().GetItemCount(), before + (c.taken ? 1 : 0)) << c.path;
        if (!c.taken)
            continue;
        EXPECT_EQ(Rows().back(), c.path);
        // A 10-byte file shows as "1 KB".
        EXPECT_EQ(List().GetItemText(before, 1), "1 KB");
        EXPECT_EQ(List().GetItemText(before, 2), "-");
        EXPECT_EQ(SelectedRows(), std::vector<int>{before}) << "only the new row is selected";
        const PSFILEINFO& info = page->m_vecFiles.back();
        EXPECT_EQ(std::string(info.szSize), "1 KB");
        EXPECT_EQ(info.bProcessed, 0);
    }
    // A null path adds no row.
    page->AddFile(nullptr);
    EXPECT_EQ(Rows(), Records());
    // The taken cases are lower, UPPER, Mixed, the link and the 255-character path.
    EXPECT_EQ(Rows().size(), 5u);
}

TEST_F(BatchList, TheSizeTextAndTheAbsolutePathOfARecord)
{
    Open();
    std::string big = Source("big.ps", 2560);
    page->AddFile(big.c_str());
    // 2560 bytes is 2.5 KB and shows as "3 KB", and 10 bytes shows as "1 KB", so the text rounds
    // up.
    EXPECT_EQ(List().GetItemText(0, 1), "3 KB");

    // A name relative to the current folder is kept as the file it named.
    std::string cwd = fs::current_path().string();
    // The working folder is changed so that "big.ps" is a relative name. It is restored before the
    // checks.
    fs::current_path(dir.Path() + "src");
    page->AddFile("big.ps");
    page->AddFile(big.c_str()); // already listed: listed again
    fs::current_path(cwd);
    EXPECT_EQ(Rows(), (std::vector<std::string>{big, big, big}));
    // No FinishAdd-style step ran here, so the header still reads 0.
    EXPECT_EQ(Header(), "PS Files (0)") << "AddFile alone leaves the header to the add's end";
}

TEST_F(BatchList, TheAddDialogAddsWhatItReturnsAndRemembersTheFolder)
{
    Open();
    // The .txt file is returned by the dialog but not taken.
    std::string a = Source("a.ps"), txt = Source("notes.txt"), other = dir.Write("other/c.EPS", "x");
    std::vector<FileDialogCall> calls;
    std::vector<bool> enabledDuringAdd;
    SetFileDialogScript([&](const FileDialogCall& call) {
        calls.push_back(call);
        // Runs while the names are being added: the page is disabled, the loop dispatches.
        wxTheApp->CallAfter([&] { enabledDuringAdd.push_back(page->IsEnabled()); });
        return FileDialogAnswer{true, {a, other, txt}};
    });
    page->OnBnClickedAdd();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, FileDialogKind::OpenFiles);
    EXPECT_EQ(calls[0].title, "Quorvane");
    EXPECT_EQ(calls[0].filter,
              "PostScript (*.ps)|*.ps|Encapsulated PostScript (*.eps)|*.eps|All Files (*.*)|*.*||");
    EXPECT_EQ(calls[0].initialDir, home) << "no \"OpenFile\" yet: the home folder";
    EXPECT_EQ(enabledDuringAdd, std::vector<bool>{false});
    EXPECT_TRUE(page->IsEnabled());
    EXPECT_EQ(Rows(), (std::vector<std::string>{a, other}));
    EXPECT_EQ(Rows(), Records());
    EXPECT_EQ(Header(), "PS Files (2)");
    EXPECT_EQ(ListButtons(), "1111");
    // The folder of the last name returned, taken or not.
    EXPECT_EQ(Stored("OpenFile"), dir.Path() + "src/");

    // The same three names are returned again, so a and other are listed twice and the header
    // reaches 4.
    page->OnBnClickedAdd();
    EXPECT_EQ(calls.back().initialDir, dir.Path() + "src/");
    EXPECT_EQ(Header(), "PS Files (4)");
}

TEST_F(BatchList, CancellingTheAddDialogOnlyRunsTheTail)
{
    Open();
    SetFileDialogScript([](const FileDialogCall&) { return FileDialogAnswer{}; });
    List().SetColumnText(0, "stale");
    // Even after a cancel, the header and buttons are set from the list, and no folder is stored.
    page->OnBnClickedAdd();
    EXPECT_EQ(Header(), "PS Files (0)");
    EXPECT_EQ(ListButtons(), "0000");
    EXPECT_EQ(Stored("OpenFile"), "<missing>");

    page->AddFile(Source("one.ps").c_str());
    // With one row already listed, a cancelled add still enables the list buttons.
    page->OnBnClickedAdd();
    EXPECT_EQ(Header(), "PS Files (1)");
    EXPECT_EQ(ListButtons(), "1111");
}

TEST_F(BatchList, ARememberedFolderMustStayOneWholeLine)
{
    Open();
    // The folder name contains a newline.
    std::string lined = dir.Write("two\nlines/x.ps", "x");
    SetFileDialogScript([&](const FileDialogCall&) { return FileDialogAnswer{true, {lined}}; });
    Store("OpenFile", dir.Path());
    // The file is listed, but the stored folder stays what it was, and the ini file never receives
    // the "lines" part.
    page->OnBnClickedAdd();
    EXPECT_EQ(Rows(), std::vector<std::string>{lined});
    EXPECT_EQ(Stored("OpenFile"), dir.Path());
    EXPECT_EQ(TempDir::Read(ini).find("lines"), std::string::npos);
}

TEST_F(BatchList, DroppedFilesAreAddedButNotFoldersOrMissingOnes)
{
    Open();
    std::string a = Source("a.ps"), b = Source("b.eps");
    fs::create_directories(dir.Path() + "src/sub.ps");
    Source("sub.ps/inner.ps");
    // The folder, the missing file and the .txt file are skipped, while a and b are added in drop
    // order.
    Drop({a, dir.Path() + "src/sub.ps", dir.Path() + "src/gone.ps", Source("c.txt"), b});
    EXPECT_EQ(Rows(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(Rows(), Records());
    EXPECT_EQ(Header(), "PS Files (2)");
    EXPECT_EQ(ListButtons(), "1111");
    EXPECT_TRUE(page->IsEnabled());

    // During a run a drop does nothing at all.
    page->m_bConverting = 1;
    // The "kept" marker shows that no part of the drop handling ran.
    List().SetColumnText(0, "kept");
    Drop({a});
    page->m_bConverting = 0;
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Header(), "kept");
}

// A tree with hidden files and folders, "_converted" and "_failed", a link back up and a
// link to a folder elsewhere, which a scan must not follow.
class BatchFolder : public BatchList {
protected:
    // The tree holds hidden files and folders, _converted and _failed folders, and skip.txt.
    // s1/loop links back to the root, and linked points to elsewhere/x.ps, which must never be
    // listed.
    void SetUp() override
    {
        BatchList::SetUp();
        root = dir.Path() + "tree";
        for (const char* f : {"a.ps", "b.EPS", ".hidden.ps", "skip.txt", "s1/c.ps", "s1/_converted/d.ps",
                              "s1/_converted/deeper/e.eps", ".hid/f.ps", "_failed/g.ps", "s2/h.ps"})
            dir.Write("tree/" + std::string(f), "%!PS\n");
        dir.Write("elsewhere/x.ps", "%!PS\n");
        fs::create_directory_symlink(root, root + "/s1/loop");
        fs::create_directory_symlink(dir.Path() + "elsewhere", root + "/linked");
    }

    std::set<std::string> Under(std::initializer_list<const char*> names) const
    {
        std::set<std::string> paths;
        for (const char* n : names)
            paths.insert(root + "/" + n);
        return paths;
    }

    std::string root;
};

TEST_F(BatchFolder, WithoutSubfoldersOnlyTheFoldersOwnFiles)
{
    Open();
    PickFolder(root, false);
    page->OnBnClickedAddFolder();
    std::vector<std::string> rows = Rows();
    // Hidden files count, but skip.txt and everything below the root are left out.
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), Under({"a.ps", "b.EPS", ".hidden.ps"}));
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(Rows(), Records());
    EXPECT_EQ(Header(), "PS Files (3)");
    EXPECT_EQ(Stored("subdir"), "0");
    EXPECT_TRUE(page->IsEnabled());
}

TEST_F(BatchFolder, WithSubfoldersDepthFirstOwnFilesFirstAndEveryFolderOnce)
{
    Open();
    // The trailing slash on the root must give the same paths as a root without one.
    PickFolder(root + "/", true);
    page->OnBnClickedAddFolder();
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(std::set<std::string>(rows.begin(), rows.end()),
              Under({"a.ps", "b.EPS", ".hidden.ps", "s1/c.ps", "s1/_converted/d.ps", "s1/_converted/deeper/e.eps",
                     ".hid/f.ps", "_failed/g.ps", "s2/h.ps"}));
    EXPECT_EQ(rows.size(), 9u) << "the link loop adds nothing twice";
    EXPECT_EQ(Rows(), Records());
    EXPECT_EQ(Header(), "PS Files (9)");

    // Pre-order: a folder's own files come before anything below it, and the files of
    // each folder's tree stand together.
    auto position = [&](const std::string& rel) {
        // Returns the row index of a path under root, or rows.size() if the path is missing.
        return std::find(rows.begin(), rows.end(), root + "/" + rel) - rows.begin();
    };
    for (const char* own : {"a.ps", "b.EPS", ".hidden.ps"})
        EXPECT_LT(position(own), 3) << own;
    EXPECT_LT(position("s1/c.ps"), position("s1/_converted/d.ps"));
    EXPECT_LT(position("s1/_converted/d.ps"), position("s1/_converted/deeper/e.eps"));
    std::vector<long> s1 = {position("s1/c.ps"), position("s1/_converted/d.ps"),
                            position("s1/_converted/deeper/e.eps")};
    // The three files under s1 lie on consecutive rows: the largest index minus the smallest is 2.
    EXPECT_EQ(*std::max_element(s1.begin(), s1.end()) - *std::min_element(s1.begin(), s1.end()), 2);
}

TEST_F(BatchFolder, CancelOrNoFolderAddsNothing)
{
    Open();
    page->AddFile((root + "/a.ps").c_str());
    CDirdlg::SetModalScript([](CDirdlg& dlg) {
        dlg.IncludeSubfolderBox()->SetValue(true);
        dlg.SelectFolder("/");
        return IDCANCEL;
    });
    page->OnBnClickedAddFolder();
    EXPECT_EQ(Rows().size(), 1u);
    // A cancelled picker stores no subfolder choice.
    EXPECT_EQ(Stored("subdir"), "<missing>");
    EXPECT_EQ(Header(), "PS Files (1)");

    // Picking an empty folder with OK adds nothing, yet stores openDir as "" and subdir as "1".
    PickFolder("", true);
    page->OnBnClickedAddFolder();
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Stored("openDir"), "");
    EXPECT_EQ(Stored("subdir"), "1");
}

TEST_F(BatchFolder, NamesPastTheRecordsAreSkippedNeverCut)
{
    Open();
    // Two folders whose files end exactly at 255 and at 256 characters.
    std::string fits = root + "/deep/", over = root + "/deeper/";
    // Each folder is grown ten characters at a time until it reaches at least 200 characters.
    for (std::string* folder : {&fits, &over})
        while (folder->size() < 200)
            *folder += "dddddddddd/";
    // fits.size() + (255 - fits.size() - 3) + 3 comes to exactly 255. The refused path comes to
    // 256 the same way.
    std::string accepted = fits + std::string(255 - fits.size() - 3, 'k') + ".ps";
    std::string refused = over + std::string(256 - over.size() - 3, 'r') + ".ps";
    dir.Write(accepted.substr(dir.Path().size()), "%!PS\n");
    dir.Write(refused.substr(dir.Path().size()), "%!PS\n");
    ASSERT_EQ(accepted.size(), 255u);
    ASSERT_EQ(refused.size(), 256u);

    char folder[NAME_BUFFER] = {};
    std::snprintf(folder, sizeof folder, "%s", root.c_str());
    page->AddFolderFilesRecursive(folder);
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), accepted), 1);
    // The nine files of the tree plus the accepted one make 10 rows, and the refused path is
    // skipped rather than shortened.
    EXPECT_EQ(rows.size(), 10u);
    for (const auto& r : rows)
        EXPECT_LE(r.size(), 255u);

    // A folder text that fills its buffer cannot take the separator: nothing is listed.
    std::string full(255, 'f');
    full[0] = '/';
    std::snprintf(folder, sizeof folder, "%s", full.c_str());
    page->AddFolderFiles(folder);
    EXPECT_EQ(std::string(folder), full);
    EXPECT_EQ(Rows().size(), 10u);
}

} // namespace
