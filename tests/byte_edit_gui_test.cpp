// Edit boxes holding bytes: what they show, and that they give back the very bytes they
// were handed until the user changes the text.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include "platform/byte_edit.h"
#include "support/gui_pump.h"

namespace {

class ByteEdit : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "host");
        edit = new wxTextCtrl(frame, wxID_ANY);
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpEvents();
    }
    wxFrame* frame = nullptr;
    wxTextCtrl* edit = nullptr;
};

TEST_F(ByteEdit, ShowsBytesReadablyAndGivesThemBackUnchanged)
{
    // 256 bytes; the first 255 end inside the "é".
    const std::string cut = "/" + std::string(253, 'a') + "\xC3\xA9";
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown; // UTF-8
    } cases[] = {
        {"UTF-8", "/home/u/caf\xC3\xA9/", "/home/u/caf\xC3\xA9/"},
        {"Latin-1", "/home/u/in_caf\xE9/", "/home/u/in_caf\xEF\xBF\xBD/"},
        {"cut inside a character", cut.substr(0, 255), "/" + std::string(253, 'a') + "\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEditBytes(edit, c.bytes);
        EXPECT_EQ(edit->GetValue().utf8_string(), c.shown);
        EXPECT_EQ(EditBytes(edit), c.bytes);
    }
}

TEST_F(ByteEdit, TextTheUserChangedComesBackAsUtf8)
{
    SetEditBytes(edit, "/data/in_caf\xE9/");
    edit->ChangeValue(wxString::FromUTF8("/data/caf\xC3\xA9/"));
    EXPECT_EQ(EditBytes(edit), "/data/caf\xC3\xA9/");
    // Typed back to what it showed: the original bytes again.
    edit->ChangeValue(wxString::FromUTF8("/data/in_caf\xEF\xBF\xBD/"));
    EXPECT_EQ(EditBytes(edit), "/data/in_caf\xE9/");
    // An edit never handed bytes gives its text.
    auto* plain = new wxTextCtrl(frame, wxID_ANY, "30");
    EXPECT_EQ(EditBytes(plain), "30");
}

} // namespace
