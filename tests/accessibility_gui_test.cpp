// What a screen reader reads of the main window, asked over the accessibility bus the way
// a reader asks (AT-SPI, through python3-pyatspi): the program runs as a second copy of
// this test, on a session bus and accessibility bus of the test's own inside its
// temporary folder, with the toolkit's accessibility bridge on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>

#include "app/CConverterDlg.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "platform/file_dialogs.h"
#include "support/gui_pump.h"
#include "support/reader_bus.h"
#include "support/temp_dir.h"

namespace {

// After the prelude: prints every object of the program's tree as
// "depth<TAB>role<TAB>name<TAB>actions<TAB>labelled-by", has the Add button's action
// done, and ends the program.
const char* kReader = R"PY(
add = None
def visit(obj, depth):
    global add
    role, name = obj.getRoleName(), obj.name or ""
    actions = []
    try:
        action = obj.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    labels = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name or "" for i in range(relation.getNTargets())]
    print("%d\t%s\t%s\t%s\t%s" % (depth, role, name.replace("\t", " "), ",".join(actions), "|".join(labels)))
    if role == "push button" and name == "Add":
        add = obj
walk_tree(app, visit)
sys.stdout.flush()
if add is not None:
    add.queryAction().doAction(0)
    wait_for(os.path.join(folder, "pressed"), 20)
finish()
)PY";

struct Node {
    int depth = 0;
    std::string role, name, actions, labelledBy;
};

std::vector<Node> ParseTree(const std::string& text)
{
    std::vector<Node> nodes;
    for (const auto& f : ReaderLines(text, 5))
        nodes.push_back({std::atoi(f[0].c_str()), f[1], f[2], f[3], f[4]});
    return nodes;
}

} // namespace

// Runs only inside the copy of this program that the next test starts: the main window
// with one source in the batch list, until the reader is done.
TEST(AccessibilityChild, ShowsTheMainWindowUntilRead)
{
    std::string folder = ReaderChildFolder();
    if (folder.empty())
        GTEST_SKIP() << "started by Accessibility.ScreenReaderNamesTheControls";
    SetSettingsPath(folder + "Settings.ini");
    SetFileDialogScript([&](const FileDialogCall& call) {
        std::ofstream(folder + "pressed") << (call.kind == FileDialogKind::OpenFiles ? "open files" : call.title);
        return FileDialogAnswer{};
    });
    auto* dlg = new CConverterDlg();
    ASSERT_TRUE(dlg->Create());
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsShownOnScreen(); }, std::chrono::seconds(10)));
    auto* batch = static_cast<CVostrel*>(dlg->GetPage(1));
    std::string source = folder + "chart.ps";
    std::ofstream(source) << "%!PS\nshowpage\n";
    batch->AddFile(source.c_str());
    batch->FinishAdd();
    PumpEvents();
    std::ofstream(folder + "ready").close();
    PumpUntil([&] { return std::filesystem::exists(folder + "done"); }, std::chrono::seconds(120));
    dlg->OnBusyState(0, 0);
    dlg->Close();
    PumpUntilNoTopLevelWindows(std::chrono::seconds(5));
}

TEST(Accessibility, ScreenReaderNamesTheControls)
{
    if (!HaveReaderBus())
        GTEST_SKIP() << "no session bus to start (dbus-run-session, at-spi2-core)";
    TempDir dir;
    int code = RunReader(dir, std::string(kReaderPrelude) + kReader, "AccessibilityChild.*");
    std::string errors = TempDir::Read(dir.Path() + "reader.err");
    if (code == 77)
        GTEST_SKIP() << "the accessibility bus did not start: " << errors;
    ASSERT_EQ(code, 0) << errors << "\nprogram:\n" << TempDir::Read(dir.Path() + "child.log");
    std::vector<Node> tree = ParseTree(TempDir::Read(dir.Path() + "reader.out"));
    ASSERT_FALSE(tree.empty());

    // The skinned buttons: push buttons named by their captions, each with its action.
    for (const char* caption : {"Add", "Remove", "Up", "Down", "Convert", "Start"}) {
        const Node* button = FindRead(tree, "push button", caption);
        ASSERT_NE(button, nullptr) << caption << " is no named push button";
        EXPECT_EQ(button->actions, "click") << caption;
        EXPECT_EQ(button->labelledBy, "") << caption;
    }
    // The reader's press is a click: Add asks for the files to add.
    EXPECT_EQ(TempDir::Read(dir.Path() + "pressed"), "open files");

    // Edits and drop-down lists: named by the label before them, and labelled by it.
    struct Named {
        const char* role;
        const char* name;
    };
    for (Named n : {Named{"text", "Destination folder"}, Named{"text", "Width"}, Named{"text", "Height"},
                    Named{"combo box", "XDPI"}, Named{"combo box", "YDPI"}, Named{"combo box", "Size"},
                    Named{"combo box", "Type"}, Named{"combo box", "Colors"}, Named{"text", "Input Folder:"},
                    Named{"text", "Out Folder:"}, Named{"text", "Monitoring interval"},
                    Named{"combo box", "Image Type"}, Named{"combo box", "After Conversion:"},
                    Named{"combo box", "If output file exists:"}, Named{"text", "Record Log"}}) {
        const Node* control = FindRead(tree, n.role, n.name);
        ASSERT_NE(control, nullptr) << n.role << " \"" << n.name << "\"";
        EXPECT_EQ(control->labelledBy, n.name) << n.role << " \"" << n.name << "\"";
    }
    EXPECT_EQ(FindRead(tree, "combo box", "150"), nullptr) << "a resolution list is named by its value";

    // The file list: a table whose cells are the row's texts.
    auto table = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.role == "table"; });
    ASSERT_NE(table, tree.end());
    std::vector<std::string> cells;
    for (auto it = table + 1; it != tree.end() && it->depth > table->depth; ++it)
        if (it->role == "table cell")
            cells.push_back(it->name);
    EXPECT_EQ(cells, (std::vector<std::string>{dir.Path() + "chart.ps", "1 KB", "-"}));
}
