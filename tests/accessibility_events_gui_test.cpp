// What a screen reader hears while the program works, and whether each control reads as
// its own: the program runs as a second copy of this test on a session bus and an
// accessibility bus of the test's own, and a reader (python3-pyatspi) reads its whole
// tree, listens to its events and presses its buttons as a screen reader does: Convert
// runs a real conversion of a three-page source, Start starts the folder monitor and
// Stop stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <wx/app.h>

#include "app/CConverterDlg.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "support/gui_pump.h"
#include "support/reader_bus.h"
#include "support/temp_dir.h"

namespace {

// After the prelude: prints the tree as
//   node<TAB>depth<TAB>role<TAB>name<TAB>visible(0/1)<TAB>labelled-by names<TAB>group size
// (visible: shown by its page, whether or not that page is the one shown now)
// then presses Convert and prints every event heard until the run is over, has the
// monitor page shown, presses Start and then Stop, and prints those events, as
//   event<TAB>phase<TAB>type<TAB>role<TAB>index in parent<TAB>value<TAB>name when heard
const char* kReader = R"PY(
phase = "start"
heard = []
def on_event(event):
    try:
        if event.source.getApplication().get_process_id() != child.pid:
            return
        role = event.source.getRoleName()
        index = event.source.getIndexInParent()
        name = event.source.name or ""
    except Exception:
        role, index, name = "gone", -1, ""
    value = event.any_data if isinstance(event.any_data, str) else str(event.detail1)
    heard.append((phase, event.type, role, index, value, name))
pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                       "object:state-changed:enabled", "object:state-changed:sensitive")

buttons = {}
def visit(obj, depth):
    role, name = obj.getRoleName(), obj.name or ""
    labels, group = [], 0
    for relation in obj.getRelationSet():
        kind = relation.getRelationType()
        targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
        if kind == pyatspi.RELATION_LABELLED_BY:
            labels += [t.name or "" for t in targets]
        elif kind == pyatspi.RELATION_MEMBER_OF:
            group = len(targets)
    visible = 1 if obj.getState().contains(pyatspi.STATE_VISIBLE) else 0
    print("node\t%d\t%s\t%s\t%d\t%s\t%d" % (depth, role, name.replace("\t", " "), visible, "|".join(labels), group))
    if role == "push button" and name in ("Convert", "Start"):
        buttons[name] = obj
walk_tree(app, visit)
sys.stdout.flush()

context = GLib.MainContext.default()
def hear_until(done, seconds):
    end = time.time() + seconds
    while time.time() < end and not done():
        while context.iteration(False):
            pass
        time.sleep(0.02)
    return done()
def said(p, role, value):
    return any(e[0] == p and e[2] == role and e[4] == value for e in heard)

# The batch run: Convert, then the run's cells, then Convert again.
phase = "batch"
buttons["Convert"].queryAction().doAction(0)
hear_until(lambda: said("batch", "push button", "Stop") and said("batch", "push button", "Convert")
           and said("batch", "table cell", "Completed"), 120)

# The monitor: its page shown, Start, then Stop once Start has become Stop.
phase = "monitor"
open(os.path.join(folder, "show-monitor"), "w").close()
wait_for(os.path.join(folder, "monitor-shown"), 30)
buttons["Start"].queryAction().doAction(0)
if hear_until(lambda: said("monitor", "push button", "Stop"), 60):
    buttons["Start"].queryAction().doAction(0)
    hear_until(lambda: said("monitor", "push button", "Start"), 60)
hear_until(lambda: False, 0.5)  # what is still on its way
for e in heard:
    print("event\t%s\t%s\t%s\t%d\t%s\t%s" % e)
sys.stdout.flush()
finish()
)PY";

// A three-page source: the run writes its status cell once per page.
const char* kThreePages = "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                          "72 700 moveto (One) show showpage\n72 700 moveto (Two) show showpage\n"
                          "72 700 moveto (Three) show showpage\n";

struct Node {
    int depth = 0;
    std::string role, name;
    bool visible = false;
    std::string labelledBy;
    int groupSize = 0;
};

struct Heard {
    std::string phase, type, role;
    int index = -1;
    std::string value, name;
};

struct Reading {
    std::vector<Node> tree;
    std::vector<Heard> events;
};

