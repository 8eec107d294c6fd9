#pragma once
// What a conversion page does when a run has finished: nothing, one of the four power
// actions, ending the program, or opening the output folder. The power actions go through
// the layer's one power backend (systemd-logind), which tests replace with a recorder.
#include <string>

#include "platform/win_types.h"

// The values of the key "after" and of the preferences list.
enum AfterConversionAction {
    AFTER_NOTHING = 0,
    AFTER_SHUTDOWN = 1,
    AFTER_STANDBY = 2,
    AFTER_RESTART = 3,
    AFTER_LOGOFF = 4,
    AFTER_EXIT = 5,
    AFTER_OPENOUTPUT = 6,
};

// Carries out action (any int; 0, negative values and 7 and above do nothing). folder is
// used only by AFTER_OPENOUTPUT: a non-empty text that names a directory is opened with
// the desktop's default handler. AFTER_EXIT has the main window's pages save their
// settings, then ends the process with code 0 at once, from whichever thread calls,
// without other clean-up (write the log first). Result: TRUE when the
// action was asked for and accepted, FALSE for nothing or a refusal; no caller needs it.
BOOL DoAfterConversionAction(int action, const std::string& folder);

// The power actions, all forced as far as the system allows (no one is asked): TRUE when
// the request was accepted.
BOOL ShutDownComputer();
BOOL StandByComputer();
BOOL RestartComputer();
BOOL LogOffUser();
