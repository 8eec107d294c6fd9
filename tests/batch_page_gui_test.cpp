// The batch page's frame: its controls, buttons, key filter, output-folder buttons and a
// missing companion library.
#include "batch_page_fixture.h"

#include <filesystem>
#include <wx/button.h>
#include <wx/statbox.h>

#include "controls/CProgressList.h"
#include "controls/CXPStyleButtonST.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/shell_open.h"
#include "platform/visual_styles.h"

namespace {

using V = CVostrel;

// After the common teardown, resets the file dialog script, shell opener and visual styles that
// single tests replace.
class BatchPage : public BatchPageTest {
protected:
    void TearDown() override
    {
        BatchPageTest::TearDown();
        SetFileDialogScript({});
        SetShellOpener({});
        SetVisualStylesEnabled(true);
    }
};

// Opens a page with no stored settings. Checks each template control's existence, label and
// enabled state, then the order of the page's children, the list entries, two layout rectangles
// and the file list's columns.
TEST_F(BatchPage, ControlsOfTheTemplateInTabOrder)
{
    struct Control { int id; const char* text; bool enabled; };
    // Listed in the expected order. A nullptr text skips the label check for that control.
    const Control controls[] = {
        {V::IDC_LIST_FILES, nullptr, true},         {V::IDC_BTN_ADD, "Add", true},
        {V::IDC_BTN_ADDFOLDER, "...", true},        {V::IDC_BTN_REMOVE, "Remove", false},
        {V::IDC_BTN_UP, "Up", false},               {V::IDC_BTN_DOWN, "Down", false},
        {V::IDC_BTN_CONVERT, "Convert", false},     {V::IDC_GROUP_OUTPUT, "Output", true},
        {V::IDC_RADIO_SAMEFOLDER, "Save in the same folder as source", true},
        {V::IDC_RADIO_DESTFOLDER, "Destination folder", true},
        {V::IDC_EDIT_DESTFOLDER, nullptr, false},   {V::IDC_BTN_BROWSE, "...", false},
        {V::IDC_BTN_OPEN, "Open", false},           {V::IDC_GROUP_IMAGE, "Image", true},
        {V::IDC_GROUP_DPI, "DPI (72-600)", true},   {V::IDC_COMBO_PAGESIZE, nullptr, false},
        {V::IDC_EDIT_WIDTH, nullptr, false},        {V::IDC_EDIT_HEIGHT, nullptr, false},
        {V::IDC_CHECK_CUSTOMSIZE, "Custom Image Size", true},
        {V::IDC_COMBO_XDPI, nullptr, true},         {V::IDC_COMBO_YDPI, nullptr, true},
        {V::IDC_COMBO_TYPE, nullptr, true},         {V::IDC_STATIC_COLORS, "Colors", true},
        {V::IDC_COMBO_COLORS, nullptr, true},       {V::IDC_CHECK_MULTIPAGE, "Multiple pages tiff file", true},
        {V::IDC_STATIC_COMPRESSION, "Compression", true},
        {V::IDC_RADIO_COMP_NONE, "None", true},     {V::IDC_RADIO_COMP_LZW, "LZW", true},
        {V::IDC_RADIO_COMP_PACKBITS, "Packbits", true}, {V::IDC_RADIO_COMP_RLE, "RLE", false},
        {V::IDC_RADIO_COMP_CCITTG3, "CCITT G3", false}, {V::IDC_RADIO_COMP_CCITTG4, "CCITT G4", false},
        {V::IDC_RADIO_COMP_JPEG, "JPEG", true},     {V::IDC_SLIDER_JPEG, nullptr, true},
        {V::IDC_SLIDER_TIFF, nullptr, false},       {V::IDC_STATIC_JPEG_QUALITY, "75%", true},
        {V::IDC_STATIC_TIFF_QUALITY, "75%", false}, {V::IDC_STATIC_QUALITY, "Quality", true},
    };
    Open();
    std::vector<int> order;
    // Children come in creation order, which wx also uses as tab order. Only ids strictly between
    // 1000 and 2000 are collected and compared.
    for (wxWindow* child : page->GetChildren())
        if (child->GetId() > 1000 && child->GetId() < 2000)
            order.push_back(child->GetId());
    std::vector<int> expected;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        expected.push_back(c.id);
        // ASSERT stops the test at the first missing control, because the lines after it
        // dereference Item(c.id).
        ASSERT_NE(Item(c.id), nullptr);
        if (c.text) {
            EXPECT_EQ(Item(c.id)->GetLabel().utf8_string(), c.text);
        }
        // After the first showing with no settings: type TIFF, "High Color", Packbits.
        EXPECT_EQ(Item(c.id)->IsEnabled(), c.enabled);
    }
    // The hidden "none" radios end their groups; everything else keeps the template order.
    EXPECT_EQ(order, expected);
    EXPECT_EQ(Entries(V::IDC_COMBO_TYPE), (std::vector<std::string>{"BMP", "EMF", "WMF", "JPEG", "PNG", "GIF", "TIFF", "PCX"}));
    EXPECT_EQ(Entries(V::IDC_COMBO_XDPI),
              (std::vector<std::string>{"72", "96", "100", "120", "150", "200", "300", "500", "600"}));
    EXPECT_EQ(Entries(V::IDC_COMBO_PAGESIZE).back(), "Custom");
    // Rectangles are compared through the page's own Dlu conversion, not as fixed pixel values.
    EXPECT_EQ(Item(V::IDC_BTN_CONVERT)->GetRect(), page->Dlu(318, 84, 66, 42));
    EXPECT_EQ(Item(V::IDC_EDIT_DESTFOLDER)->GetRect().GetPosition(), page->Dlu(24, 252, 288, 12).GetPosition());

