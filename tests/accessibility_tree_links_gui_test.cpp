// What a screen reader reads of the folder picker's tree and of the links (the about page's
// two and the update dialog's download link), and what it hears as the keys move in the
// tree, asked over the accessibility bus the way a reader asks (AT-SPI through pyatspi).
// The program is a second copy of this test on buses of the test's own; it presses the
// keys itself, so it needs the display's keyboard and pointer to itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/dirctrl.h>
#include <wx/frame.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "app/CAbout.h"
#include "app/CUpDlg.h"
#include "batch/CDirdlg.h"
#include "platform/msgbox.h"
#include "platform/shell_open.h"
#include "support/focused_control.h"
#include "support/gui_pump.h"
#include "support/local_http_server.h"
#include "support/reader_bus.h"
#include "support/temp_dir.h"

namespace {

// After the prelude: prints the links and the tree's rows of interest, has each link's
// action done, then listens while the program moves in the tree by keys. Lines, tab
// separated:
//   link <when> <name> <states> <actions> <address>
//   row <when> <name> <states> <actions> <parent row's name> <role> <tree's role>
//   event <type> <source's name> <detail1> <name of the object the event carries>
const char* kReader = R"PY(
STATES = ((pyatspi.STATE_EXPANDABLE, "expandable"), (pyatspi.STATE_EXPANDED, "expanded"),
          (pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_FOCUSED, "focused"),
          (pyatspi.STATE_FOCUSABLE, "focusable"), (pyatspi.STATE_VISITED, "visited"),
          (pyatspi.STATE_SHOWING, "showing"), (pyatspi.STATE_DEFUNCT, "defunct"))
def states(o):
    s = o.getState()
    return ",".join(n for st, n in STATES if s.contains(st))
def actions(o):
    try:
        a = o.queryAction()
        return ",".join(a.getName(i) for i in range(a.nActions))
    except NotImplementedError:
        return ""
def address(o):
    try:
        return o.queryHyperlink().getURI(0) or ""
    except NotImplementedError:
        return ""
def parent_row(o):
    for r in o.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_NODE_CHILD_OF and r.getNTargets() > 0:
            return r.getTarget(0).name or ""
    return ""
def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")
trees, links = [], []
def visit(o, depth):
    role = o.getRoleName()
    if role in ("tree table", "tree"):
        trees.append(o)
        return False
    if role == "link":
        links.append(o)
walk_tree(app, visit)
def print_links(when):
    for l in links:
        print("\t".join(["link", when, clean(l.name), states(l), actions(l), address(l)]))
# By the folder each belongs to: the shared temporary folder shows others' folders too.
UNDER = {"tree": os.path.basename(folder), "alpha": "tree", "beta": "tree", "gamma": "tree", "inner": "beta"}
def print_rows(when):
    for t in trees:
        for i in range(t.childCount):
            c = t.getChildAtIndex(i)
            if c is not None and c.name in UNDER and parent_row(c) == UNDER[c.name]:
                print("\t".join(["row", when, clean(c.name), states(c), actions(c), clean(parent_row(c)),
                                 c.getRoleName(), t.getRoleName()]))
print_links("before")
print_rows("before")
sys.stdout.flush()

# Each link's action, as a reader's "activate" does: the program records what it opens.
opened = os.path.join(folder, "opened")
def opened_count():
    return len(open(opened).read().splitlines()) if os.path.exists(opened) else 0
for l in links:
    count = opened_count()
    l.queryAction().doAction(0)
    end = time.time() + 30
    while opened_count() == count and time.time() < end:
        time.sleep(0.1)
print_links("after")
sys.stdout.flush()

def our_alpha(t):
    for i in range(t.childCount):
        c = t.getChildAtIndex(i)
        if c is not None and c.name == "alpha" and parent_row(c) == "tree":
            return i
    return None
tree = next((t for t in trees if our_alpha(t) is not None), None)
if tree is None:
    stop()
    sys.exit(0)
events = []
def heard(e):
    try:
        source = e.source.name or ""
    except Exception:
        source = "?"
    carried = ""
    try:
        if e.any_data is not None and hasattr(e.any_data, "name"):
            carried = e.any_data.name or ""
    except Exception:
        pass
    events.append((e.type, source, e.detail1, carried))
pyatspi.Registry.registerEventListener(heard, "object:active-descendant-changed", "object:selection-changed",
                                       "object:state-changed:selected", "object:state-changed:expanded",
                                       "object:state-changed:focused")
context = GLib.MainContext.default()
def listen_until(done, seconds):
    end = time.time() + seconds
    while time.time() < end:
        while context.iteration(False):
            pass
        if done():
            return True
        time.sleep(0.05)
    return done()
def saw(kind, source=None, carried=None):
    return any(e[0] == kind and (source is None or e[1] == source) and (carried is None or e[3] == carried)
               for e in events)
# The program learns of a new listener on its own time: until then it sends nothing. A
# selection the reader makes itself shows when it has.
alpha = our_alpha(tree)
selection = tree.querySelection()
end = time.time() + 60
while not saw("object:selection-changed") and time.time() < end:
    selection.clearSelection()
    selection.selectChild(alpha)
    listen_until(lambda: saw("object:selection-changed"), 2)
print("\t".join(["probe", "heard" if saw("object:selection-changed") else "deaf"]))
del events[:]
open(os.path.join(folder, "keys"), "w").close()
listen_until(lambda: os.path.exists(os.path.join(folder, "keys-done")) and
             saw("object:active-descendant-changed", carried="beta") and
             saw("object:state-changed:expanded", source="beta"), 120)
for e in events:
    print("\t".join(["event", e[0], clean(e[1]), str(e[2]), clean(e[3])]))
print_rows("after")
sys.stdout.flush()
finish()
)PY";

