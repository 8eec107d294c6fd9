// The hyperlink label: what a click opens (and refuses), its colours and underline,
// fitting to the text, and attaching to a label.
#include <wx/dcclient.h>
#include <wx/uiaction.h>

#include "controls/CXHyperLink.h"
#include "controls_fixture.h"
#include "platform/accessible_own.h"
#include "platform/msgbox.h"
#include "platform/shell_open.h"

namespace {

constexpr COLORREF LINK = RGB(0, 0, 238);
constexpr COLORREF VISITED = RGB(85, 26, 139);
constexpr COLORREF HOVER = RGB(255, 0, 0);

// HyperLinkTest builds on ControlsTest's frame and marker palette and swaps the desktop opener and
// the message beep for recorders. Each URI a link hands on is appended to opened and answered with
// openerAnswer, and each beep bumps beeps, so no click reaches the real desktop.
class HyperLinkTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        SetShellOpener([this](const std::string& uri) {
            opened.push_back(uri);
            return openerAnswer;
        });
        SetMessageBeepHook([this] { ++beeps; });
    }
    void TearDown() override
    {
        // The hooks are reset before the base destroys the frame, because both lambdas capture
        // this and would otherwise outlive the fixture.
        SetShellOpener(nullptr);
        SetMessageBeepHook(nullptr);
        ControlsTest::TearDown();
    }

    CXHyperLink* MakeLink(const wxString& text, DWORD style = SS_LEFT, wxRect rect = wxRect(20, 20, 300, 14))
    {
        // Id 1038 is the value ParentHearsOfClicksOnlyWhenAsked looks for in the event's int. The
        // panel owns the control, so TearDown's frame->Destroy removes it with the frame.
        return new CXHyperLink(panel, 1038, text, rect, style);
    }

    static void Click(CXHyperLink* link)
    {
        // Down and up are handed straight to the link's own handler at (2,2), inside the default
        // 300x14 rect. The click therefore does not depend on where the real pointer is.
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(2, 2));
            event.SetEventObject(link);
            link->GetEventHandler()->ProcessEvent(event);
        }
    }

    static void MoveOver(CXHyperLink* link)
    {
        // A single motion event inside the link is all these tests use to put it into its hover
        // state.
        wxMouseEvent event(wxEVT_MOTION);
        event.SetPosition(wxPoint(3, 3));
        event.SetEventObject(link);
        link->GetEventHandler()->ProcessEvent(event);
    }

    static wxImage Paint(CXHyperLink* link)
    {
        wxSize size = link->GetClientSize();
        // The link paints itself into a sentinel-filled bitmap of its client size in its own font.
        // The pixels read back reflect the colour state the link is in at that moment.
        return PaintToImage(size.GetWidth(), size.GetHeight(), link->GetFont(), [&](CDC& dc) { link->Paint(dc); });
    }

    std::vector<std::string> opened;
    bool openerAnswer = true;
    int beeps = 0;
};

// One row of the click table. target is the address set on the link and openerAnswer is what the
// fake opener returns. handedOn says whether target should reach the opener at all, and visited is
// the state the link is left in.
struct ClickCase {
    const char* target;
    bool openerAnswer;
    bool handedOn; // reaches the desktop's handler
    bool visited;
};

class HyperLinkClickTest : public HyperLinkTest, public ::testing::WithParamInterface<ClickCase> {};

// The pointer hovers before the click, so each case also checks that a click drops the hover
// colour. The painted image must then carry exactly one of VISITED and LINK.
TEST_P(HyperLinkClickTest, ClickOutcome)
{
    const ClickCase& c = GetParam();
    openerAnswer = c.openerAnswer;
    CXHyperLink* link = MakeLink("Click here");
    link->SetTargetUrl(c.target);
    MoveOver(link);
    Click(link);
    // When handedOn is false the link refuses the target itself, and the opener is never called.
    EXPECT_EQ(opened, c.handedOn ? std::vector<std::string>{c.target} : std::vector<std::string>{}) << c.target;
    EXPECT_EQ(link->m_bVisited != FALSE, c.visited) << c.target;
    // Exactly one beep is expected whenever the click leaves the link unvisited, whether the
    // target was refused or the opener reported failure.
    EXPECT_EQ(beeps, c.visited ? 0 : 1) << c.target;
    EXPECT_FALSE(link->m_bHovering) << "a click ends the hover colour";
    wxImage image = Paint(link);
    EXPECT_FALSE(FindColour(image, c.visited ? VISITED : LINK).Empty()) << c.target;
    EXPECT_TRUE(FindColour(image, c.visited ? LINK : VISITED).Empty()) << c.target;
}

