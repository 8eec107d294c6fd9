// The preferences page against a settings file of the test's own: what it shows for what
// the file holds, what it writes back on hiding and at the end, and its log controls.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/CPPre.h"
#include "app/settings.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

namespace {

// The file's keys as plain text, read without the program's own profile code.
std::map<std::string, std::string> IniValues(const std::string& path)
{
    // Each line is split at its first '=', so a value may itself hold '=' ("logpath=/a=b" gives
    // "/a=b"); section headers and lines without '=' are skipped, and keys of every section share
    // one map, a later duplicate overwriting an earlier one.
    std::map<std::string, std::string> values;
    std::istringstream in(TempDir::Read(path));
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends would otherwise leave a '\r' at the end of every value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// What the page shows.
struct Shown {
    // Selection indices of the two choices; wxChoice gives -1 when nothing is selected.
    int after;
    int exists;
    bool recordLog;
    std::string folder;
    bool folderEnabled;
};

class PrefsPage : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings folder exists, as the program's start makes sure; the file need not.
        std::filesystem::create_directories(m_dir.Path() + "conf dir");
        m_settings = m_dir.File("conf dir/Settings.ini");
        // Points the program at this test's file before any page exists, so every read and write
        // of the page goes there.
        SetSettingsPath(m_settings);
        m_frame = new wxFrame(nullptr, wxID_ANY, "host");
    }

    void TearDown() override
    {
        // The scripts capture test locals by reference; clearing them keeps a later dialog or box
        // from calling into them.
        SetFileDialogScript({});
        SetMessageBoxScript({});
        // Tests that destroy the page themselves set m_page to null, so it is not destroyed twice.
        if (m_page)
            m_page->DestroyWindow();
        m_frame->Destroy();
        // Destroying a top-level wx window is deferred; pumping events lets it finish before the
        // next test.
        PumpEvents();
    }

    // The header makes every content line a key of the Settings section.
    void WriteFile(const std::string& content) { m_dir.Write("conf dir/Settings.ini", "[Settings]\n" + content); }

    CPPre* Create()
    {
        m_page = new CPPre();
        m_page->Create(m_frame);
        return m_page;
    }

    // A tab switch away from the page and back to it.
    void Hide() { m_page->ShowWindow(false); }
    void Show() { m_page->ShowWindow(true); }

    // Gives null when the window with that id is not a T; callers use the result without checking.
    template <class T> T* Item(int id) { return dynamic_cast<T*>(m_page->GetDlgItem(id)); }

    Shown State()
    {
        auto* edit = Item<wxTextCtrl>(IDC_PREF_LOG_FOLDER);
        // The browse button must follow the edit box, so folderEnabled stands for both controls.
        EXPECT_EQ(edit->IsEnabled(), Item<wxButton>(IDC_PREF_BROWSE_LOG)->IsEnabled());
        return Shown{Item<wxChoice>(IDC_PREF_AFTER)->GetSelection(), Item<wxChoice>(IDC_PREF_EXISTS)->GetSelection(),
                     Item<wxCheckBox>(IDC_PREF_RECORD_LOG)->GetValue(), edit->GetValue().utf8_string(),
                     edit->IsEnabled()};
    }

    // SetValue alone sends no event in wx, so the click is built by hand, with the new state in
    // SetInt, and sent through the box's own handlers as a user's click would be.
    void ClickRecordLog(bool ticked)
    {
        auto* check = Item<wxCheckBox>(IDC_PREF_RECORD_LOG);
        check->SetValue(ticked);
        wxCommandEvent click(wxEVT_CHECKBOX, IDC_PREF_RECORD_LOG);
        click.SetEventObject(check);
        click.SetInt(ticked ? 1 : 0);
        check->ProcessWindowEvent(click);
    }

