#pragma once
// Power actions of the machine and the session, through systemd-logind over D-Bus, and
// the immediate end of the process. Both go through a replaceable backend: tests install
// a recorder (SetPowerBackend, SetProcessExitHook) so that no test can ever shut down,
// suspend, reboot or log off the machine, or end itself by accident.
#include <functional>
#include <string>

enum class PowerRequest {
    PowerOff,          // logind PowerOff, not interactive
    Suspend,           // logind Suspend, not interactive
    Reboot,            // logind Reboot, not interactive
    TerminateSession,  // logind TerminateSession of this process's session (log off)
};

// Hands the request to the backend; true when it was accepted. Any thread; it may block
// for as long as the bus call takes (bounded by a time-out).
bool RequestPower(PowerRequest request);

// Called once by the program's entry point, which no test links: only from then on may a
// request reach logind on the system bus. Until then (in every test) a request that no
// test backend takes is refused, so a forgotten recorder can never power off a machine.
void UseSystemPowerBackend();

using PowerBackend = std::function<bool(PowerRequest)>;
// Test hook: every later request goes to backend; an empty function removes it (requests
// are then refused, or go to logind once UseSystemPowerBackend was called).
void SetPowerBackend(PowerBackend backend);
// The logind backend. With an address it talks to that peer-to-peer D-Bus address
// instead of the system bus: tests serve a stand-in logind there.
PowerBackend LogindPowerBackend(const std::string& peerAddress = {});

// Ends the process at once with code (_Exit): no atexit handlers, no destructors, no
// flushing of streams, from whichever thread calls. With a hook installed the hook is
// called instead and this returns.
void ExitProcessNow(int code);
using ProcessExitHook = std::function<void(int code)>;
// Test hook: an empty function restores the real exit.
void SetProcessExitHook(ProcessExitHook hook);
