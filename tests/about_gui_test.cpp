// The help-and-about page: its title and links, the help page it opens (checked from a copy
// of this program in a folder with an awkward name), and the update dialog its button runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include "app/CAbout.h"
#include "app/CUpDlg.h"
#include "controls/CXHyperLink.h"
#include "platform/shell_open.h"
#include "support/gui_pump.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace {

// The record file path passes from parent to child through this variable; its presence is what
// lets the child test run.
constexpr const char* CHILD_RECORD_ENV = "QV_ABOUT_HELP_RECORD";

// Puts the page on a host frame and replaces the shell opener, so URIs are recorded in m_opened
// instead of being opened.
class AboutPage : public testing::Test {
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(800, 600));
        m_page = new CAbout();
        m_page->Create(m_frame);
        SetShellOpener([this](const std::string& uri) {
            m_opened.push_back(uri);
            return true;
        });
    }

    // The opener is reset before the windows go so later tests get the default; Destroy only
    // schedules deletion, and PumpEvents carries it out.
    void TearDown() override
    {
        SetShellOpener({});
        m_page->DestroyWindow();
        m_frame->Destroy();
        PumpEvents();
    }

    std::string Text(int id) { return m_page->GetDlgItem(id)->GetLabel().utf8_string(); }
    // Returns null when the control is not a CXHyperLink, which the tests assert against before
    // use.
    CXHyperLink* Link(int id) { return dynamic_cast<CXHyperLink*>(m_page->GetDlgItem(id)); }

    void Click(int id)
    {
        // Sends the button event straight to the control, as a press would, without going through
        // the pointer.
        wxWindow* button = m_page->GetDlgItem(id);
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    wxFrame* m_frame = nullptr;
    CAbout* m_page = nullptr;
    std::vector<std::string> m_opened;
};

TEST_F(AboutPage, TheTitleNamesProductAndVersion)
{
    EXPECT_EQ(Text(IDC_ABOUT_TITLE), "Norvenza Quorvane  -  Version: 5.6");
}

TEST_F(AboutPage, TheLinksShowTheirAddressesAndOpenTheirTargets)
{
    CXHyperLink* mail = Link(IDC_ABOUT_MAIL);
    CXHyperLink* home = Link(IDC_ABOUT_HOME);
    // Asserting here stops the test before either pointer is dereferenced.
    ASSERT_TRUE(mail && home);
    EXPECT_EQ(mail->GetLabel(), "support@norvenza.com");
    EXPECT_EQ(mail->GetTargetUrl(), "mailto:support@norvenza.com");
    EXPECT_EQ(mail->GetToolTipText(), "mailto:support@norvenza.com");
    EXPECT_EQ(home->GetLabel(), HOME_PAGE_ADDRESS);
    EXPECT_EQ(home->GetTargetUrl(), HOME_PAGE_ADDRESS);
    EXPECT_EQ(home->GetToolTipText(), HOME_PAGE_ADDRESS);
    // The home link fits the address it shows, not its template text.
    EXPECT_NEAR(home->GetSize().x, home->GetTextExtent(home->GetLabel()).x, 2);

    // A press and a release inside the mail link, as the pointer would deliver them.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent press(type);
        // Three pixels in from the left edge and halfway down the client area, so the point lies
        // inside the link text.
        press.SetPosition(wxPoint(3, mail->GetClientSize().y / 2));
        press.SetEventObject(mail);
        mail->ProcessWindowEvent(press);
    }
    // The link may open only after the release has been handled, so events are pumped until
    // something is recorded.
    ASSERT_TRUE(PumpUntil([&] { return !m_opened.empty(); }));
    EXPECT_EQ(m_opened, std::vector<std::string>{"mailto:support@norvenza.com"});
}