// http, https and mailto targets are handed on; the fourth is handed on but the opener fails, so
// the link stays unvisited and beeps. Bare words, a leading dash, file, javascript, a host-less
// http address and an address with a space are never handed on. Test names are built from the
// index because the targets hold characters a test name cannot.
INSTANTIATE_TEST_SUITE_P(Targets, HyperLinkClickTest,
                         ::testing::Values(ClickCase{"http://www.example.com/quorvane", true, true, true},
                                           ClickCase{"https://example.com/bin/quorvane.exe", true, true, true},
                                           ClickCase{"mailto:support@example.com", true, true, true},
                                           ClickCase{"https://example.com/", false, true, false},
                                           ClickCase{"", true, false, true},
                                           ClickCase{"Static", true, false, false},
                                           ClickCase{"calc", true, false, false},
                                           ClickCase{"-h", true, false, false},
                                           ClickCase{"file:///x", true, false, false},
                                           ClickCase{"javascript:x", true, false, false},
                                           ClickCase{"http:///etc/passwd", true, false, false},
                                           ClickCase{"https://example.com/a b", true, false, false}),
                         [](const auto& info) { return std::to_string(info.index); });

// The visited state follows the latest click only. A failed second click clears it, beeps once and
// brings the LINK colour back, both in GetTextColour and in the painted pixels.
TEST_F(HyperLinkTest, FailingClickAfterASuccessfulOneShowsTheLinkColourAgain)
{
    CXHyperLink* link = MakeLink("https://example.com/");
    Click(link);
    ASSERT_TRUE(link->m_bVisited);
    openerAnswer = false;
    Click(link);
    EXPECT_FALSE(link->m_bVisited);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(link->GetTextColour(), LINK);
    EXPECT_FALSE(FindColour(Paint(link), LINK).Empty());
}

