// "Exit Program" after a run, in the program's own main window with its real pages: the
// process ends without the window closing, so whatever the user typed and chose since the
// start must be in Settings.ini before it ends. The exit itself is taken over by the test,
// which reads the file at that moment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "app/CConverterDlg.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "batch/after_action.h"
#include "monitor/CDirectory.h"
#include "platform/power.h"
#include "platform/shell_open.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the exit tests. Each test gets a fresh HOME and a Settings.ini that holds only the
// after key. The process exit is hooked, so the test keeps running after the program asks to exit.
// The real main dialog is then created and must be on screen.
class ExitProgram : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("HOME"))
            oldHome = old;
        // HOME has to point at the temp folder before Create. If HOME was unset, oldHome stays
        // empty and TearDown sets HOME to an empty string.
        setenv("HOME", home.c_str(), 1); // the batch page makes its default destination there
        fs::create_directories(home);
        fs::create_directories(in);
        fs::create_directories(out);
        // The seed holds nothing but the after key, so any other key found at exit was written
        // during the test.
        ini = dir.Write("Settings.ini", "[Settings]\r\nafter=" + std::to_string(AFTER_EXIT) + "\r\n");
        SetSettingsPath(ini);
        // Only the exit action is expected after a run, so any power request fails the test.
        SetPowerBackend([](PowerRequest) {
            ADD_FAILURE() << "power request";
            return false;
        });
        SetShellOpener([](const std::string&) { return false; });
        // The hook stands in for ending the process. It records the code and reads Settings.ini at
        // that moment. It takes m_lock because Exited and FileAtExit read the same fields while
        // events are pumped.
        SetProcessExitHook([this](int code) {
            std::lock_guard<std::mutex> lock(m_lock);
            exitCode = code;
            atExit = TempDir::Read(ini);
        });
        dlg = new CConverterDlg();
        // window is a weak reference, so it turns null once the dialog is destroyed. TearDown uses
        // it to tell whether the dialog still needs closing.
        window = dlg;
        ASSERT_TRUE(dlg->Create());
        ASSERT_TRUE(dlg->IsShown());
    }
    void TearDown() override
    {
        if (window) {
            // The hooked exit leaves the window open, so TearDown clicks its close area and pumps
            // until the weak reference clears. Only then are the hooks reset, so no late close
            // reaches the real exit or power backends.
            dlg->OnLButtonUp(dlg->GetCloseRect().GetPosition());
            EXPECT_TRUE(PumpUntil([&] { return !window; }));
        }
        SetProcessExitHook({});
        SetPowerBackend({});
        SetShellOpener({});
        SetSettingsPath("");
        setenv("HOME", oldHome.c_str(), 1);
    }

    bool Exited()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // exitCode starts at -1, so this is true only once the hook has run with code 0. Any other
        // code keeps it false until PumpUntil gives up.
        return exitCode == 0;
    }
    std::string FileAtExit()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return atExit;
    }
    void ShowTab(int k)
    {
        wxRect tab = dlg->GetTabRect(k);
        // Clicks the centre of tab k. For a tab rectangle at (x, y) of size 80x20, the click lands
        // at (x+40, y+10).
        dlg->OnLButtonUp(tab.GetPosition() + wxPoint(tab.width / 2, tab.height / 2));
        ASSERT_EQ(dlg->GetCurrentPage(), k);
    }
    static void Send(wxWindow* control, wxEventType type)
    {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        // A checkbox handler reads the new state from the event's int, so the control's value is
        // copied into it. Other controls get a plain command event.
        if (auto* check = dynamic_cast<wxCheckBox*>(control))
            event.SetInt(check->GetValue() ? 1 : 0);
        control->GetEventHandler()->ProcessEvent(event);
    }

    TempDir dir;
    std::string home = dir.File("home/");
    std::string oldHome;
    std::string in = dir.File("in/");
    std::string out = dir.File("out/");
    std::string ini;
    CConverterDlg* dlg = nullptr;
    wxWeakRef<wxWindow> window;
    std::mutex m_lock;
    int exitCode = -1;
    std::string atExit;
};