// Runs only inside the copy of this program that the next test starts.
TEST(AboutHelpChild, RecordsWhatHelpOpens)
{
    const char* record = std::getenv(CHILD_RECORD_ENV);
    // In a normal run no record path is set and the test is skipped.
    if (!record)
        GTEST_SKIP() << "started by AboutHelp.HelpOpensThePageBesideTheProgramWhateverTheWorkingFolder";
    std::string opened;
    SetShellOpener([&](const std::string& uri) {
        // Each URI ends in a newline, so the parent can tell whether exactly one was opened.
        opened += uri + "\n";
        return true;
    });
    auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
    auto* page = new CAbout();
    page->Create(frame);
    wxCommandEvent click(wxEVT_BUTTON, IDC_ABOUT_HELP);
    click.SetEventObject(page->GetDlgItem(IDC_ABOUT_HELP));
    page->GetDlgItem(IDC_ABOUT_HELP)->ProcessWindowEvent(click);
    // The opener is reset before teardown so that no later window activity is recorded.
    SetShellOpener({});
    page->DestroyWindow();
    frame->Destroy();
    PumpEvents();
    // Written last; the file is empty when nothing was opened.
    std::ofstream(record) << opened;
}

// GIO decodes the percent escapes; the result is empty when the URI names no local path.
std::string PathOfFileUri(const std::string& uri)
{
    GFile* file = g_file_new_for_uri(uri.c_str());
    char* path = g_file_get_path(file);
    std::string result = path ? path : "";
    g_free(path);
    g_object_unref(file);
    return result;
}

// Places this program (a hard link, else a copy) in folder.
void PlaceProgram(const std::string& program)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // If the hard link cannot be made, the program is copied instead.
    if (link(self.c_str(), program.c_str()) != 0)
        std::filesystem::copy_file(self, program);
}

TEST(AboutHelp, HelpOpensThePageBesideTheProgramWhateverTheWorkingFolder)
{
    // Runs once with the help page beside the program and once without it.
    for (bool withHelpPage : {true, false}) {
        SCOPED_TRACE(withHelpPage ? "help page present" : "no help page");
        TempDir dir;
        // The folder name holds spaces, '#', '%' and non-ASCII bytes, each of which a file URI
        // must escape.
        std::string folder = dir.Path() + "Quor vane #1 100% \xC3\xBC\xE2\x82\xAC/";
        std::string program = folder + "about_gui_test";
        std::filesystem::create_directories(folder);
        // The child starts in this separate folder, so finding the help page through the working
        // folder would fail.
        std::filesystem::create_directories(dir.Path() + "elsewhere");
        PlaceProgram(program);
        if (withHelpPage)
            dir.Write("Quor vane #1 100% \xC3\xBC\xE2\x82\xAC/help.html", "<html></html>");
        std::string record = dir.File("record.txt");

        // The child runs from elsewhere, with the record path in its environment and only the
        // child test selected; its output goes to a log shown if it fails. The paths are
        // single-quoted and contain no quote of their own.
        std::string command = "cd '" + dir.Path() + "elsewhere' && " + CHILD_RECORD_ENV + "='" + record + "' '" +
                              program + "' --gtest_filter=AboutHelpChild.* >'" + dir.File("child.log") + "' 2>&1";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TempDir::Read(dir.File("child.log"));
        std::string opened = TempDir::Read(record);
        if (!withHelpPage) {
            // Nothing opens and nothing is said (a message box would have failed the child).
            EXPECT_EQ(opened, "");
            continue;
        }
        ASSERT_FALSE(opened.empty());
        // Dropping the final newline leaves no other newline only when exactly one URI was opened.
        opened.pop_back();
        EXPECT_EQ(opened.find('\n'), std::string::npos) << opened;
        // rfind at position 0 checks only for the prefix.
        EXPECT_EQ(opened.rfind("file:///", 0), 0u) << opened;
        // Compared after decoding, so every awkward character in the folder name must survive the
        // round trip.
        EXPECT_EQ(PathOfFileUri(opened), folder + "help.html") << opened;
    }
}

