// The monitor page as a frame: what it loads on its first showing, what it saves and in
// which order, the autostart switch, the interval switch, the folder buttons and the
// image-type list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/main_window_link.h"
#include "app/settings.h"
#include "monitor/CDirectory.h"
#include "platform/autostart.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/shell_open.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder holding the Settings.ini the page reads and writes, plus
// hooks that record shell opens, busy notices and close requests instead of acting on the desktop.
class MonitorPage : public testing::Test {
protected:
    // The settings path and XDG_CONFIG_HOME are pointed into the test's folder before any page
    // exists, so loading, saving and autostart entries never reach the user's own files.
    void SetUp() override
    {
        SetSettingsPath(ini);
        // An unset variable is kept as the empty string, and TearDown restores an empty value as
        // unset.
        oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
        // Returning true reports every open as done, so a test can count the URIs without anything
        // being launched.
        SetShellOpener([this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        });
        // The page reaches the main window only through this link: busy notices are collected and
        // close requests counted.
        MainWindowLink link;
        link.onBusy = [this](int busy) { busyNotices.push_back(busy); };
        link.onClose = [this] { ++closeRequests; };
        SetMainWindowLink(link);
        frame = new wxFrame(nullptr, wxID_ANY, "host");
    }

    // The page goes before its parent frame, and the pump lets the pending destruction finish
    // before the hooks are reset to their defaults for the next test.
    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        frame->Destroy();
        PumpEvents();
        SetShellOpener({});
        SetFileDialogScript({});
        SetMainWindowLink({});
        if (oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }

    // The page loads its keys on its first showing, not on Create, so every test that needs loaded
    // controls goes through here; the pump lets queued events run before anything is checked.
    void Show()
    {
        page = new CDirectory();
        ASSERT_TRUE(page->Create(frame));
        page->ShowWindow(true);
        PumpEvents();
    }

    // The casts are unchecked: each helper must only be given the id of a control of that kind.
    wxTextCtrl* Edit(int id) { return static_cast<wxTextCtrl*>(page->GetDlgItem(id)); }
    wxCheckBox* Check(int id) { return static_cast<wxCheckBox*>(page->GetDlgItem(id)); }
    wxChoice* Combo() { return static_cast<wxChoice*>(page->GetDlgItem(CDirectory::IDC_COMBO_TYPE)); }
    // SetValue alone sends no event, so the handler is reached by building the checkbox event with
    // the new state in its int and processing it on the box itself.
    void Click(int id, bool value)
    {
        Check(id)->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(Check(id));
        event.SetInt(value);
        Check(id)->ProcessWindowEvent(event);
    }
    // The button event goes straight to the control, so no real click or visible window is needed.
    void Button(int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        page->GetDlgItem(id)->ProcessWindowEvent(event);
    }

    TempDir dir;
    std::string ini = dir.File("Settings.ini");
    std::string oldConfig;
    wxFrame* frame = nullptr;
    CDirectory* page = nullptr;
    std::vector<std::string> opened;
    std::vector<int> busyNotices;
    int closeRequests = 0;
};

// The six boxes a first showing without settings leaves unticked.
const int kChecks[] = {CDirectory::IDC_CHECK_SUBDIR, CDirectory::IDC_CHECK_DELETE, CDirectory::IDC_CHECK_AUTORUN,
                       CDirectory::IDC_CHECK_WINSTART, CDirectory::IDC_CHECK_INTERVAL, CDirectory::IDC_CHECK_KEEPSUB};

