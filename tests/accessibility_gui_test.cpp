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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>
#include <wx/app.h>

#include "app/CConverterDlg.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "platform/file_dialogs.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* CHILD_ENV = "QV_ACCESSIBILITY_CHILD";

// Started inside the test's buses, it starts the program, waits until it is ready, prints
// every object of its tree as "depth<TAB>role<TAB>name<TAB>actions<TAB>labelled-by", has
// the Add button's action done, and ends the program. Exit 77: no accessibility bus.
const char* kReader = R"PY(
import os, subprocess, sys, time
from gi.repository import Gio, GLib
folder, program = sys.argv[1], sys.argv[2]
# The bus launcher also posts its address on the display, where another test's session may
# have posted its own since: the program, the registry and the reader take this session's.
try:
    reply = Gio.bus_get_sync(Gio.BusType.SESSION, None).call_sync(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
        GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 30000, None)
    address = reply.unpack()[0]
    os.environ["AT_SPI_BUS_ADDRESS"] = address
    Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None).call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "UpdateActivationEnvironment",
        GLib.Variant("(a{ss})", ({"AT_SPI_BUS_ADDRESS": address},)), None, Gio.DBusCallFlags.NONE, 30000, None)
except GLib.Error as e:
    print("no accessibility bus: %s" % e.message, file=sys.stderr)
    sys.exit(77)
env = dict(os.environ)
env.pop("NO_AT_BRIDGE", None)
env["QV_ACCESSIBILITY_CHILD"] = folder
child = subprocess.Popen([program, "--gtest_filter=AccessibilityChild.*"], env=env,
                         stdout=open(os.path.join(folder, "child.log"), "w"), stderr=subprocess.STDOUT)
def wait_for(path, seconds):
    end = time.time() + seconds
    while time.time() < end and child.poll() is None:
        if os.path.exists(path):
            return True
        time.sleep(0.1)
    return os.path.exists(path)
def stop():
    open(os.path.join(folder, "done"), "w").close()
    try:
        child.wait(30)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
if not wait_for(os.path.join(folder, "ready"), 60):
    print("the program did not start", file=sys.stderr)
    stop()
    sys.exit(2)
import pyatspi
app = None
end = time.time() + 20
while app is None and time.time() < end:
    try:
        for a in pyatspi.Registry.getDesktop(0):
            if a is not None and a.get_process_id() == child.pid:
                app = a
    except Exception as e:
        last = e
    if app is None:
        time.sleep(0.2)
if app is None:
    print("no accessibility bus answered for the program", file=sys.stderr)
    stop()
    sys.exit(77)
add = None
def walk(obj, depth):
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
    if role in ("menu", "combo box"):
        return
    for i in range(obj.childCount):
        c = obj.getChildAtIndex(i)
        if c is not None:
            walk(c, depth + 1)
walk(app, 0)
sys.stdout.flush()
if add is not None:
    add.queryAction().doAction(0)
    wait_for(os.path.join(folder, "pressed"), 20)
stop()
if child.returncode != 0:
    print("the program ended with %d" % child.returncode, file=sys.stderr)
    sys.exit(3)
)PY";

const char* kBusConfig = R"XML(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)XML";

struct Node {
    int depth = 0;
    std::string role, name, actions, labelledBy;
};

std::vector<Node> ParseTree(const std::string& text)
{
    std::vector<Node> nodes;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, '\t');)
            fields.push_back(f);
        fields.resize(5);
        nodes.push_back({std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4]});
    }
    return nodes;
}

const Node* Find(const std::vector<Node>& nodes, const std::string& role, const std::string& name)
{
    for (const Node& n : nodes)
        if (n.role == role && n.name == name)
            return &n;
    return nullptr;
}

bool IsProgram(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

} // namespace

// Runs only inside the copy of this program that the next test starts: the main window
// with one source in the batch list, until the reader is done.
TEST(AccessibilityChild, ShowsTheMainWindowUntilRead)
{
    const char* env = std::getenv(CHILD_ENV);
    if (!env)
        GTEST_SKIP() << "started by Accessibility.ScreenReaderNamesTheControls";
    std::string folder = std::string(env) + "/";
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
    PumpUntil([] {
        wxTheApp->ProcessIdle();
        return wxTopLevelWindows.IsEmpty();
    }, std::chrono::seconds(5));
}

TEST(Accessibility, ScreenReaderNamesTheControls)
{
    if (!IsProgram("/usr/bin/dbus-run-session") || !IsProgram("/usr/libexec/at-spi-bus-launcher"))
        GTEST_SKIP() << "no session bus to start (dbus-run-session, at-spi2-core)";
    TempDir dir;
    std::string folder = dir.Path();
    folder.pop_back();
    std::string config = kBusConfig;
    config.replace(config.find("@DIR@"), 5, folder);
    dir.Write("bus.conf", config);
    dir.Write("reader.py", kReader);
    // The buses keep their sockets in the test's folder.
    std::string runtime = dir.Path() + "run";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string command = "cd '" + folder + "' && XDG_RUNTIME_DIR='" + runtime +
                          "' /usr/bin/dbus-run-session --config-file='" + dir.Path() + "bus.conf' -- /usr/bin/python3 '" +
                          dir.Path() + "reader.py' '" + folder + "' '" + self + "' >'" + dir.Path() +
                          "tree.txt' 2>'" + dir.Path() + "reader.err'";
    int status = std::system(command.c_str());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string errors = TempDir::Read(dir.Path() + "reader.err");
    if (code == 77)
        GTEST_SKIP() << "the accessibility bus did not start: " << errors;
    ASSERT_EQ(code, 0) << errors << "\nprogram:\n" << TempDir::Read(dir.Path() + "child.log");
    std::vector<Node> tree = ParseTree(TempDir::Read(dir.Path() + "tree.txt"));
    ASSERT_FALSE(tree.empty());

    // The skinned buttons: push buttons named by their captions, each with its action.
    for (const char* caption : {"Add", "Remove", "Up", "Down", "Convert", "Start"}) {
        const Node* button = Find(tree, "push button", caption);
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
        const Node* control = Find(tree, n.role, n.name);
        ASSERT_NE(control, nullptr) << n.role << " \"" << n.name << "\"";
        EXPECT_EQ(control->labelledBy, n.name) << n.role << " \"" << n.name << "\"";
    }
    EXPECT_EQ(Find(tree, "combo box", "150"), nullptr) << "a resolution list is named by its value";

    // The file list: a table whose cells are the row's texts.
    auto table = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.role == "table"; });
    ASSERT_NE(table, tree.end());
    std::vector<std::string> cells;
    for (auto it = table + 1; it != tree.end() && it->depth > table->depth; ++it)
        if (it->role == "table cell")
            cells.push_back(it->name);
    EXPECT_EQ(cells, (std::vector<std::string>{dir.Path() + "chart.ps", "1 KB", "-"}));
}
