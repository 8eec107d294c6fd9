// The main window driven through the display's real pointer and keyboard: clicks reach it
// over its skin, it moves only when dragged by its caption strip, and Enter and Escape in
// a page neither press a button nor close anything. These tests run alone (RUN_SERIAL).
#include <wx/button.h>
#include <wx/uiaction.h>

#include "main_window_fixture.h"

namespace {

class MainWindowPointer : public MainWindowTest {
protected:
    void StartOnScreen()
    {
        Start();
        dlg->Raise();
        ASSERT_TRUE(PumpUntil([this] { return dlg->IsShownOnScreen(); }));
        PumpEvents();
    }

    wxPoint OnScreen(wxPoint client) const { return dlg->GetScreenPosition() + client; }

    // Presses at grab, moves the pointer by offset in a few steps, releases.
    void Drag(wxPoint grab, wxPoint offset)
    {
        sim.MouseMove(OnScreen(grab));
        PumpEvents();
        sim.MouseDown();
        PumpEvents();
        wxPoint start = OnScreen(grab);
        for (int step = 1; step <= 4; ++step) {
            sim.MouseMove(start + wxPoint(offset.x * step / 4, offset.y * step / 4));
            PumpEvents();
        }
        sim.MouseUp();
        PumpEvents();
    }

    wxUIActionSimulator sim;
};

} // namespace

TEST_F(MainWindowPointer, ARealClickOnATabOpensItsPage)
{
    StartOnScreen();
    sim.MouseMove(OnScreen(Middle(dlg->GetTabRect(3))));
    EXPECT_TRUE(PumpUntil([this] { return dlg->IsControlShown(IDC_TAB1 + 5); }));
    sim.MouseClick();
    EXPECT_TRUE(PumpUntil([this] { return dlg->GetCurrentPage() == 3; }));
    EXPECT_EQ(ShownPages(), std::vector<int>{3});
}

TEST_F(MainWindowPointer, DraggingTheCaptionStripMovesTheWindow)
{
    StartOnScreen();
    wxPoint before = dlg->GetPosition();
    Drag(Middle(dlg->GetDragArea()), wxPoint(60, 40));
    EXPECT_TRUE(PumpUntil([&] { return dlg->GetPosition() == before + wxPoint(60, 40); }))
        << dlg->GetPosition().x << "," << dlg->GetPosition().y;
    // The release ended the move; it was no click.
    EXPECT_EQ(dlg->GetCurrentPage(), 1);
    EXPECT_FALSE(dlg->IsEnding());
}

TEST_F(MainWindowPointer, TheRestOfTheHeaderDoesNotMoveTheWindow)
{
    StartOnScreen();
    wxPoint before = dlg->GetPosition();
    wxRect drag = dlg->GetDragArea();
    wxPoint belowStrip(drag.width / 2, (drag.GetBottom() + dlg->GetControlRect(IDC_HEADER).GetBottom()) / 2);
    Drag(belowStrip, wxPoint(60, 40));
    PumpEvents();
    EXPECT_EQ(dlg->GetPosition(), before);
}

TEST_F(MainWindowPointer, EnterAndEscapeInAPagePressNothingAndCloseNothing)
{
    wxButton* button = nullptr;
    int pressed = 0;
    batch->onInit = [&] {
        button = new wxButton(batch, wxID_OK, "OK", wxPoint(20, 20));
        button->SetDefault();
        button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++pressed; });
    };
    StartOnScreen();
    sim.MouseMove(OnScreen(Middle(dlg->GetControlRect(IDC_PAGE_HOST))));
    button->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == button; }));

    for (int key : {WXK_RETURN, WXK_ESCAPE, WXK_NUMPAD_ENTER, WXK_RETURN}) {
        sim.Char(key);
        PumpEvents();
    }
    // Space does press the focused button: the keys did arrive.
    sim.Char(' ');
    EXPECT_TRUE(PumpUntil([&] { return pressed > 0; }));
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(dlg->IsEnding());
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowPointer, WhatWasRefusedWhileBusyIsNoLongerHighlightedOnceTheBoxCloses)
{
    StartOnScreen();
    dlg->OnBusyState(1, 0);
    struct Case {
        wxRect area;
        int hot;
    };
    for (Case c : {Case{dlg->GetTabRect(3), IDC_TAB1 + 5}, Case{dlg->GetTabRect(1), IDC_TAB1 + 1},
                   Case{dlg->GetCloseRect(), IDC_CLOSE_HOT}}) {
        SCOPED_TRACE(c.hot);
        boxes.clear();
        sim.MouseMove(OnScreen(Middle(c.area)));
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsControlShown(c.hot); }));
        bool hotWhileBoxOpen = false;
        SetMessageBoxScript([&](const MessageBoxCall& call) {
            boxes.push_back(call);
            // The user goes for the box's button, which lies over the page: the skin
            // hears of no move.
            sim.MouseMove(OnScreen(Middle(dlg->GetControlRect(IDC_PAGE_HOST))));
            PumpEvents();
            hotWhileBoxOpen = dlg->IsControlShown(c.hot);
            return IDOK;
        });
        sim.MouseClick();
        ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
        PumpEvents();
        EXPECT_EQ(boxes[0].text, "Converting, don't allow this operation.");
        EXPECT_TRUE(hotWhileBoxOpen);
        EXPECT_FALSE(dlg->IsControlShown(c.hot));
        EXPECT_EQ(dlg->GetCurrentPage(), 1);
        EXPECT_FALSE(dlg->IsEnding());
    }
}