TEST_F(MonitorPage, FirstShowingWithoutSettingsAndTheSaveThatFollows)
{
    Show();
    // The page asks the main window to close only when the companion library is missing.
    EXPECT_EQ(closeRequests, 0); // the companion library is there
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_INPUT)->GetValue(), "");
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_OUTPUT)->GetValue(), "");
    // With no settings the interval defaults to 5 seconds, with its edit disabled since the
    // interval box is unticked.
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_SECONDS)->GetValue(), "5");
    EXPECT_FALSE(Edit(CDirectory::IDC_EDIT_SECONDS)->IsEnabled());
    for (int id : kChecks)
        EXPECT_FALSE(Check(id)->GetValue()) << id;
    EXPECT_EQ(Combo()->GetSelection(), IMGTYPE_TIFF);
    EXPECT_EQ(page->GetDlgItem(CDirectory::IDC_STATIC_STATUS)->GetLabel(), "");
    EXPECT_FALSE(fs::exists(ini)); // a showing writes nothing
    EXPECT_TRUE(busyNotices.empty());

    // Hiding a loaded page is what saves it.
    page->ShowWindow(false);
    // Every key in the order the page writes them: a fresh file keeps that order.
    EXPECT_EQ(TempDir::Read(ini), "[Settings]\r\ninput=\r\ndoutput=\r\nkeepsub=0\r\nsubdir=0\r\ndel_success=0\r\n"
                                  "autorun=0\r\nwinstart=0\r\nrunsec=0\r\nsecond=5\r\ntype=6\r\n");
}

TEST_F(MonitorPage, StoredValuesAsLoadedAndAnUnknownTypeSavedAsNoSelection)
{
    // Both folders inside the test's own folder: loading makes their levels.
    std::string missing = dir.File("made/by/loading/");
    std::string missingOutput = dir.File("output/made/too/");
    // Keys are written before the page exists; xdpi and scolor have no control on the page but
    // still reach m_opts.
    for (auto [key, value] : {std::pair{"second", "1234"}, {"type", "9"}, {"runsec", "1"}, {"subdir", "1"},
                              {"keepsub", "1"}, {"input", missing.c_str()}, {"doutput", missingOutput.c_str()},
                              {"scolor", "256 Grayscale (8bits)"}, {"xdpi", "1000"}})
        WritePrivateProfileStringA("Settings", key, value, ini.c_str());
    Show();
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_SECONDS)->GetValue(), "1234"); // the typing limit does not cut it
    EXPECT_TRUE(Edit(CDirectory::IDC_EDIT_SECONDS)->IsEnabled());
    // A stored type of 9 matches no list entry, so nothing is selected while m_opts keeps the 9;
    // the save writes the selection, -1.
    EXPECT_EQ(Combo()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(page->m_opts.nType, 9); // converted with as stored
    EXPECT_EQ(page->m_opts.nXDpi, 1000);
    EXPECT_STREQ(page->m_opts.szColorName, "256 Grayscale (8bits)");
    EXPECT_EQ(page->m_opts.bCustomSize, 0);
    EXPECT_TRUE(Check(CDirectory::IDC_CHECK_SUBDIR)->GetValue());
    EXPECT_TRUE(Check(CDirectory::IDC_CHECK_KEEPSUB)->GetValue());
    EXPECT_TRUE(fs::is_directory(missing)); // the input folder's levels are made on loading
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_INPUT)->GetValue(), missing);
    EXPECT_TRUE(fs::is_directory(missingOutput));

    page->ShowWindow(false);
    EXPECT_EQ(ReadSetting(keys::type), -1);
    EXPECT_EQ(ReadSetting(keys::second), "1234");
}

// After the first hiding the file is changed: type and log are reread on the next showing, but
// subdir keeps the page's own value because its own keys load only once.
TEST_F(MonitorPage, LaterShowingsRereadTheBatchSettingsButNotTheirOwnKeys)
{
    Show();
    page->ShowWindow(false);
    WritePrivateProfileStringA("Settings", "type", "4", ini.c_str());
    WritePrivateProfileStringA("Settings", "log", "1", ini.c_str());
    WritePrivateProfileStringA("Settings", "subdir", "1", ini.c_str());
    page->ShowWindow(true);
    EXPECT_EQ(Combo()->GetSelection(), IMGTYPE_PNG);
    EXPECT_EQ(page->m_bRecordLog, 1);
    EXPECT_FALSE(Check(CDirectory::IDC_CHECK_SUBDIR)->GetValue());
}

// Choosing an entry saves the type without waiting for a hiding and updates m_opts as well.
TEST_F(MonitorPage, ImageTypeIsWrittenAtOnce)
{
    Show();
    Combo()->SetSelection(IMGTYPE_JPEG);
    wxCommandEvent event(wxEVT_CHOICE, CDirectory::IDC_COMBO_TYPE);
    Combo()->ProcessWindowEvent(event);
    EXPECT_EQ(ReadSetting(keys::type), IMGTYPE_JPEG);
    EXPECT_EQ(page->m_opts.nType, IMGTYPE_JPEG);
}