Reading Parse(const std::string& text)
{
    Reading reading;
    for (const auto& f : ReaderLines(text, 8)) {
        if (f[0] == "node")
            reading.tree.push_back({std::atoi(f[1].c_str()), f[2], f[3], f[4] == "1", f[5], std::atoi(f[6].c_str())});
        else if (f[0] == "event")
            reading.events.push_back({f[1], f[2], f[3], std::atoi(f[4].c_str()), f[5], f[6]});
    }
    return reading;
}

// The values one kind of event carried from one role, in the order they were heard; from
// one control only when it is named.
std::vector<std::string> Values(const std::vector<Heard>& events, const std::string& phase, const std::string& type,
                                const std::string& role, const std::string& name = "")
{
    std::vector<std::string> values;
    for (const Heard& e : events)
        if (e.phase == phase && e.type == type && e.role == role && (name.empty() || e.name == name))
            values.push_back(e.value);
    return values;
}

// The reading, done once for all the cases below: a run of the program takes a while.
class ScreenReaderHearing : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!HaveReaderBus()) {
            s_skip = "no session bus to start (dbus-run-session, at-spi2-core)";
            return;
        }
        s_dir = new TempDir;
        s_code = RunReader(*s_dir, std::string(kReaderPrelude) + kReader, "AccessibilityEventsChild.*");
        s_errors = TempDir::Read(s_dir->Path() + "reader.err") + "\nprogram:\n" +
                   TempDir::Read(s_dir->Path() + "child.log");
        if (s_code == 77)
            s_skip = "the accessibility bus did not start: " + s_errors;
        s_reading = Parse(TempDir::Read(s_dir->Path() + "reader.out"));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        ASSERT_EQ(s_code, 0) << s_errors;
        ASSERT_FALSE(s_reading.tree.empty()) << s_errors;
    }

    static inline TempDir* s_dir = nullptr;
    static inline int s_code = -1;
    static inline std::string s_skip, s_errors;
    static inline Reading s_reading;
};

} // namespace

// Runs only inside the copy of this program that the reader starts: the main window with
// a three-page source in the batch list and the monitor set to watch an empty folder
// every minute, until the reader is done.
TEST(AccessibilityEventsChild, WorksUntilRead)
{
    std::string folder = ReaderChildFolder();
    if (folder.empty())
        GTEST_SKIP() << "started by ScreenReaderHearing";
    std::filesystem::create_directories(folder + "watched");
    std::filesystem::create_directories(folder + "images");
    std::ofstream(folder + "Settings.ini") << "[Settings]\ntype=6\nxdpi=72\nydpi=72\ninput=" << folder
                                           << "watched/\ndoutput=" << folder << "images/\nrunsec=1\nsecond=60\n";
    SetSettingsPath(folder + "Settings.ini");
    auto* dlg = new CConverterDlg();
    ASSERT_TRUE(dlg->Create());
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsShownOnScreen(); }));
    auto* batch = static_cast<CVostrel*>(dlg->GetPage(1));
    std::string source = folder + "three.ps";
    std::ofstream(source) << kThreePages;
    batch->AddFile(source.c_str());
    batch->FinishAdd();
    PumpEvents();
    std::ofstream(folder + "ready").close();
    PumpUntil(
        [&] {
            if (std::filesystem::exists(folder + "show-monitor") && dlg->GetCurrentPage() != 2 && !dlg->IsBusy()) {
                wxRect tab = dlg->GetTabRect(2);
                dlg->OnLButtonUp(tab.GetPosition() + wxPoint(tab.width / 2, tab.height / 2));
                if (dlg->GetCurrentPage() == 2)
                    std::ofstream(folder + "monitor-shown").close();
            }
            return std::filesystem::exists(folder + "done");
        },
        std::chrono::seconds(400));
    dlg->OnBusyState(0, 0);
    dlg->Close();
    PumpUntilNoTopLevelWindows();
}

// Convert becomes Stop and Stop becomes Convert again: a reader that keeps the names it
// has read hears of both, and of the controls the run disables and enables again.
TEST_F(ScreenReaderHearing, ConvertAndStopAreAnnounced)
{
    const auto& events = s_reading.events;
    std::vector<std::string> names = Values(events, "batch", "object:property-change:accessible-name", "push button");
    ASSERT_EQ(names, (std::vector<std::string>{"Stop", "Convert"}));
    // Add goes grey for the run and comes back.
    EXPECT_EQ(Values(events, "batch", "object:state-changed:enabled", "push button", "Add"),
              (std::vector<std::string>{"0", "1"}));
}