    CProgressList* list = page->m_listFiles;
    // The progress is drawn in the third column, "Status", matching the column texts below.
    EXPECT_EQ(list->m_nProgressColumn, 2);
    EXPECT_TRUE(list->GetExtendedStyle() & LVS_EX_FULLROWSELECT);
    ASSERT_EQ(list->GetColumnCount(), 3);
    // The first header carries the file count, which is 0 on an empty list.
    EXPECT_EQ(list->GetColumnText(0), "PS Files (0)");
    EXPECT_EQ(list->GetColumnText(1), "Size");
    EXPECT_EQ(list->GetColumnText(2), "Status");
    EXPECT_EQ(list->GetColumnWidth(0), 250);
}

// Runs with visual styles on and then off; each pass opens a new page, so the buttons are set up
// under that setting.
TEST_F(BatchPage, ButtonsGetIconsThemeAndBorders)
{
    for (bool styles : {true, false}) {
        SCOPED_TRACE(styles);
        SetVisualStylesEnabled(styles);
        Open();
        for (CXPStyleButtonST* b : {page->m_btnAdd, page->m_btnRemove, page->m_btnUp, page->m_btnDown, page->m_btnConvert}) {
            EXPECT_EQ(b->m_pThemeHelper, &page->m_themeHelper);
            // A border is drawn only when visual styles are off.
            EXPECT_EQ(b->m_bShowBorder, styles ? FALSE : TRUE);
            // Every button has its first icon and no second one. Convert places its icon above the
            // text, the others place it to the left.
            EXPECT_TRUE(b->m_icons[0].hIcon.IsOk());
            EXPECT_FALSE(b->m_icons[1].hIcon.IsOk());
            EXPECT_EQ(b->m_nImageAlign, b == page->m_btnConvert ? BTNALIGN_ABOVE : BTNALIGN_LEFT);
        }
        // Destroyed here so the next pass's Open starts with a new page; TearDown only handles the
        // last one.
        page->DestroyWindow();
        page = nullptr;
    }
}

// PreTranslateKey returns true for the keys it consumes. Up and Down are consumed only while the
// file list has the focus; Return, numpad Enter and Escape are consumed anywhere.
TEST_F(BatchPage, KeyFilter)
{
    Open();
    // Builds a char-hook event that carries only a key code.
    auto key = [](int code) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        return event;
    };
    page->m_listFiles->SetFocus();
    // The focus change takes effect once pending events run, so the check comes after the pump.
    PumpEvents();
    ASSERT_EQ(wxWindow::FindFocus(), page->m_listFiles) << "the list takes the focus on a display of its own";
    EXPECT_TRUE(page->PreTranslateKey(key(WXK_UP)));
    EXPECT_TRUE(page->PreTranslateKey(key(WXK_DOWN)));
    for (int other : {int(WXK_DELETE), int(WXK_PAGEUP), int(WXK_HOME), int('A')})
        EXPECT_FALSE(page->PreTranslateKey(key(other))) << other;

    Item(V::IDC_COMBO_XDPI)->SetFocus();
    PumpEvents();
    // With the focus on the X DPI list, the arrows pass through, while Return, Enter and Escape
    // are still consumed.
    EXPECT_FALSE(page->PreTranslateKey(key(WXK_UP))) << "arrows work outside the list";
    for (int code : {int(WXK_RETURN), int(WXK_NUMPAD_ENTER), int(WXK_ESCAPE)})
        EXPECT_TRUE(page->PreTranslateKey(key(code))) << code;
}

// The stored output text is shown in the destination field. Switching the radios enables or
// disables the field, Browse and Open, but never clears the field.
TEST_F(BatchPage, OutputModeRadiosEnableTheDestinationControls)
{
    Store("output", "/kept/text/");
    Open();
    Click(V::IDC_RADIO_DESTFOLDER);
    for (int id : {V::IDC_EDIT_DESTFOLDER, V::IDC_BTN_BROWSE, V::IDC_BTN_OPEN})
        EXPECT_TRUE(Item(id)->IsEnabled()) << id;
    EXPECT_FALSE(Radio(V::IDC_RADIO_SAMEFOLDER)->GetValue());
    Click(V::IDC_RADIO_SAMEFOLDER);
    for (int id : {V::IDC_EDIT_DESTFOLDER, V::IDC_BTN_BROWSE, V::IDC_BTN_OPEN})
        EXPECT_FALSE(Item(id)->IsEnabled()) << id;
    EXPECT_EQ(Text(V::IDC_EDIT_DESTFOLDER), "/kept/text/");
    page->UpdateData(TRUE);
    // UpdateData(TRUE) reads the radios back; with "same folder" on, the mode is 0.
    EXPECT_EQ(page->m_nOutputMode, 0);
}