struct Shown {
    std::string states, actions, extra, role, container;
};

// The links or rows printed at one moment, by name.
std::map<std::string, Shown> Printed(const std::vector<std::vector<std::string>>& lines, const std::string& kind,
                                     const std::string& when)
{
    std::map<std::string, Shown> shown;
    for (const auto& l : lines)
        if (l[0] == kind && l[1] == when)
            shown[l[2]] = {l[3], l[4], l[5], l[6], l[7]};
    return shown;
}

std::set<std::string> StatesOf(const std::string& list)
{
    std::set<std::string> states;
    std::istringstream in(list);
    for (std::string s; std::getline(in, s, ',');)
        states.insert(s);
    return states;
}

bool Has(const std::string& list, const char* state)
{
    return StatesOf(list).count(state) > 0;
}

wxTreeItemId Selected(CDirdlg& dlg)
{
    return dlg.m_wndShellTree->GetTreeCtrl()->GetSelection();
}

std::string SelectedName(CDirdlg& dlg)
{
    wxTreeItemId item = Selected(dlg);
    return item.IsOk() ? dlg.m_wndShellTree->GetTreeCtrl()->GetItemText(item).utf8_string() : "";
}

// In the child: a click into the selected row, then Down and Right, each waited for.
void MoveByKeys(CDirdlg& dlg)
{
    wxTreeCtrl* tree = dlg.m_wndShellTree->GetTreeCtrl();
    wxUIActionSimulator sim;
    wxRect row;
    ASSERT_TRUE(tree->GetBoundingRect(Selected(dlg), row, true));
    sim.MouseMove(tree->ClientToScreen(wxPoint(row.x + row.width / 2, row.y + row.height / 2)));
    PumpEvents();
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return FocusedControl(&dlg) == tree; }));
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return SelectedName(dlg) == "beta"; })) << SelectedName(dlg);
    sim.Char(WXK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return tree->IsExpanded(Selected(dlg)); }));
}

} // namespace

// Runs only inside the copy of this program that the next test starts: the about page,
// the update dialog with a download link and the folder picker, until the reader is done.
TEST(ReaderChild, ShowsThePickerAndTheLinksUntilRead)
{
    std::string folder = ReaderChildFolder();
    if (folder.empty())
        GTEST_SKIP() << "started by ScreenReader.ReadsThePickersTreeAndTheLinks";
    for (const char* sub : {"tree/alpha", "tree/beta/inner", "tree/gamma"})
        std::filesystem::create_directories(folder + sub);
    // What a link opens is recorded, never opened.
    SetShellOpener([folder](const std::string& uri) {
        std::ofstream(folder + "opened", std::ios::app) << uri << "\n";
        return true;
    });

    auto* frame = new wxFrame(nullptr, wxID_ANY, "About", wxPoint(660, 0), wxSize(600, 460));
    auto* about = new CAbout();
    about->Create(frame);
    about->Show();
    frame->Show();

    LocalHttpServer::Reply newer;
    newer.body = "5.7";
    LocalHttpServer server(newer);
    setenv("QUORVANE_UPDATE_SERVER", server.Address().c_str(), 1);
    auto* update = new CUpDlg(nullptr);
    update->OnInitDialog();
    unsetenv("QUORVANE_UPDATE_SERVER");
    update->Move(660, 520);
    update->Show();
    std::ofstream(folder + "download") << server.Address() + UPDATE_DOWNLOAD_PATH;

    CDirdlg::SetModalScript([&](CDirdlg& dlg) {
        dlg.Move(0, 0);
        dlg.Show();
        dlg.Raise();
        dlg.SelectFolder(folder + "tree/alpha");
        dlg.m_wndShellTree->GetTreeCtrl()->EnsureVisible(Selected(dlg));
        EXPECT_TRUE(PumpUntil([&] { return dlg.IsShownOnScreen() && frame->IsShownOnScreen(); }));
        std::ofstream(folder + "ready").close();
        if (PumpUntil([&] { return std::filesystem::exists(folder + "keys"); }, std::chrono::seconds(180))) {
            MoveByKeys(dlg);
            std::ofstream(folder + "keys-done").close();
        }
        PumpUntil([&] { return std::filesystem::exists(folder + "done"); }, std::chrono::seconds(180));
        return IDCANCEL;
    });
    {
        CDirdlg dlg;
        std::strncpy(dlg.m_szSettingsFile, (folder + "Settings.ini").c_str(), sizeof dlg.m_szSettingsFile - 1);
        dlg.DoModal();
    }
    CDirdlg::SetModalScript({});
    SetShellOpener({});
    update->Destroy();
    frame->Destroy();
    PumpUntilNoTopLevelWindows();
}