    void ClickBrowse()
    {
        auto* button = Item<wxButton>(IDC_PREF_BROWSE_LOG);
        wxCommandEvent click(wxEVT_BUTTON, IDC_PREF_BROWSE_LOG);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    // Converted from UTF-8 so strings of several-byte characters reach the box as characters.
    void TypeFolder(const std::string& text) { Item<wxTextCtrl>(IDC_PREF_LOG_FOLDER)->SetValue(wxString::FromUTF8(text)); }

    // The settings folder with a trailing slash: what the page shows when no folder is stored or
    // the stored one is empty.
    std::string DefaultFolder() const { return m_dir.Path() + "conf dir/"; }

    TempDir m_dir;
    std::string m_settings;
    wxFrame* m_frame = nullptr;
    CPPre* m_page = nullptr;
};

struct LoadCase {
    const char* name;
    const char* file;   // nullptr: no settings file at all
    Shown shown;        // folder "*" stands for the default log folder
    std::map<std::string, std::string> saved;
};

TEST_F(PrefsPage, ShowsWhatTheFileHoldsAndWritesItBack)
{
    // For example "indices outside the lists": after=9 has no entry in its list, so the choice
    // shows -1 and -1 is written back; "log 2" shows ticked and is saved as 1.
    const LoadCase cases[] = {
        {"no file", nullptr, {0, 2, false, "*", false}, {{"after", "0"}, {"exists", "2"}, {"log", "0"}, {"logpath", "*"}}},
        {"every value in its list", "after=6\nexists=0\nlog=0\nlogpath=/var/log/q y#%\xC3\xBC\n",
         {6, 0, false, "/var/log/q y#%\xC3\xBC", false},
         {{"after", "6"}, {"exists", "0"}, {"log", "0"}, {"logpath", "/var/log/q y#%\xC3\xBC"}}},
        {"indices outside the lists", "after=9\nexists=-1\nlog=1\nlogpath=/logs\n", {-1, -1, true, "/logs", true},
         {{"after", "-1"}, {"exists", "-1"}, {"log", "1"}, {"logpath", "/logs"}}},
        {"logging on, empty folder", "log=1\nlogpath=\n", {0, 2, true, "*", true},
         {{"after", "0"}, {"exists", "2"}, {"log", "1"}, {"logpath", "*"}}},
        // Any value but 0 is on, for the box and its controls alike.
        {"log 2", "log=2\nlogpath=/logs\n", {0, 2, true, "/logs", true},
         {{"after", "0"}, {"exists", "2"}, {"log", "1"}, {"logpath", "/logs"}}},
        {"a log state outside 0..2", "after=3\nexists=1\nlog=7\n", {3, 1, true, "*", true},
         {{"after", "3"}, {"exists", "1"}, {"log", "1"}, {"logpath", "*"}}},
        {"a negative log state", "log=-1\n", {0, 2, true, "*", true},
         {{"after", "0"}, {"exists", "2"}, {"log", "1"}, {"logpath", "*"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own file, or from none; a missing file only makes remove fail.
        std::remove(m_settings.c_str());
        if (c.file)
            WriteFile(c.file);
        Create();
        std::string expectFolder = std::string(c.shown.folder) == "*" ? DefaultFolder() : c.shown.folder;
        // Loaded while the page is still hidden, as at the main window's start.
        Shown shown = State();
        EXPECT_EQ(shown.after, c.shown.after);
        EXPECT_EQ(shown.exists, c.shown.exists);
        EXPECT_EQ(shown.recordLog, c.shown.recordLog);
        EXPECT_EQ(shown.folder, expectFolder);
        EXPECT_EQ(shown.folderEnabled, c.shown.folderEnabled);

        // Hiding is what writes the settings, so a show and hide round trip yields what the page
        // saves.
        Show();
        Hide();
        auto values = IniValues(m_settings);
        for (const auto& [key, value] : c.saved)
            EXPECT_EQ(values[key], value == "*" ? DefaultFolder() : value) << key;
        // Reset so the next case, and TearDown, do not destroy this page again.
        m_page->DestroyWindow();
        m_page = nullptr;
    }
}

TEST_F(PrefsPage, EveryShowingLoadsTheFileAgain)
{
    Create();
    Show();
    // This first hiding writes the file; the new content below must replace it at the next
    // showing.
    Hide();
    WriteFile("after=5\nexists=1\nlog=1\nlogpath=/elsewhere\n");
    Show();
    Shown shown = State();
    EXPECT_EQ(shown.after, 5);
    EXPECT_EQ(shown.exists, 1);
    EXPECT_TRUE(shown.recordLog);
    EXPECT_EQ(shown.folder, "/elsewhere");
    EXPECT_TRUE(shown.folderEnabled);
}

TEST_F(PrefsPage, TheEndOfThePageSavesWhatItShows)
{
    Create();
    Show();
    Item<wxChoice>(IDC_PREF_AFTER)->SetSelection(6);
    Item<wxChoice>(IDC_PREF_EXISTS)->SetSelection(1);
    // The choices were changed without hiding, so only the page's end can have saved them.
    m_page->DestroyWindow();
    m_page = nullptr;
    auto values = IniValues(m_settings);
    EXPECT_EQ(values["after"], "6");
    EXPECT_EQ(values["exists"], "1");
}

TEST_F(PrefsPage, RecordLogEnablesTheFolderAndUntickingKeepsIt)
{
    Create();
    Show();
    ClickRecordLog(true);
    EXPECT_TRUE(State().folderEnabled);
    TypeFolder("/home/someone/logs");
    // Unticking disables the controls but keeps the typed folder, which is then saved with log=0.
    ClickRecordLog(false);
    Shown shown = State();
    EXPECT_FALSE(shown.folderEnabled);
    EXPECT_EQ(shown.folder, "/home/someone/logs");
    // Nothing reaches the file until the page is hidden.
    EXPECT_EQ(IniValues(m_settings).count("log"), 0u);
    Hide();
    auto values = IniValues(m_settings);
    EXPECT_EQ(values["log"], "0");
    EXPECT_EQ(values["logpath"], "/home/someone/logs");
}

TEST_F(PrefsPage, AnEmptiedFolderIsSavedEmptyAndShownAsTheDefaultAgain)
{
    WriteFile("log=1\nlogpath=/logs\n");
    Create();
    Show();
    TypeFolder("");
    Hide();
    // Saved as empty, and replaced by the default only when shown, as in the "logging on, empty
    // folder" case.
    EXPECT_EQ(IniValues(m_settings)["logpath"], "");
    Show();
    EXPECT_EQ(State().folder, DefaultFolder());
}

TEST_F(PrefsPage, BrowseShowsTheChosenFolderAsItComes)
{
    WriteFile("log=1\nlogpath=/before\n");
    Create();
    Show();
    std::vector<FileDialogCall> calls;
    FileDialogAnswer answer;
    SetFileDialogScript([&](const FileDialogCall& call) {
        calls.push_back(call);
        return answer;
    });

    // A default-constructed answer is taken as a cancel: the shown folder stays.
    ClickBrowse(); // cancelled
    EXPECT_EQ(State().folder, "/before");
    answer = FileDialogAnswer{true, {"/chosen/log folder"}};
    ClickBrowse();
    EXPECT_EQ(State().folder, "/chosen/log folder");
    // Checked before calls[0] is read.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, FileDialogKind::ChooseFolder);
    EXPECT_EQ(calls[0].title, "Select Log Folder");
    // The folder reaches the file with the next hiding, not before.
    EXPECT_EQ(IniValues(m_settings)["logpath"], "/before");
    Hide();
    EXPECT_EQ(IniValues(m_settings)["logpath"], "/chosen/log folder");
}

TEST_F(PrefsPage, AFolderNameTooLongForTheReadersIsRefusedNotCut)
{
    WriteFile("log=1\nlogpath=/before\n");
    Create();
    Show();
    // '/' plus 254 'a' is 255 bytes, the most the profile reader returns; tooLong is one byte
    // more.
    std::string longest = "/" + std::string(254, 'a');
    std::string tooLong = "/" + std::string(255, 'a');
    std::vector<std::string> boxes;
    SetMessageBoxScript([&](const MessageBoxCall& call) {
        boxes.push_back(call.text);
        // Every box is dismissed at once; boxes counts how many were shown.
        return IDOK;
    });
    FileDialogAnswer answer{true, {tooLong}};
    SetFileDialogScript([&](const FileDialogCall&) { return answer; });
    ClickBrowse();
    EXPECT_EQ(State().folder, "/before");
    // The too-long choice is refused with one message and leaves the shown folder as it was.
    EXPECT_EQ(boxes.size(), 1u);
    answer = FileDialogAnswer{true, {longest}};
    ClickBrowse();
    EXPECT_EQ(State().folder, longest);
    Hide();
    EXPECT_EQ(IniValues(m_settings)["logpath"], longest);

    // Typed text in characters of several bytes can pass the edit box's own limit.
    Show();
    // 200 characters of two bytes each: with the '/' 401 bytes, over the 255-byte limit.
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "\xC3\xBC";
    TypeFolder("/" + wide);
    Hide();
    // The typed folder is not saved, the stored one stays, and no further message box appears.
    EXPECT_EQ(IniValues(m_settings)["logpath"], longest);
    EXPECT_EQ(boxes.size(), 1u);
}

// A log folder whose name is not UTF-8, stored or chosen: shown readably, kept as bytes.
TEST_F(PrefsPage, ALogFolderInOtherBytesIsShownReadablyAndKeptAsItIs)
{
    // \xE9 alone is not UTF-8; the 'a' is its own escape so the hex escape does not take it in.
    WriteFile("log=1\nlogpath=/var/log/journ\xE9\x61ux/\n");
    Create();
    Show();
    // The invalid byte is shown as the UTF-8 replacement character, while the file keeps the raw
    // byte.
    EXPECT_EQ(State().folder, "/var/log/journ\xEF\xBF\xBD\x61ux/");
    Hide();
    EXPECT_EQ(IniValues(m_settings)["logpath"], "/var/log/journ\xE9\x61ux/");

    Show();
    // A chosen folder with the same byte is treated the same way: shown replaced, saved as given.
    SetFileDialogScript([](const FileDialogCall&) { return FileDialogAnswer{true, {"/srv/caf\xE9"}}; });
    ClickBrowse();
    EXPECT_EQ(State().folder, "/srv/caf\xEF\xBF\xBD");
    Hide();
    EXPECT_EQ(IniValues(m_settings)["logpath"], "/srv/caf\xE9");
}

} // namespace