TEST_F(MonitorPage, IntervalSwitchEnablesTheSecondsEdit)
{
    Show();
    Click(CDirectory::IDC_CHECK_INTERVAL, true);
    EXPECT_TRUE(Edit(CDirectory::IDC_EDIT_SECONDS)->IsEnabled());
    Click(CDirectory::IDC_CHECK_INTERVAL, false);
    EXPECT_FALSE(Edit(CDirectory::IDC_EDIT_SECONDS)->IsEnabled());
}

TEST_F(MonitorPage, SecondsEditTakesThreeTypedDigits)
{
    // runsec=1 enables the seconds edit and the empty second value leaves it empty to type into.
    WritePrivateProfileStringA("Settings", "runsec", "1", ini.c_str());
    WritePrivateProfileStringA("Settings", "second", "", ini.c_str());
    // Simulated keys go to the real focused window, so the frame must be shown with a size; focus
    // arrives asynchronously, hence the pump until it is there.
    frame->SetClientSize(800, 600);
    frame->Show();
    Show();
    wxTextCtrl* seconds = Edit(CDirectory::IDC_EDIT_SECONDS);
    seconds->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() == seconds; });
    wxUIActionSimulator keys;
    // Letter and minus are refused and the three-digit limit drops the 4, giving "123"; a
    // backspace frees room so the 9 is accepted, giving "129".
    keys.Text("1a2-34");
    PumpUntil([&] { return seconds->GetValue().size() >= 3; });
    PumpEvents();
    EXPECT_EQ(seconds->GetValue(), "123");
    keys.Char(WXK_BACK);
    keys.Char('9');
    PumpUntil([&] { return seconds->GetValue() == "129"; });
    EXPECT_EQ(seconds->GetValue(), "129");
}

TEST_F(MonitorPage, StartWithTheSessionWritesAndRemovesTheAutostartEntry)
{
    Show();
    // The entry lands under the redirected config home, so ticking the box touches only the test's
    // folder.
    std::string entry = dir.File("config/autostart/Quorvane.desktop");
    Click(CDirectory::IDC_CHECK_WINSTART, true);
    ASSERT_TRUE(fs::is_regular_file(entry));
    EXPECT_NE(TempDir::Read(entry).find("Exec=\"" + RunningExecutablePath() + "\"\n"), std::string::npos);
    Click(CDirectory::IDC_CHECK_WINSTART, false);
    EXPECT_FALSE(fs::exists(entry));
    // Unticking with no entry present must neither fail nor create anything.
    Click(CDirectory::IDC_CHECK_WINSTART, false); // nothing to remove: nothing happens
    EXPECT_FALSE(fs::exists(entry));
    page->ShowWindow(false);
    EXPECT_EQ(ReadSetting(keys::winstart), 0);
}

// Only an existing folder is opened: a file, a web address, a file URI and empty text open
// nothing; for the folder both buttons open it, giving two URIs.
TEST_F(MonitorPage, OpenHandsOnlyAFolderToTheDesktop)
{
    Show();
    std::string file = dir.Write("file.ps", "%!PS\n");
    struct Case {
        std::string text;
        bool opens;
    } cases[] = {{file, false}, {"https://example.com/", false}, {"file:///tmp", false}, {"", false},
                 {dir.Path(), true}};
    for (const Case& c : cases) {
        opened.clear();
        Edit(CDirectory::IDC_EDIT_INPUT)->ChangeValue(c.text);
        Edit(CDirectory::IDC_EDIT_OUTPUT)->ChangeValue(c.text);
        Button(CDirectory::IDC_BTN_OPEN_INPUT);
        Button(CDirectory::IDC_BTN_OPEN_OUTPUT);
        EXPECT_EQ(opened.size(), c.opens ? 2u : 0u) << c.text;
    }
    EXPECT_EQ(opened[0], FileUri(dir.Path()));
}