// Start becomes Stop; pressing Stop greys the button until the monitor has stopped, and
// then it is Start again, enabled.
TEST_F(ScreenReaderHearing, StartAndStopAreAnnounced)
{
    const auto& events = s_reading.events;
    std::vector<std::string> order;
    for (const Heard& e : events)
        if (e.phase == "monitor" && e.role == "push button" && (e.name == "Start" || e.name == "Stop") &&
            (e.type == "object:property-change:accessible-name" || e.type == "object:state-changed:enabled"))
            order.push_back((e.type == "object:state-changed:enabled" ? "enabled " : "name ") + e.value);
    EXPECT_EQ(order, (std::vector<std::string>{"name Stop", "enabled 0", "name Start", "enabled 1"}));
}

// The status cell of the row being converted tells each change, as the screen draws it:
// a percentage with its unit, then Completed.
TEST_F(ScreenReaderHearing, StatusCellChangesAreAnnounced)
{
    std::vector<std::string> status;
    for (const Heard& e : s_reading.events)
        if (e.phase == "batch" && e.type == "object:property-change:accessible-name" && e.role == "table cell") {
            EXPECT_EQ(e.index, 2) << "only the first row's status cell changes: " << e.value;
            status.push_back(e.value);
        }
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Completed");
    // "1" as the row starts, then one value per page (33, 66, 100): the changes made while
    // the program was busy are told once, so not every step need be heard, but the row's
    // start is (the pages render in between), and every step as its percentage.
    EXPECT_EQ(status.front(), "1%") << testing::PrintToString(status);
    for (size_t i = 0; i + 1 < status.size(); ++i)
        EXPECT_TRUE(!status[i].empty() && status[i].back() == '%') << status[i];
}

// The list is named by its heading; every control reads by its own label or caption.
TEST_F(ScreenReaderHearing, EveryControlReadsAsItsOwn)
{
    const auto& tree = s_reading.tree;
    auto table = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.role == "table"; });
    ASSERT_NE(table, tree.end());
    EXPECT_EQ(table->name, "PS Files (1)");

    struct Named {
        const char* role;
        const char* name;
        const char* labelledBy;
    };
    for (Named n : {Named{"slider", "Quality", "Quality"}, Named{"slider", "JPEG", "JPEG"},
                    Named{"push button", "Check for Updates...", ""}, Named{"push button", "Help", ""},
                    Named{"check box", "Start with windows", ""}, Named{"radio button", "None", ""},
                    Named{"radio button", "Save in the same folder as source", ""},
                    Named{"push button", "Start", ""}}) {
        const Node* control = FindRead(tree, n.role, n.name);
        ASSERT_NE(control, nullptr) << n.role << " \"" << n.name << "\"";
        EXPECT_EQ(control->labelledBy, n.labelledBy) << n.role << " \"" << n.name << "\"";
    }

    // On every page, each control the reader reaches is named, and a label naming it is its
    // own name: a neighbouring text never stands for it.
    for (const Node& n : tree) {
        static const char* const kControls[] = {"push button", "check box", "radio button", "slider",
                                                "text",        "combo box", "table"};
        if (!n.visible || std::find(std::begin(kControls), std::end(kControls), n.role) == std::end(kControls))
            continue;
        EXPECT_NE(n.name, "") << "an unnamed " << n.role;
        if (!n.labelledBy.empty()) {
            EXPECT_EQ(n.labelledBy, n.name) << n.role;
        }
    }
}

// A radio group holds the radios the page shows: two for the output, seven compressions.
TEST_F(ScreenReaderHearing, RadioGroupsHoldWhatThePageShows)
{
    std::map<std::string, int> groups;
    for (const Node& n : s_reading.tree)
        if (n.role == "radio button" && n.visible)
            groups[n.name] = n.groupSize;
    std::map<std::string, int> expected{{"Save in the same folder as source", 2},
                                        {"Destination folder", 2},
                                        {"None", 7},
                                        {"LZW", 7},
                                        {"Packbits", 7},
                                        {"RLE", 7},
                                        {"CCITT G3", 7},
                                        {"CCITT G4", 7},
                                        {"JPEG", 7}};
    EXPECT_EQ(groups, expected) << "the page opens on TIFF, which shows the compressions";
}