TEST(ScreenReader, ReadsThePickersTreeAndTheLinks)
{
    if (!HaveReaderBus())
        GTEST_SKIP() << "no session bus to start (dbus-run-session, at-spi2-core)";
    TempDir dir;
    int code = RunReader(dir, std::string(kReaderPrelude) + kReader, "ReaderChild.*");
    std::string errors = TempDir::Read(dir.File("reader.err"));
    if (code == 77)
        GTEST_SKIP() << "the accessibility bus did not start: " << errors;
    ASSERT_EQ(code, 0) << errors << "\nprogram:\n" << TempDir::Read(dir.File("child.log"));
    std::string out = TempDir::Read(dir.File("reader.out"));
    auto lines = ReaderLines(out, 8);

    // The links: named by the text drawn, their address behind them, a click that opens
    // it; labels still, which Tab passes by. Opened once, they read as visited.
    std::string download = TempDir::Read(dir.File("download"));
    const std::map<std::string, std::string> addresses = {
        {"support@norvenza.com", "mailto:support@norvenza.com"},
        {HOME_PAGE_ADDRESS, HOME_PAGE_ADDRESS},
        {download, download},
    };
    auto before = Printed(lines, "link", "before");
    auto after = Printed(lines, "link", "after");
    EXPECT_EQ(before.size(), addresses.size()) << out;
    for (const auto& [name, address] : addresses) {
        SCOPED_TRACE(name);
        ASSERT_EQ(before.count(name), 1u) << out;
        EXPECT_EQ(before[name].extra, address);
        EXPECT_EQ(before[name].actions, "click");
        EXPECT_FALSE(Has(before[name].states, "focusable")) << before[name].states;
        EXPECT_FALSE(Has(before[name].states, "visited")) << before[name].states;
        EXPECT_TRUE(Has(after[name].states, "visited")) << after[name].states;
    }
    std::vector<std::string> opened;
    std::istringstream record(TempDir::Read(dir.File("opened")));
    for (std::string uri; std::getline(record, uri);)
        opened.push_back(uri);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{download, HOME_PAGE_ADDRESS, "mailto:support@norvenza.com"}));

    // The picker's tree: a tree of folders, each named by its name under the folder it
    // belongs to, with its expanded and selected states.
    auto rows = Printed(lines, "row", "before");
    ASSERT_EQ(rows.count("alpha"), 1u) << out;
    EXPECT_EQ(rows["alpha"].container, "tree table");
    EXPECT_EQ(rows["alpha"].role, "table cell");
    EXPECT_TRUE(Has(rows["tree"].states, "expanded")) << rows["tree"].states;
    EXPECT_TRUE(Has(rows["alpha"].states, "selected")) << rows["alpha"].states;
    EXPECT_EQ(rows["alpha"].extra, "tree");
    EXPECT_EQ(rows["beta"].extra, "tree");
    EXPECT_TRUE(Has(rows["beta"].states, "expandable")) << rows["beta"].states;
    EXPECT_FALSE(Has(rows["beta"].states, "expanded")) << rows["beta"].states;
    EXPECT_FALSE(Has(rows["beta"].states, "selected")) << rows["beta"].states;
    EXPECT_EQ(rows["beta"].actions, "expand or contract");
    EXPECT_EQ(rows.count("inner"), 0u) << "a folder inside a collapsed one is shown";

    // Down, then Right, announced as the toolkit's own tree views do.
    ASSERT_NE(out.find("probe\theard"), std::string::npos) << "the program never told the reader\n" << out;
    struct Event {
        const char* type;
        const char* source;
        const char* detail;
        const char* carried;
    };
    const Event expected[] = {
        {"object:active-descendant-changed", "", nullptr, "beta"},
        {"object:state-changed:focused", "beta", "1", ""},
        {"object:state-changed:selected", "beta", "1", ""},
        {"object:state-changed:selected", "alpha", "0", ""},
        {"object:selection-changed", "", nullptr, ""},
        {"object:state-changed:expanded", "beta", "1", ""},
    };
    for (const Event& e : expected) {
        bool found = std::any_of(lines.begin(), lines.end(), [&](const std::vector<std::string>& l) {
            return l[0] == "event" && l[1] == e.type && l[2] == e.source && (!e.detail || l[3] == e.detail) &&
                   l[4] == e.carried;
        });
        EXPECT_TRUE(found) << e.type << " of \"" << e.source << "\" carrying \"" << e.carried << "\"\n" << out;
    }
    rows = Printed(lines, "row", "after");
    for (const char* state : {"selected", "focused", "expanded"})
        EXPECT_TRUE(Has(rows["beta"].states, state)) << state << " " << rows["beta"].states;
    EXPECT_FALSE(Has(rows["alpha"].states, "selected")) << rows["alpha"].states;
    ASSERT_EQ(rows.count("inner"), 1u) << out;
    EXPECT_EQ(rows["inner"].extra, "beta");
}