// Each case scripts the folder dialog's answer and clicks Browse. "/" stays "/", and "/srv/Out"
// gains exactly one slash. The field keeps its last value when the dialog is cancelled, when it
// returns an empty path, or when the added slash would pass 255 characters.
TEST_F(BatchPage, BrowseEndsTheFolderWithOneSlash)
{
    struct Case { bool ok; std::string folder; std::string shown; } cases[] = {
        {true, "/", "/"},
        {true, "/srv/Out", "/srv/Out/"},
        {true, "/srv/Out/", "/srv/Out/"},
        {false, "/ignored", "/srv/Out/"},
        {true, "", "/srv/Out/"},
        {true, "/" + std::string(255, 'x'), "/srv/Out/"}, // would not fit 255 characters
    };
    Open();
    // Calls are collected over all the cases, so the first call's kind, title and start folder can
    // be checked at the end.
    std::vector<FileDialogCall> calls;
    for (const auto& c : cases) {
        // The lambda captures c by reference and is replaced before each click, so it always
        // answers with the current case.
        SetFileDialogScript([&](const FileDialogCall& call) {
            calls.push_back(call);
            FileDialogAnswer answer;
            answer.ok = c.ok;
            answer.paths = {c.folder};
            return answer;
        });
        Click(V::IDC_BTN_BROWSE);
        EXPECT_EQ(Text(V::IDC_EDIT_DESTFOLDER), c.shown) << c.folder;
    }
    // One dialog is opened per click, the cancelled one included.
    ASSERT_EQ(calls.size(), std::size(cases));
    EXPECT_EQ(calls[0].kind, FileDialogKind::ChooseFolder);
    EXPECT_EQ(calls[0].title, "Please choose destination folder:");
    EXPECT_EQ(calls[0].initialDir, HomeDir()) << "no folder given: the home folder, not the recent files";
    // Browsing writes nothing; the next save does.
    EXPECT_EQ(Stored("output"), "<missing>");
}

// Open passes the destination field's text to the shell opener only when it names an existing
// folder. Empty text, a missing path and the settings file, which is a regular file, are skipped.
TEST_F(BatchPage, OpenHandsOnlyAFolderToTheDesktop)
{
    std::vector<std::string> opened;
    SetShellOpener([&](const std::string& uri) {
        opened.push_back(uri);
        return true;
    });
    Open();
    // The space in the name checks that the path reaches the opener in its FileUri form.
    std::string folder = dir.File("out put");
    std::filesystem::create_directories(folder);
    for (const std::string& text : {folder, std::string(""), dir.File("missing"), ini}) {
        Edit(V::IDC_EDIT_DESTFOLDER)->SetValue(wxString::FromUTF8(text));
        page->OnBnClickedOpenOutput();
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], FileUri(folder));
}

// The page is built by hand instead of with Open, so the library path can be set between
// construction and Create, which is where the load is tried.
TEST_F(BatchPage, MissingCompanionLibraryClosesTheProgram)
{
    std::vector<MessageBoxCall> boxes;
    SetMessageBoxScript([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    // Counts the close requests that the failed load sends through the main window link.
    int closes = 0;
    MainWindowLink link;
    link.onClose = [&] { ++closes; };
    SetMainWindowLink(link);
    // These stored values must read back unchanged after a page that was created but never shown.
    Store("type", 3);
    Store("outMode", 1);
    Store("xdpi", 300);

    page = new TestableVostrel();
    page->m_strTamixPath = dir.File("no/libtamix.so");
    page->Create(frame);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't find dynamic library: " + dir.File("no/libtamix.so") + ",please reinstall!");
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(closes, 1);
    // The library handle stays null after the failed load.
    EXPECT_EQ(page->m_hTamix, nullptr);
    // Initialisation goes on all the same, but a page that was never shown leaves the
    // stored settings as they were on its way out.
    EXPECT_EQ(Text(V::IDC_EDIT_DESTFOLDER), home + "Norvenza/Quorvane/");
    page->DestroyWindow();
    page = nullptr;
    // All three values written before Create read back as they were after the page is destroyed.
    EXPECT_EQ(Stored("type"), "3");
    EXPECT_EQ(Stored("outMode"), "1");
    EXPECT_EQ(Stored("xdpi"), "300");
    // Reinstalls a script that fails the test on any further box, now that the one expected box is
    // checked.
    SetMessageBoxScript([](const MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: " << call.text;
        return IDCANCEL;
    });
}

} // namespace