TEST_F(ExitProgram, AfterAMonitorPassTheFoldersAndChoicesTypedSinceTheStartAreStored)
{
    dir.Write("in/doc.ps", "%!PS\nshowpage\n");
    ShowTab(2);
    auto* monitor = static_cast<CDirectory*>(dlg->GetPage(2));
    static_cast<wxTextCtrl*>(monitor->GetDlgItem(CDirectory::IDC_EDIT_INPUT))->SetValue(in);
    static_cast<wxTextCtrl*>(monitor->GetDlgItem(CDirectory::IDC_EDIT_OUTPUT))->SetValue(out);
    auto* autorun = static_cast<wxCheckBox*>(monitor->GetDlgItem(CDirectory::IDC_CHECK_AUTORUN));
    autorun->SetValue(true);
    Send(autorun, wxEVT_CHECKBOX);
    // Typing folders and ticking autorun must not save by itself. The file still holds only the
    // seed until the run ends.
    EXPECT_EQ(TempDir::Read(ini).find("input="), std::string::npos); // nothing saved yet

    Send(monitor->GetDlgItem(CDirectory::IDC_BTN_START), wxEVT_BUTTON);
    // Start runs a monitor pass over doc.ps, and the after action follows it. The 60 seconds leave
    // room for a real conversion.
    ASSERT_TRUE(PumpUntil([&] { return Exited(); }, std::chrono::seconds(60)));
    // Waits for the monitor to clear its running flag, so no pass is still in flight when the test
    // ends.
    ASSERT_TRUE(PumpUntil([&] { return monitor->m_bRunning.load() == 0; }));
    std::string stored = FileAtExit();
    EXPECT_NE(stored.find("\r\ninput=" + in + "\r\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\r\ndoutput=" + out + "\r\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\r\nautorun=1\r\n"), std::string::npos) << stored;
    // The other pages' keys too, as at a normal close.
    EXPECT_NE(stored.find("\r\nafter=5\r\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\r\noutMode="), std::string::npos) << stored;
}

TEST_F(ExitProgram, AfterABatchRunTheChoicesMadeSinceTheStartAreStored)
{
    auto* batch = static_cast<CVostrel*>(dlg->GetPage(1));
    std::string dest = dir.File("dest/");
    auto* radio = static_cast<wxRadioButton*>(batch->GetDlgItem(CVostrel::IDC_RADIO_DESTFOLDER));
    radio->SetValue(true);
    Send(radio, wxEVT_RADIOBUTTON);
    static_cast<wxTextCtrl*>(batch->GetDlgItem(CVostrel::IDC_EDIT_DESTFOLDER))->SetValue(dest);
    static_cast<wxComboBox*>(batch->GetDlgItem(CVostrel::IDC_COMBO_XDPI))->SetValue("300");
    batch->AddFile(dir.Write("src/doc.ps", "%!PS\nshowpage\n").c_str());
    batch->FinishAdd();
    // With a no-op per row, the run finishes at once and the after action follows directly.
    batch->m_convertRow = [](int) {}; // the conversion itself is not what is tested here

    Send(batch->GetDlgItem(CVostrel::IDC_BTN_CONVERT), wxEVT_BUTTON);
    ASSERT_TRUE(PumpUntil([&] { return Exited(); }));
    ASSERT_TRUE(PumpUntil([&] { return batch->m_bConverting == 0; }));
    std::string stored = FileAtExit();
    EXPECT_NE(stored.find("\r\noutput=" + dest + "\r\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\r\noutMode=1\r\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\r\nxdpi=300\r\n"), std::string::npos) << stored;
    // The monitor page was never shown: it loaded no keys, so it writes none.
    EXPECT_EQ(stored.find("input="), std::string::npos) << stored;
    EXPECT_EQ(stored.find("autorun="), std::string::npos) << stored;
}

} // namespace