TEST_F(HyperLinkTest, HoverColourAndUnderlineEndOnceThePointerHasLeft)
{
    CXHyperLink* link = MakeLink("https://example.com/");
    // The real pointer is parked at screen (5,5), well away from the frame at (200,200). It cannot
    // keep the link hovered once the synthetic move has set it.
    wxUIActionSimulator sim;
    sim.MouseMove(5, 5); // far from the frame
    PumpEvents();
    EXPECT_FALSE(link->GetCurrentFont().GetUnderlined());
    MoveOver(link);
    EXPECT_TRUE(link->m_bHovering);
    EXPECT_TRUE(link->GetCurrentFont().GetUnderlined());
    wxImage hovered = Paint(link);
    PixelBox red = FindColour(hovered, HOVER);
    ASSERT_FALSE(red.Empty());
    EXPECT_TRUE(FindColour(hovered, LINK).Empty());
    // The underline: a long run of red-leaning pixels along one row under the text.
    int longestRun = 0;
    for (int y = 0; y < hovered.GetHeight(); ++y) {
        int run = 0;
        for (int x = 0; x < hovered.GetWidth(); ++x) {
            bool red = hovered.GetRed(x, y) > 150 && hovered.GetGreen(x, y) < 150 && hovered.GetBlue(x, y) < 150;
            run = red ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
    }
    EXPECT_GT(longestRun, link->GetClientSize().GetWidth() * 3 / 4);

    // The link must notice by itself, while events are pumped, that the real pointer is elsewhere.
    // Both the hover colour and the underline must then go.
    EXPECT_TRUE(PumpUntil([&] { return !link->m_bHovering; }));
    EXPECT_FALSE(link->GetCurrentFont().GetUnderlined());
    EXPECT_TRUE(FindColour(Paint(link), HOVER).Empty());
}

TEST_F(HyperLinkTest, VisitedColourShowsAtOnceAfterAClickWhileThePointerRests)
{
    CXHyperLink* link = MakeLink("https://example.com/");
    MoveOver(link);
    Click(link);
    // A click while the pointer rests shows VISITED at once rather than keeping HOVER, until the
    // next motion.
    EXPECT_EQ(link->GetTextColour(), VISITED);
    MoveOver(link);
    EXPECT_EQ(link->GetTextColour(), HOVER) << "the next move hovers again";
}

TEST_F(HyperLinkTest, AttachingTakesTheTextAsTargetOrTheTargetAsText)
{
    CXHyperLink* fromText = MakeLink("https://example.com/home");
    EXPECT_EQ(fromText->GetTargetUrl(), "https://example.com/home");
    EXPECT_EQ(fromText->GetToolTipText(), "https://example.com/home");
    // Text set at creation with no target becomes both the target and the tooltip, and a link
    // cursor is loaded.
    EXPECT_TRUE(fromText->m_hLinkCursor.IsOk());

    auto* fromTarget = new CXHyperLink;
    fromTarget->SetTargetUrl("mailto:a@example.com");
    // Two-step creation: a target set before Create with empty text becomes the label.
    fromTarget->Create(panel, 1039, "", wxRect(20, 60, 300, 14));
    EXPECT_EQ(fromTarget->GetLabel(), "mailto:a@example.com");
    EXPECT_EQ(fromTarget->GetTargetUrl(), "mailto:a@example.com");
}

TEST_F(HyperLinkTest, SetTargetUrlChangesTargetAndTooltipButNotTheText)
{
    // Here the label and the target differ, and a click must open the target, not the shown text.
    CXHyperLink* link = MakeLink("support@example.com");
    link->SetTargetUrl("mailto:support@example.com");
    EXPECT_EQ(link->GetLabel(), "support@example.com");
    EXPECT_EQ(link->GetToolTipText(), "mailto:support@example.com");
    Click(link);
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:support@example.com"});
}

TEST_F(HyperLinkTest, FittingKeepsTheEdgeTheAlignmentNames)
{
    const wxRect rect(40, 100, 300, 30);
    CXHyperLink* left = MakeLink("https://example.com/", SS_LEFT, rect);
    wxClientDC dc(left);
    int w = 0, h = 0;
    // The width is measured in m_fontUnderline, the font the link fits itself to. With SS_LEFT it
    // shrinks to that size and keeps its top-left corner at (40,100).
    dc.GetTextExtent("https://example.com/", &w, &h, nullptr, nullptr, &left->m_fontUnderline);
    EXPECT_EQ(left->GetRect(), wxRect(40, 100, w, h));

    CXHyperLink* right = MakeLink("https://example.com/", SS_RIGHT, rect);
    EXPECT_EQ(right->GetRect().GetRight(), rect.GetRight());
    EXPECT_EQ(right->GetRect().GetWidth(), w);

    // Centring keeps both midpoints within one pixel, which is room for halving an odd difference.
    // With a 300x30 rect and 140x16 text the left edge lands at 40 + 160/2 = 120.
    CXHyperLink* centred = MakeLink("https://example.com/", SS_CENTER | SS_CENTERIMAGE, rect);
    wxRect c = centred->GetRect();
    EXPECT_LE(std::abs((c.GetLeft() + c.GetRight()) - (rect.GetLeft() + rect.GetRight())), 1);
    EXPECT_LE(std::abs((c.GetTop() + c.GetBottom()) - (rect.GetTop() + rect.GetBottom())), 1);
    EXPECT_LE(c.GetWidth() - w, 1);

    // A longer target text set later grows the link to the right.
    left->SetLabel("https://example.com/a/much/longer/address");
    // Setting a longer label and target after creation refits the link: the left edge stays at 40
    // and the width grows.
    left->SetTargetUrl("https://example.com/a/much/longer/address");
    EXPECT_EQ(left->GetRect().GetLeft(), 40);
    EXPECT_GT(left->GetRect().GetWidth(), w);
}

TEST_F(HyperLinkTest, ParentHearsOfClicksOnlyWhenAsked)
{
    CXHyperLink* link = MakeLink("https://example.com/");
    int heard = 0;
    // heard counts only events whose int is the link's id 1038, so any other notification leaves
    // it unchanged.
    panel->Bind(WM_XHYPERLINK_CLICKED, [&](wxCommandEvent& e) { heard += e.GetInt() == 1038; });
    Click(link);
    EXPECT_EQ(heard, 0);
    link->EnableNotifyParent(TRUE);
    Click(link);
    EXPECT_EQ(heard, 1);
}

// What a screen reader finds, read in the program itself: a link named by the text it
// shows, told when that text changes, whose address is behind it and whose action opens
// it; and nothing of the link once it has gone, though the reader still holds it.
TEST_F(HyperLinkTest, AScreenReaderReadsTheLinkAndOpensIt)
{
    CXHyperLink* link = MakeLink("www.example.org");
    link->SetTargetUrl("https://www.example.org/start");
    AtkObject* own = HandedOutAccessible(link);
    ASSERT_NE(own, nullptr);
    // The extra reference keeps the accessible object alive after the link is destroyed, so the
    // defunct-object checks at the end have something to call. It is released at the end of the
    // test.
    g_object_ref(own);
    EXPECT_EQ(atk_object_get_role(own), ATK_ROLE_LINK);
    EXPECT_STREQ(atk_object_get_name(own), "www.example.org");
    // The hyperlink comes back as a new reference and is released at the end together with own.
    AtkHyperlink* address = atk_hyperlink_impl_get_hyperlink(ATK_HYPERLINK_IMPL(own));
    ASSERT_NE(address, nullptr);
    gchar* uri = atk_hyperlink_get_uri(address, 0);
    EXPECT_STREQ(uri, "https://www.example.org/start");
    g_free(uri);
    EXPECT_EQ(atk_hyperlink_get_end_index(address), 15);

    int renamed = 0;
    // The unary plus turns each captureless lambda into a plain function pointer for G_CALLBACK.
    // The last argument is the counter passed as user data.
    g_signal_connect(own, "property-change::accessible-name", G_CALLBACK(+[](AtkObject*, gpointer, gpointer count) {
                         ++*static_cast<int*>(count);
                     }), &renamed);
    link->SetLabel("Example & Co");
    EXPECT_EQ(renamed, 1);
    EXPECT_STREQ(atk_object_get_name(own), "Example & Co") << "an ampersand drawn is no mnemonic";

    int visitedNews = 0;
    g_signal_connect(own, "state-change::visited", G_CALLBACK(+[](AtkObject*, gchar*, gboolean, gpointer count) {
                         ++*static_cast<int*>(count);
                     }), &visitedNews);
    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(own)), 1);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(own), 0), "click");
    // The action reports success at once, but the opener is only called later while events are
    // pumped, so the test waits up to five seconds for it.
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(own), 0));
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.org/start"});
    AtkStateSet* states = atk_object_ref_state_set(own);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_VISITED));
    EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_FOCUSABLE)) << "Tab passes a link by";
    g_object_unref(states);
    EXPECT_EQ(visitedNews, 1);
    // A click that fails clears it, and says so.
    openerAnswer = false;
    Click(link);
    EXPECT_EQ(visitedNews, 2);
    EXPECT_EQ(beeps, 1);

    // A hidden link opens nothing.
    link->Hide();
    // While hidden, the link refuses its action. It is shown again so the teardown checks start
    // from a visible link.
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(own), 0));
    link->Show();

    link->Destroy();
    PumpEvents();
    // Once the widget is gone, the still-held object answers as an empty shell: no action, an
    // empty name, an invalid hyperlink and no URI. opened stays at two entries, the action's and
    // the failed click's.
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(own), 0));
    EXPECT_STREQ(atk_object_get_name(own), "");
    EXPECT_FALSE(atk_hyperlink_is_valid(address));
    EXPECT_EQ(atk_hyperlink_get_uri(address, 0), nullptr);
    EXPECT_EQ(opened.size(), 2u);
    g_object_unref(address);
    g_object_unref(own);
}

} // namespace
