#include "batch/after_action.h"

#include <filesystem>
#include <system_error>

#include "app/main_window_link.h"
#include "platform/power.h"
#include "platform/shell_open.h"

namespace {

BOOL Request(PowerRequest request)
{
    return RequestPower(request) ? TRUE : FALSE;
}

BOOL OpenOutputFolder(const std::string& folder)
{
    if (folder.empty())
        return FALSE;
    // A relative folder is meant against the current directory, as the shell took it.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec)
        return FALSE;
    // The opener takes directories only, as one argument, never through a shell.
    return ShellOpenFolder(absolute.string()) ? TRUE : FALSE;
}

} // namespace

BOOL ShutDownComputer()
{
    return Request(PowerRequest::PowerOff);
}

BOOL StandByComputer()
{
    return Request(PowerRequest::Suspend);
}

BOOL RestartComputer()
{
    return Request(PowerRequest::Reboot);
}

BOOL LogOffUser()
{
    return Request(PowerRequest::TerminateSession);
}

BOOL DoAfterConversionAction(int action, const std::string& folder)
{
    switch (action) {
    case AFTER_SHUTDOWN:
        return ShutDownComputer();
    case AFTER_STANDBY:
        return StandByComputer();
    case AFTER_RESTART:
        return RestartComputer();
    case AFTER_LOGOFF:
        return LogOffUser();
    case AFTER_EXIT:
        // The program ends without closing its window: the pages keep what they would
        // keep at a normal close first.
        SendMainWindowSaveSettings();
        ExitProcessNow(0);
        return TRUE;  // only when a test has taken the exit over
    case AFTER_OPENOUTPUT:
        return OpenOutputFolder(folder);
    default:
        return FALSE;
    }
}