// A chosen folder gets a trailing slash unless it already ends in one, as "/" does; a cancel or a
// 256-byte path with no room for the slash leaves the edit unchanged.
TEST_F(MonitorPage, BrowseAddsTheTrailingSlashAndCancelLeavesTheEdit)
{
    Show();
    std::vector<FileDialogCall> calls;
    FileDialogAnswer answer;
    SetFileDialogScript([&](const FileDialogCall& call) {
        calls.push_back(call);
        return answer;
    });
    answer.ok = true;
    answer.paths = {"/srv/in put"};
    Button(CDirectory::IDC_BTN_BROWSE_INPUT);
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_INPUT)->GetValue(), "/srv/in put/");
    answer.paths = {"/"};
    Button(CDirectory::IDC_BTN_BROWSE_OUTPUT);
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_OUTPUT)->GetValue(), "/");
    answer.ok = false;
    Button(CDirectory::IDC_BTN_BROWSE_OUTPUT);
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_OUTPUT)->GetValue(), "/");
    answer.ok = true;
    answer.paths = {"/" + std::string(255, 'x')}; // no room for the '/': refused, never cut
    Button(CDirectory::IDC_BTN_BROWSE_INPUT);
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_INPUT)->GetValue(), "/srv/in put/");
    // All four dialogs were shown, including the cancelled and the refused one.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].title, "Select Input Folder");
    EXPECT_EQ(calls[1].title, "Select Output Folder");
    EXPECT_EQ(calls[0].kind, FileDialogKind::ChooseFolder);
    page->ShowWindow(false);
    EXPECT_EQ(ReadSetting(keys::input), "/srv/in put/");
}

// The dialog starts at the edit's text as given, with or without its slash, only when it names an
// existing folder; empty, missing, file and relative texts start at home.
TEST_F(MonitorPage, BrowseStartsAtTheFolderTheEditNamesElseAtHome)
{
    Show();
    std::vector<FileDialogCall> calls;
    SetFileDialogScript([&](const FileDialogCall& call) {
        calls.push_back(call);
        return FileDialogAnswer{};
    });
    std::string folder = dir.File("in put/");
    std::filesystem::create_directories(folder);
    std::string file = dir.Write("a file.ps", "%!PS\n");
    struct Case {
        std::string edit;
        std::string start;
    };
    const Case cases[] = {
        {folder, folder},
        {folder.substr(0, folder.size() - 1), folder.substr(0, folder.size() - 1)},  // without its '/'
        {"", HomeDir()},
        {dir.File("gone/"), HomeDir()},
        {file, HomeDir()},
        {"relative/", HomeDir()},
    };
    for (const Case& c : cases) {
        calls.clear();
        Edit(CDirectory::IDC_EDIT_INPUT)->ChangeValue(wxString::FromUTF8(c.edit));
        Edit(CDirectory::IDC_EDIT_OUTPUT)->ChangeValue(wxString::FromUTF8(c.edit));
        Button(CDirectory::IDC_BTN_BROWSE_INPUT);
        Button(CDirectory::IDC_BTN_BROWSE_OUTPUT);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].initialDir, c.start) << "input \"" << c.edit << "\"";
        EXPECT_EQ(calls[1].initialDir, c.start) << "output \"" << c.edit << "\"";
        // A cancelled choice leaves the edit as it was.
        EXPECT_EQ(Edit(CDirectory::IDC_EDIT_INPUT)->GetValue().utf8_string(), c.edit);
    }
}

// Never shown, the page has loaded no keys, so destroying it saves nothing.
TEST_F(MonitorPage, AHiddenPageThatWasNeverShownWritesNothing)
{
    page = new CDirectory();
    ASSERT_TRUE(page->Create(frame));
    page->DestroyWindow();
    page = nullptr;
    EXPECT_FALSE(fs::exists(ini));
}