// Answers the update dialog at once, noting what it shows.
class UpdateDialogWatch : public wxModalDialogHook {
public:
    // What the dialog showed when it was entered; the link fields keep their defaults when no
    // CXHyperLink is found.
    struct Seen {
        std::string own, latest, result;
        bool linkShown = false;
        std::string linkText, linkTarget;
        int linkWidth = 0, linkTextWidth = 0;
    };
    // Registering routes every modal dialog shown while this object lives through Enter.
    UpdateDialogWatch() { Register(); }
    ~UpdateDialogWatch() override { Unregister(); }
    std::vector<Seen> seen;
    std::vector<std::string> titles;

protected:
    // Returning a value other than wxID_NONE makes wx end the dialog with that value without
    // showing it, so Click returns at once.
    int Enter(wxDialog* dialog) override
    {
        titles.push_back(dialog->GetTitle().utf8_string());
        Seen s;
        s.own = dialog->FindWindow(IDC_UPDATE_OWN)->GetLabel().utf8_string();
        s.latest = dialog->FindWindow(IDC_UPDATE_LATEST)->GetLabel().utf8_string();
        s.result = dialog->FindWindow(IDC_UPDATE_RESULT)->GetLabel().utf8_string();
        if (auto* link = dynamic_cast<CXHyperLink*>(dialog->FindWindow(IDC_UPDATE_DOWNLOAD))) {
            s.linkShown = link->IsShown();
            s.linkText = link->GetLabel().utf8_string();
            s.linkTarget = link->GetTargetUrl();
            s.linkWidth = link->GetSize().x;
            s.linkTextWidth = link->GetTextExtent(link->GetLabel()).x;
        }
        seen.push_back(s);
        // Closes each dialog as if the user pressed OK.
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

struct DialogCase {
    const char* name;
    LocalHttpServer::Reply reply;
    bool serverUp;
    const char* latest;
    const char* result;
    bool link;
};

TEST_F(AboutPage, CheckForUpdatesRunsTheDialogWithTheServersAnswer)
{
    LocalHttpServer::Reply newer, same, missing;
    // The trailing newline has to be ignored for the dialog to show "v 5.7".
    newer.body = "5.7\n";
    same.body = "5.6";
    // A 404 with a version in its body must still read as a failed connection, not as version 9.9.
    missing.status = 404;
    missing.body = "9.9";
    // "Static" is the label's untouched text when no version was read.
    const DialogCase cases[] = {
        {"newer", newer, true, "v 5.7", "Download latest version:", true},
        {"same", same, true, "v 5.6", "You are running the latest version.", false},
        {"not found", missing, true, "Static", "Cannot connect to remote server.", false},
        {"no server", same, false, "Static", "Cannot connect to remote server.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(c.reply);
        // The refused port makes the connection fail without any server answering.
        std::string address =
            c.serverUp ? server.Address() : "http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort());
        // The update check reads its server address from this variable.
        setenv("QUORVANE_UPDATE_SERVER", address.c_str(), 1);
        // A new hook for each case, so seen holds only this case's dialog.
        UpdateDialogWatch watch;
        // The dialog runs inside the click, and the hook answers it before Click returns.
        Click(IDC_ABOUT_CHECK_UPDATES);
        unsetenv("QUORVANE_UPDATE_SERVER");
        ASSERT_EQ(watch.seen.size(), 1u);
        const auto& s = watch.seen[0];
        EXPECT_EQ(watch.titles[0], "Check for new version");
        EXPECT_EQ(s.own, "v 5.6");
        EXPECT_EQ(s.latest, c.latest);
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(s.linkShown, c.link);
        if (c.link) {
            std::string url = address + "/bin/quorvane.exe";
            EXPECT_EQ(s.linkText, url);
            EXPECT_EQ(s.linkTarget, url);
            EXPECT_NEAR(s.linkWidth, s.linkTextWidth, 2);
        }
        // The case with no server must not reach the local server at all.
        EXPECT_EQ(server.Requests(), c.serverUp ? 1 : 0);
    }
    // Opening the dialog opens nothing else.
    EXPECT_TRUE(m_opened.empty());
}

} // namespace
