#pragma once
// A screen reader's view of the program: a Python script using pyatspi, run on a session
// bus and an accessibility bus of the test's own (their sockets inside the test's
// folder), the way a reader asks. The program it reads is a second copy of the test,
// started by the script with the toolkit's accessibility bridge on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"

// Set in the copy of the program a reader starts, to the test's folder.
inline constexpr const char* kReaderChildEnv = "QV_READER_CHILD";

inline constexpr const char* kReaderBusConfig = R"XML(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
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

// The start of a reader script: takes the folder, this program and the child's test
// filter as its arguments, takes this session's accessibility bus, starts the child with
// kReaderChildEnv naming the folder, waits
// for the child's "ready" file and finds it on the bus as app. stop() writes "done" and
// waits for the child to end; finish() stops it and fails (exit 3) unless it ended cleanly. Exit 77: no accessibility bus answered; 2: the child did not
// start.
inline constexpr const char* kReaderPrelude = R"PY(
import os, subprocess, sys, time
from gi.repository import Gio, GLib
folder, program, child_filter = sys.argv[1], sys.argv[2], sys.argv[3]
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
env["QV_READER_CHILD"] = folder
child = subprocess.Popen([program, "--gtest_filter=" + child_filter], env=env,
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
        child.wait(60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
if not wait_for(os.path.join(folder, "ready"), 120):
    print("the program did not start", file=sys.stderr)
    stop()
    sys.exit(2)
import pyatspi
app = None
end = time.time() + 30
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
# Calls visit(obj, depth) on obj and all below it, but for what lies below an object for
# which visit returns False, a menu or a drop-down list.
def walk_tree(obj, visit, depth=0):
    if visit(obj, depth) is False or obj.getRoleName() in ("menu", "combo box"):
        return
    for i in range(obj.childCount):
        c = obj.getChildAtIndex(i)
        if c is not None:
            walk_tree(c, visit, depth + 1)
# The end of a reading: the program is ended, and must end cleanly.
def finish():
    stop()
    if child.returncode != 0:
        print("the program ended with %d" % child.returncode, file=sys.stderr)
        sys.exit(3)
)PY";

// In the copy of the program a reader started: the test's folder, with its final '/';
// elsewhere "".
inline std::string ReaderChildFolder()
{
    const char* folder = std::getenv(kReaderChildEnv);
    return folder ? std::string(folder) + "/" : std::string();
}

// Whether the machine can start the buses at all.
inline bool HaveReaderBus()
{
    return access("/usr/bin/dbus-run-session", X_OK) == 0 && access("/usr/libexec/at-spi-bus-launcher", X_OK) == 0;
}

// Runs the script with the folder (without its final '/'), this program and childFilter
// as its arguments; what it prints goes to "reader.out", its complaints to "reader.err",
// both in dir. Returns the script's exit code, or -1 when it did not end normally.
inline int RunReader(const TempDir& dir, const std::string& script, const std::string& childFilter)
{
    std::string folder = dir.Path();
    folder.pop_back();
    std::string config = kReaderBusConfig;
    config.replace(config.find("@DIR@"), 5, folder);
    dir.Write("bus.conf", config);
    dir.Write("reader.py", script);
    // The buses keep their sockets in the test's folder.
    std::string runtime = dir.Path() + "run";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string command = "cd '" + folder + "' && XDG_RUNTIME_DIR='" + runtime +
                          "' /usr/bin/dbus-run-session --config-file='" + dir.Path() + "bus.conf' -- /usr/bin/python3 '" +
                          dir.Path() + "reader.py' '" + folder + "' '" + self + "' '" + childFilter + "' >'" +
                          dir.Path() + "reader.out' 2>'" + dir.Path() + "reader.err'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a reader printed: a line each, its tab-separated fields padded with empty ones to
// width.
inline std::vector<std::vector<std::string>> ReaderLines(const std::string& text, size_t width)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, '\t');)
            fields.push_back(f);
        fields.resize(width);
        lines.push_back(fields);
    }
    return lines;
}

// The first of the objects read with that role and name, or null.
template <typename Node>
const Node* FindRead(const std::vector<Node>& nodes, const std::string& role, const std::string& name)
{
    for (const Node& n : nodes)
        if (n.role == role && n.name == name)
            return &n;
    return nullptr;
}
