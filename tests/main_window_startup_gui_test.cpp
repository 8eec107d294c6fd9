// The program's start-up with its real pages when the companion library is missing and
// "autorun" is set: both pages show their error box, each a real message box with its
// own nested event loop, answered from a timer as a user would. The program must end
// without crashing, without monitoring, and leave Settings.ini byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <glib-object.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/CAbout.h"
#include "app/CConverterDlg.h"
#include "app/CPPre.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "monitor/CDirectory.h"
#include "platform/msgbox.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The toolkit's answer code for OK on this platform's native message box.
constexpr int kNativeResponseOk = -5;

// Watches the modal dialogs the program opens and lets each one really run; a timer
// presses OK on every message box that is up, from inside the box's own loop.
class BoxAnswerer : public wxModalDialogHook {
public:
    BoxAnswerer()
    {
        Register();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { AnswerOpenBoxes(); });
        m_timer.Start(100);
    }
    ~BoxAnswerer() override
    {
        m_timer.Stop();
        Unregister();
    }

    std::vector<std::string> texts; // of every box shown, in order
    int nestedLoopsSeen = 0;        // boxes answered while their own loop ran

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            texts.push_back(box->GetMessage().utf8_string());
        m_open.push_back(dialog);
        return wxID_NONE; // show it
    }
    void Exit(wxDialog* dialog) override { m_open.erase(std::remove(m_open.begin(), m_open.end(), dialog), m_open.end()); }

private:
    void AnswerOpenBoxes()
    {
        for (wxDialog* dialog : m_open) {
            auto* widget = static_cast<GObject*>(static_cast<void*>(dialog->GetHandle()));
            if (!dynamic_cast<wxMessageDialog*>(dialog) || !widget)
                continue;
            ++nestedLoopsSeen;
            g_signal_emit_by_name(widget, "response", kNativeResponseOk);
        }
    }

    wxTimer m_timer;
    std::vector<wxDialog*> m_open;
};

TEST(MainWindowStartUp, AutorunWithoutTheCompanionLibraryEndsAndKeepsEverySetting)
{
    TempDir dir;
    fs::create_directories(dir.File("in"));
    fs::create_directories(dir.File("out"));
    dir.Write("in/doc.ps", "%!PS\nshowpage\n");
    const std::string stored = "[Settings]\r\ninput=" + dir.File("in/") + "\r\ndoutput=" + dir.File("out/") +
                               "\r\nautorun=1\r\nsecond=30\r\nrunsec=1\r\n";
    std::string ini = dir.Write("Settings.ini", stored);
    SetSettingsPath(ini);
    // The batch page makes its default destination folder in the home folder.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.File("home").c_str(), 1);
    SetMessageBoxScript({}); // the real boxes
    const std::string missing = dir.File("no/libtamix.so");
    CDirectory::SetImageLibraryPath(missing);

    {
        BoxAnswerer answerer;
        auto* batch = new CVostrel();
        batch->m_strTamixPath = missing;
        auto* dlg = new CConverterDlg(ConverterPages{new CAbout(), batch, new CPPre(), new CDirectory()});
        wxWeakRef<wxWindow> window(dlg);
        ASSERT_TRUE(dlg->Create());
        EXPECT_FALSE(dlg->IsShown());
        EXPECT_TRUE(PumpUntil(
            [&] {
                wxTheApp->ProcessIdle();
                return !window;
            },
            std::chrono::seconds(10)));
        // One box, naming the file the program looked for.
        const std::string missingText = "Can't find dynamic library: " + missing + ",please reinstall!";
        EXPECT_EQ(answerer.texts, (std::vector<std::string>{missingText}));
        EXPECT_EQ(answerer.nestedLoopsSeen, 1);
    }
    CDirectory::SetImageLibraryPath("");
    setenv("HOME", home.c_str(), 1);
    SetMessageBoxScript([](const MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
        return IDCANCEL;
    });

    EXPECT_EQ(TempDir::Read(ini), stored);
    EXPECT_TRUE(fs::exists(dir.File("in/doc.ps"))); // nothing was monitored
    EXPECT_TRUE(fs::is_empty(dir.File("out")));
}

} // namespace
