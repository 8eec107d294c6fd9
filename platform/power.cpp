#include "platform/power.h"

#include <atomic>
#include <cstdlib>
#include <gio/gio.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr const char* LOGIND_NAME = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* MANAGER_INTERFACE = "org.freedesktop.login1.Manager";
constexpr const char* SESSION_INTERFACE = "org.freedesktop.login1.Session";
constexpr const char* USER_INTERFACE = "org.freedesktop.login1.User";
constexpr const char* PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties";
// A worker waits for the answer; logind answers at once or not at all.
constexpr int CALL_TIMEOUT_MS = 25000;

std::mutex g_hookLock;
// Constant-initialised: the entry point may set it during static initialisation.
std::atomic<bool> g_systemPowerAllowed{false};
PowerBackend g_backend;
ProcessExitHook g_exitHook;

// One connection to logind for the length of one request.
class LogindConnection {
public:
    explicit LogindConnection(const std::string& peerAddress)
        : m_busName(peerAddress.empty() ? LOGIND_NAME : nullptr)
    {
        GError* error = nullptr;
        if (peerAddress.empty())
            m_connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        else
            m_connection = g_dbus_connection_new_for_address_sync(
                peerAddress.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        m_peer = !peerAddress.empty();
    }
    ~LogindConnection()
    {
        if (!m_connection)
            return;
        if (m_peer)
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    LogindConnection(const LogindConnection&) = delete;
    LogindConnection& operator=(const LogindConnection&) = delete;

    bool Connected() const { return m_connection != nullptr; }

    // The reply (caller unrefs), or null on any failure. args is consumed.
    GVariant* Call(const char* path, const char* interface, const char* method, GVariant* args,
                   const char* replyType)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(m_connection, m_busName, path, interface, method, args,
                                                      G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                                      CALL_TIMEOUT_MS, nullptr, &error);
        if (error)
            g_error_free(error);
        return reply;
    }

    bool CallManager(const char* method, GVariant* args)
    {
        GVariant* reply = Call(LOGIND_PATH, MANAGER_INTERFACE, method, args, "()");
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }

    // A string or object-path property of a logind object; empty when it cannot be read.
    std::string StringProperty(const std::string& path, const char* interface, const char* name)
    {
        GVariant* reply = Call(path.c_str(), PROPERTIES_INTERFACE, "Get", g_variant_new("(ss)", interface, name), "(v)");
        if (!reply)
            return {};
        std::string value;
        GVariant* inner = nullptr;
        g_variant_get(reply, "(v)", &inner);
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING))
            value = g_variant_get_string(inner, nullptr);
        else if (g_variant_is_of_type(inner, G_VARIANT_TYPE("(so)"))) {
            GVariant* id = g_variant_get_child_value(inner, 0);
            value = g_variant_get_string(id, nullptr);
            g_variant_unref(id);
        }
        g_variant_unref(inner);
        g_variant_unref(reply);
        return value;
    }

    // An object path returned by a Manager method, or empty.
    std::string ObjectPath(const char* method, GVariant* args)
    {
        GVariant* reply = Call(LOGIND_PATH, MANAGER_INTERFACE, method, args, "(o)");
        if (!reply)
            return {};
        const char* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        std::string value = path ? path : "";
        g_variant_unref(reply);
        return value;
    }

    // The session to end when logging off: the one this process belongs to; else the one
    // the environment names; else the user's display session (a program started outside
    // its session's scope, as desktop launchers now do).
    std::string CurrentSessionId()
    {
        std::string path = ObjectPath("GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())));
        if (!path.empty()) {
            std::string id = StringProperty(path, SESSION_INTERFACE, "Id");
            if (!id.empty())
                return id;
        }
        if (const char* env = std::getenv("XDG_SESSION_ID"); env && *env)
            return env;
        std::string user = ObjectPath("GetUser", g_variant_new("(u)", static_cast<guint32>(getuid())));
        if (!user.empty())
            return StringProperty(user, USER_INTERFACE, "Display");
        return {};
    }

private:
    GDBusConnection* m_connection = nullptr;
    const char* m_busName;
    bool m_peer = false;
};

bool AskLogind(const std::string& peerAddress, PowerRequest request)
{
    LogindConnection logind(peerAddress);
    if (!logind.Connected())
        return false;
    // interactive = false: nobody is asked, neither the user for a password nor the
    // other programs for leave; logind itself decides what the user may do.
    switch (request) {
    case PowerRequest::PowerOff:
        return logind.CallManager("PowerOff", g_variant_new("(b)", FALSE));
    case PowerRequest::Suspend:
        return logind.CallManager("Suspend", g_variant_new("(b)", FALSE));
    case PowerRequest::Reboot:
        return logind.CallManager("Reboot", g_variant_new("(b)", FALSE));
    case PowerRequest::TerminateSession: {
        std::string id = logind.CurrentSessionId();
        return !id.empty() && logind.CallManager("TerminateSession", g_variant_new("(s)", id.c_str()));
    }
    }
    return false;
}

} // namespace

PowerBackend LogindPowerBackend(const std::string& peerAddress)
{
    return [peerAddress](PowerRequest request) { return AskLogind(peerAddress, request); };
}

void SetPowerBackend(PowerBackend backend)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_backend = std::move(backend);
}

bool RequestPower(PowerRequest request)
{
    PowerBackend backend;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        backend = g_backend;
    }
    if (backend)
        return backend(request);
    return g_systemPowerAllowed.load() && AskLogind({}, request);
}

void UseSystemPowerBackend()
{
    g_systemPowerAllowed = true;
}

void SetProcessExitHook(ProcessExitHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_exitHook = std::move(hook);
}

void ExitProcessNow(int code)
{
    ProcessExitHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_exitHook;
    }
    if (hook) {
        hook(code);
        return;
    }
    std::_Exit(code);
}
