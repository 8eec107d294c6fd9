// The logind backend against a stand-in logind served peer-to-peer on a socket of the
// test's own: the real request code runs, and the machine's bus is never reached.
#include <cstdlib>
#include <future>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/power.h"
#include "support/temp_dir.h"

namespace {

// Interface order matters: OnNewConnection takes interfaces[0], [1] and [2] by position as
// Manager, Session and User, and GDBus checks each incoming call and property read against these
// signatures.
const char* const kLogindXml = R"(<node>
  <interface name='org.freedesktop.login1.Manager'>
    <method name='PowerOff'><arg type='b' direction='in'/></method>
    <method name='Suspend'><arg type='b' direction='in'/></method>
    <method name='Reboot'><arg type='b' direction='in'/></method>
    <method name='TerminateSession'><arg type='s' direction='in'/></method>
    <method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>
    <method name='GetUser'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>
  </interface>
  <interface name='org.freedesktop.login1.Session'>
    <property name='Id' type='s' access='read'/>
  </interface>
  <interface name='org.freedesktop.login1.User'>
    <property name='Display' type='(so)' access='read'/>
  </interface>
</node>)";

// A logind that records every call, in a thread of its own. GDBus checks every call
// against the interface description, so a wrong signature fails as it would on the bus.
class FakeLogind {
public:
    // Builds the context, loop and node info on the calling thread, then runs the server on its
    // own thread; the constructor blocks on the future until that thread publishes the client
    // address, so Address() is ready once construction returns.
    explicit FakeLogind(const std::string& socketPath)
    {
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_info = g_dbus_node_info_new_for_xml(kLogindXml, nullptr);
        std::promise<std::string> address;
        m_thread = std::thread([this, socketPath, &address] {
            // Making this context the thread default ties the server's and its connections'
            // callbacks to this thread, where m_loop dispatches them.
            g_main_context_push_thread_default(m_context);
            gchar* guid = g_dbus_generate_guid();
            std::string listen = "unix:path=" + socketPath;
            m_server = g_dbus_server_new_sync(listen.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid, nullptr, nullptr, nullptr);
            g_free(guid);
            g_signal_connect(m_server, "new-connection", G_CALLBACK(OnNewConnection), this);
            g_dbus_server_start(m_server);
            // The promise is fulfilled before the loop starts, which releases the waiting
            // constructor; the promise itself lives on the constructor's stack and is touched only
            // here.
            address.set_value(g_dbus_server_get_client_address(m_server));
            // Runs until the destructor quits the loop; the teardown after it (stop, close
            // connections, unref) then happens on this same thread and context.
            g_main_loop_run(m_loop);
            g_dbus_server_stop(m_server);
            for (GDBusConnection* c : m_connections) {
                g_dbus_connection_close_sync(c, nullptr, nullptr);
                g_object_unref(c);
            }
            g_object_unref(m_server);
            g_main_context_pop_thread_default(m_context);
        });
        m_address = address.get_future().get();
    }
    // Quitting and joining first makes the server thread finish its teardown before the loop,
    // context and node info it uses are released.
    ~FakeLogind()
    {
        g_main_loop_quit(m_loop);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
        g_dbus_node_info_unref(m_info);
    }

    const std::string& Address() const { return m_address; }
    // Returns a copy under the lock, because calls are recorded on the server thread while tests
    // read them on their own.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    // What the stand-in answers.
    bool knowsProcess = true;      // GetSessionByPID finds our session
    // Any method whose name equals this answers AccessDenied; empty matches no method.
    std::string refuse;            // this method answers with an error
    // Returned as the Session.Id property, so the expected TerminateSession argument is 'c7'.
    std::string sessionId = "c7";  // Id of our session
    // First member of the User.Display property; the path beside it is fixed.
    std::string displayId = "4";   // the user's display session

private:
    // Each new client connection gets the same three objects with one shared vtable; the
    // connection is ref'd and kept so it stays open until the server thread closes it, and
    // returning TRUE claims it.
    static gboolean OnNewConnection(GDBusServer*, GDBusConnection* connection, gpointer self)
    {
        auto* fake = static_cast<FakeLogind*>(self);
        // Method calls and property reads are handled; there is no property setter.
        static const GDBusInterfaceVTable vtable = {OnMethod, OnGetProperty, nullptr, {}};
        g_dbus_connection_register_object(connection, "/org/freedesktop/login1", fake->m_info->interfaces[0], &vtable,
                                          fake, nullptr, nullptr);
        g_dbus_connection_register_object(connection, "/org/freedesktop/login1/session/ours",
                                          fake->m_info->interfaces[1], &vtable, fake, nullptr, nullptr);
        g_dbus_connection_register_object(connection, "/org/freedesktop/login1/user/_0", fake->m_info->interfaces[2],
                                          &vtable, fake, nullptr, nullptr);
        fake->m_connections.push_back(G_DBUS_CONNECTION(g_object_ref(connection)));
        return TRUE;
    }

    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }

    // Records before answering, so refused calls appear in Calls() too. GetSessionByPID is
    // recorded as "ours" or "other" by comparing with getpid(), keeping expectations free of the
    // real pid; other methods record their printed arguments, e.g. "PowerOff (false,)".
    static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        auto* fake = static_cast<FakeLogind*>(self);
        std::string name = method;
        if (name == "GetSessionByPID") {
            guint32 pid = 0;
            g_variant_get(parameters, "(u)", &pid);
            fake->Record(name + (pid == static_cast<guint32>(getpid()) ? " ours" : " other"));
        } else {
            gchar* args = g_variant_print(parameters, FALSE);
            fake->Record(name + " " + args);
            g_free(args);
        }
        if (name == fake->refuse || (name == "GetSessionByPID" && !fake->knowsProcess)) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", "no");
            return;
        }
        // Lookups return fixed object paths registered in OnNewConnection; every other method gets
        // an empty reply.
        if (name == "GetSessionByPID")
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(o)", "/org/freedesktop/login1/session/ours"));
        else if (name == "GetUser")
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/org/freedesktop/login1/user/_0"));
        else
            g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Records e.g. "Get org.freedesktop.login1.Session.Id"; Id answers sessionId, and any other
    // property, which can only be User.Display here, answers (displayId, display session path).
    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                   const gchar* property, GError**, gpointer self)
    {
        auto* fake = static_cast<FakeLogind*>(self);
        fake->Record(std::string("Get ") + interface + "." + property);
        if (std::string(property) == "Id")
            return g_variant_new_string(fake->sessionId.c_str());
        return g_variant_new("(so)", fake->displayId.c_str(), "/org/freedesktop/login1/session/display");
    }

    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusNodeInfo* m_info = nullptr;
    GDBusServer* m_server = nullptr;
    std::vector<GDBusConnection*> m_connections;
    std::thread m_thread;
    std::string m_address;
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// SetUp clears XDG_SESSION_ID so the environment fallback is taken only where a test sets it. tmp
// is declared before logind, which needs tmp's path for its socket.
class LogindBackendTest : public testing::Test {
protected:
    void SetUp() override { unsetenv("XDG_SESSION_ID"); }
    TempDir tmp;
    FakeLogind logind{tmp.File("bus")};
};

