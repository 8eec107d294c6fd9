#pragma once
// What a monitor run remembers about its sources from pass to pass, and the taking of a
// source once it has settled: a file still being written is not converted, and a file
// that can be neither moved nor deleted is not converted again until it changes.
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "monitor/monitor_convert.h"
#include "monitor/monitor_loop.h"
#include "platform/safe_fs.h"

// How long a file's size and times must have stayed the same before it is taken.
inline constexpr std::chrono::milliseconds QUIET_PERIOD{2000};

class SourceWatch {
public:
    explicit SourceWatch(std::chrono::milliseconds quietPeriod = QUIET_PERIOD) : m_quiet(quietPeriod) {}

    // A new pass: what the pass before did not look at is forgotten.
    void StartPass();
    // Whether the file at path, as it is now, has not changed for the quiet period: by its
    // own change time, or, where that clock cannot be trusted, as seen by this run.
    bool IsSettled(const std::string& path, const FileIdentity& now);
    // The file could be neither moved nor deleted: not taken again while it stays as it is.
    void MarkStuck(const std::string& path, const FileIdentity& identity);
    bool IsStuck(const std::string& path, const FileIdentity& now);
    // Whether problem (the temporary folder or runner that cannot be used) is another
    // than the one the run logged last: it is logged once, not for every source of every
    // pass. An empty problem (sources convert again) forgets the last one.
    bool IsNewProblem(const std::string& problem);
    // The source was left in place for the machine's condition (outcome LeftForMachine):
    // it is not taken again while it stays as it is and the condition holds, for up to
    // MachineRetryPeriod.
    void MarkLeftForMachine(const std::string& path, const FileIdentity& identity, const SourceOutcome& outcome);
    // Whether it is still left so: the same file, the machine as it was, and less than
    // MachineRetryPeriod since it was left.
    bool IsLeftForMachine(const std::string& path, const FileIdentity& now);
    // Why it was left, while it is remembered so; empty otherwise.
    std::string LeftReason(const std::string& path) const;
    // Whether reason is another than the one logged for this source last: a source left
    // again for the same reason is not logged again.
    bool IsNewReasonFor(const std::string& path, const std::string& reason);

private:
    struct Seen {
        FileIdentity identity;
        std::chrono::steady_clock::time_point since;
        bool stuck = false;
        unsigned pass = 0;
        std::optional<MachineCondition> left; // left in place for this
        std::chrono::steady_clock::time_point leftAt;
        std::string leftReason;
        std::string loggedReason;
    };
    Seen& Look(const std::string& path, const FileIdentity& now);

    std::chrono::milliseconds m_quiet;
    std::map<std::string, Seen> m_seen;
    unsigned m_pass = 0;
    std::string m_problem;
};

// Converts the source found by a scan once it has settled. In interval mode
// (job.bMonitorInterval 1) a source not settled yet is left for a later pass
// (Unsettled); otherwise the pass waits for it, and a stop ends the wait at once. A source
// left because the temporary folder or runner cannot be used is logged only when that
// reason is new to the run. A source left for the machine's condition (LeftForMachine)
// logs its reason once, and is not taken again until the source, a watched place (the
// folder, a level of a kept sub-folder, the image it could not replace) or the free space
// changes, or MachineRetryPeriod has passed: meanwhile it gives LeftForMachine at once,
// nothing done or logged.
SourceResult ConvertWhenSettled(const MonitorConversion& job, const std::string& source, SourceWatch& watch,
                                StopFlag& stop, std::string& log);