// Stored values are bytes: a Latin-1 folder, a value cut inside a character at 255 bytes.
// The edits show them readably, and a save writes back every byte the user did not change.
TEST_F(MonitorPage, StoredBytesAreShownReadablyAndWrittenBackAsTheyWere)
{
    // The folder name holds a lone Latin-1 byte, invalid as UTF-8.
    std::string latin1 = dir.File("in_caf\xE9/");
    std::string base = dir.File("out/");
    // Padding to 254 bytes and adding the two bytes of "é" gives 256; cutting to 255 leaves only
    // its first byte. This needs the temporary folder path to be under 254 bytes.
    std::string cut = (base + std::string(254 - base.size(), 'a') + "\xC3\xA9").substr(0, 255);
    ASSERT_EQ(cut.back(), '\xC3'); // 255 bytes, the last one half of an "é"
    // The file begins with a byte-order mark and keeps an order unlike a fresh save's; the save
    // must reproduce all of it.
    std::string stored = "\xEF\xBB\xBF[Settings]\r\ninput=" + latin1 + "\r\ndoutput=" + cut +
                         "\r\nsecond=3\xE9\r\nkeepsub=0\r\nsubdir=0\r\ndel_success=0\r\nautorun=0\r\nwinstart=0\r\n"
                         "runsec=0\r\ntype=6\r\n";
    dir.Write("Settings.ini", stored);
    Show();
    EXPECT_TRUE(fs::is_directory(latin1)); // made by loading, under its own bytes
    // Invalid bytes appear in the edits as the replacement character U+FFFD.
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_INPUT)->GetValue().utf8_string(), dir.File("in_caf\xEF\xBF\xBD/"));
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_OUTPUT)->GetValue().utf8_string(), cut.substr(0, 254) + "\xEF\xBF\xBD");
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_SECONDS)->GetValue().utf8_string(), "3\xEF\xBF\xBD");
    page->ShowWindow(false);
    // Nothing was edited, so the save writes the file back byte for byte.
    EXPECT_EQ(TempDir::Read(ini), stored);

    // A folder the chooser gives with such bytes is kept as bytes too.
    page->ShowWindow(true);
    // The chooser answers with a Latin-1 path: the edit shows replacement characters and gains a
    // slash, while the save keeps the original bytes.
    SetFileDialogScript([&](const FileDialogCall&) { return FileDialogAnswer{true, {dir.File("out_\xE9t\xE9")}}; });
    Button(CDirectory::IDC_BTN_BROWSE_OUTPUT);
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_OUTPUT)->GetValue().utf8_string(), dir.File("out_\xEF\xBF\xBDt\xEF\xBF\xBD/"));
    page->ShowWindow(false);
    EXPECT_EQ(ReadSetting(keys::doutput), dir.File("out_\xE9t\xE9/"));
    EXPECT_EQ(ReadSetting(keys::input), latin1);
}

// The missing-library box runs its own event loop inside the first showing, before the
// page has loaded its keys: a hiding that arrives there must not write the empty controls
// over the user's settings. Once loaded, the page saves as usual.
TEST_F(MonitorPage, AHidingBeforeThePageLoadedItsKeysWritesNothing)
{
    const std::string stored = "[Settings]\r\ninput=" + dir.File("in/") + "\r\nautorun=1\r\nsecond=30\r\nrunsec=1\r\n";
    dir.Write("Settings.ini", stored);
    page = new CDirectory();
    ASSERT_TRUE(page->Create(frame));
    int boxes = 0;
    // This runs while the missing-library box is up, inside the first showing and before its keys
    // are loaded: the hiding here must leave the file untouched.
    SetMessageBoxScript([&](const MessageBoxCall&) {
        ++boxes;
        page->ShowWindow(false);
        EXPECT_EQ(TempDir::Read(ini), stored);
        page->ShowWindow(true); // shown again: still the first showing's loading to come
        return IDOK;
    });
    // A library path that does not exist forces the missing-library box; resetting it afterwards
    // lets later showings find the real library.
    CDirectory::SetImageLibraryPath(dir.File("no/libtamix.so"));
    page->ShowWindow(true);
    CDirectory::SetImageLibraryPath("");
    // From here on any box is a failure: showing again inside the box must not raise a second one.
    SetMessageBoxScript([](const MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: " << call.text;
        return IDCANCEL;
    });
    EXPECT_EQ(boxes, 1);
    // The missing library also asks the main window to close exactly once.
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(TempDir::Read(ini), stored);
    // The stored input shows, so the first showing still loaded its keys after the box closed.
    EXPECT_EQ(Edit(CDirectory::IDC_EDIT_INPUT)->GetValue(), dir.File("in/"));
    page->ShowWindow(false);
    EXPECT_EQ(ReadSetting(keys::input), dir.File("in/"));
    EXPECT_EQ(ReadSetting(keys::second), "30");
    EXPECT_EQ(ReadSetting(keys::autorun), 1);
}

} // namespace