// Each action is one Manager call with its boolean argument false, recorded as "(false,)".
TEST_F(LogindBackendTest, PowerActionsAreNonInteractiveManagerCalls)
{
    PowerBackend backend = LogindPowerBackend(logind.Address());
    EXPECT_TRUE(backend(PowerRequest::PowerOff));
    EXPECT_TRUE(backend(PowerRequest::Suspend));
    EXPECT_TRUE(backend(PowerRequest::Reboot));
    EXPECT_EQ(logind.Calls(), (std::vector<std::string>{"PowerOff (false,)", "Suspend (false,)", "Reboot (false,)"}));
}

// The session is found by this process's pid, its Id read, and that Id passed to TerminateSession.
TEST_F(LogindBackendTest, LogOffTerminatesTheSessionOfThisProcess)
{
    PowerBackend backend = LogindPowerBackend(logind.Address());
    EXPECT_TRUE(backend(PowerRequest::TerminateSession));
    EXPECT_EQ(logind.Calls(), (std::vector<std::string>{"GetSessionByPID ours", "Get org.freedesktop.login1.Session.Id",
                                                        "TerminateSession ('c7',)"}));
}

// With the pid lookup refused, XDG_SESSION_ID '9' is used directly; without it, the user's display
// session is looked up through GetUser with this uid, giving '4'.
TEST_F(LogindBackendTest, LogOffOutsideASessionFallsBackToEnvironmentThenDisplaySession)
{
    logind.knowsProcess = false;
    PowerBackend backend = LogindPowerBackend(logind.Address());
    setenv("XDG_SESSION_ID", "9", 1);
    EXPECT_TRUE(backend(PowerRequest::TerminateSession));
    EXPECT_EQ(logind.Calls().back(), "TerminateSession ('9',)");

    unsetenv("XDG_SESSION_ID");
    EXPECT_TRUE(backend(PowerRequest::TerminateSession));
    std::vector<std::string> calls = logind.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"GetUser (" + std::to_string(getuid()) + ",)",
                                        "Get org.freedesktop.login1.User.Display", "TerminateSession ('4',)"}));

    // An empty display id leaves no session to end: the request fails and no TerminateSession call
    // is made.
    logind.displayId = "";
    EXPECT_FALSE(backend(PowerRequest::TerminateSession));
    // rfind with position 0 yields 0 only when the string starts with the prefix, so this checks
    // the last call is not a TerminateSession.
    EXPECT_NE(logind.Calls().back().rfind("TerminateSession", 0), 0u) << "no session to end: nothing is ended";
}

// A refused method and an address with nothing listening are both reported as false.
TEST_F(LogindBackendTest, RefusalsAndMissingBusAreFailures)
{
    logind.refuse = "PowerOff";
    EXPECT_FALSE(LogindPowerBackend(logind.Address())(PowerRequest::PowerOff));
    EXPECT_FALSE(LogindPowerBackend("unix:path=" + tmp.File("nobody-here"))(PowerRequest::Reboot));
}

// The installed backend sees every request and its result is returned unchanged; resetting it with
// an empty function keeps it from leaking into later tests.
TEST(PowerBackend, RequestsGoToTheInstalledBackend)
{
    std::vector<PowerRequest> seen;
    SetPowerBackend([&](PowerRequest r) {
        seen.push_back(r);
        return r != PowerRequest::Suspend;
    });
    EXPECT_TRUE(RequestPower(PowerRequest::Reboot));
    EXPECT_FALSE(RequestPower(PowerRequest::Suspend));
    SetPowerBackend({});
    EXPECT_EQ(seen, (std::vector<PowerRequest>{PowerRequest::Reboot, PowerRequest::Suspend}));
}

TEST(PowerBackend, WithoutTheProgramsConsentNothingReachesTheSystemBus)
{
    // No test backend, and this process never called UseSystemPowerBackend: refused
    // before any bus is looked for.
    SetPowerBackend({});
    EXPECT_FALSE(RequestPower(PowerRequest::PowerOff));
    EXPECT_FALSE(RequestPower(PowerRequest::TerminateSession));
}

} // namespace
