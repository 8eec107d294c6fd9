/*
 * Remembers each source path from pass to pass and decides when a scanned source is converted.
 * SourceWatch keeps one Seen record per path, tied to the file's identity; a changed identity
 * resets the record, so the stuck, left-for-machine and logged-reason marks hold only for the file
 * as it was. ConvertWhenSettled drives one source: it looks at the file, gives up at once when it
 * is stuck or still left for the machine, converts once it is settled and records the outcome.
 * Otherwise it looks again every LOOK_AGAIN, or returns Unsettled in interval mode. StartPass must
 * open each pass so that paths the last pass never looked at are dropped.
 */
#include "monitor/monitor_watch.h"

namespace {

// How often a pass that waits for a file looks at it again.
constexpr std::chrono::milliseconds LOOK_AGAIN{100};

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void SourceWatch::StartPass()
{
    // Only records the finished pass touched (pass == m_pass) survive; the increment after makes
    // them all stale until Look touches them again.
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (it->second.pass != m_pass)
            it = m_seen.erase(it);
        else
            ++it;
    }
    ++m_pass;
}

SourceWatch::Seen& SourceWatch::Look(const std::string& path, const FileIdentity& now)
{
    auto [it, added] = m_seen.try_emplace(path);
    Seen& seen = it->second;
    // A new path or a changed identity restarts the quiet period and drops every mark, so a
    // rewritten file is judged afresh.
    if (added || !(seen.identity == now)) {
        seen.identity = now;
        seen.since = std::chrono::steady_clock::now();
        seen.stuck = false;
        seen.left.reset();
        seen.leftReason.clear();
        seen.loggedReason.clear();
    }
    seen.pass = m_pass;
    return seen;
}

bool SourceWatch::IsSettled(const std::string& path, const FileIdentity& now)
{
    const Seen& seen = Look(path, now);
    std::int64_t quietNs = std::chrono::duration_cast<std::chrono::nanoseconds>(m_quiet).count();
    // The wall clock is used because changedNs is a wall time; the run's own watch uses the steady
    // clock.
    std::int64_t realNow = NowNs();
    // A change time ahead of our clock (a file server's clock) says nothing: then only
    // what this run has seen counts.
    bool quietByItsClock = now.changedNs <= realNow && realNow - now.changedNs >= quietNs;
    // Example: quiet 2000 ms, change 1500 ms ago by its clock, but watched for 2100 ms by this
    // run: settled by the second test.
    return quietByItsClock || std::chrono::steady_clock::now() - seen.since >= m_quiet;
}

void SourceWatch::MarkStuck(const std::string& path, const FileIdentity& identity)
{
    Look(path, identity).stuck = true;
}

bool SourceWatch::IsStuck(const std::string& path, const FileIdentity& now)
{
    return Look(path, now).stuck;
}

void SourceWatch::MarkLeftForMachine(const std::string& path, const FileIdentity& identity,
                                     const SourceOutcome& outcome)
{
    Seen& seen = Look(path, identity);
    seen.left = outcome.condition;
    seen.leftAt = std::chrono::steady_clock::now();
    seen.leftReason = outcome.problem;
}

bool SourceWatch::IsLeftForMachine(const std::string& path, const FileIdentity& now)
{
    Seen& seen = Look(path, now);
    // Once the retry period has passed or the condition has changed, the mark is cleared, so this
    // call already lets the source convert.
    if (seen.left && (std::chrono::steady_clock::now() - seen.leftAt >= MachineRetryPeriod() ||
                      MachineConditionChanged(*seen.left))) {
        seen.left.reset();
        seen.leftReason.clear();
    }
    return seen.left.has_value();
}

std::string SourceWatch::LeftReason(const std::string& path) const
{
    auto it = m_seen.find(path);
    return it != m_seen.end() && it->second.left ? it->second.leftReason : std::string();
}

bool SourceWatch::IsNewReasonFor(const std::string& path, const std::string& reason)
{
    auto it = m_seen.find(path);
    // A path with no record counts as new, and nothing is stored for it.
    if (it == m_seen.end())
        return true;
    if (it->second.loggedReason == reason)
        return false;
    it->second.loggedReason = reason;
    return true;
}

bool SourceWatch::IsNewProblem(const std::string& problem)
{
    if (problem == m_problem)
        return false;
    m_problem = problem;
    // Empty resets m_problem but reports false, so recovering is never logged as a problem.
    return !problem.empty();
}

namespace {

// Converts the source; the lines of a source left for the program's own trouble stay in
// the log only the first time that trouble is met.
SourceOutcome ConvertLoggingProblemsOnce(const MonitorConversion& job, const std::string& source, SourceWatch& watch,
                                         std::string& log, const FileIdentity* expected)
{
    // Truncating to before removes exactly the lines this conversion appended.
    size_t before = log.size();
    SourceOutcome outcome = ConvertMonitoredSource(job, source, log, expected);
    if (outcome.result == SourceResult::NoGhostscript) {
        if (!watch.IsNewProblem(outcome.problem.empty() ? "no Ghostscript instance" : outcome.problem))
            log.resize(before);
    } else if (outcome.result == SourceResult::LeftForMachine) {
        if (!watch.IsNewReasonFor(source, outcome.problem))
            log.resize(before);
    } else if (outcome.result == SourceResult::Converted || outcome.result == SourceResult::Failed) {
        // A source that converted or failed shows the program works again; forgetting the problem
        // lets it be logged if it returns.
        watch.IsNewProblem({});
    }
    return outcome;
}

} // namespace

SourceResult ConvertWhenSettled(const MonitorConversion& job, const std::string& source, SourceWatch& watch,
                                StopFlag& stop, std::string& log)
{
    for (;;) {
        FileIdentity now;
        LookResult look = LookAtSource(job, source, now);
        if (look == LookResult::Missing)
            return SourceResult::Skipped;
        if (look == LookResult::NotAFile)
            return ConvertLoggingProblemsOnce(job, source, watch, log, nullptr).result; // refused there, and logged
        if (watch.IsStuck(source, now))
            return SourceResult::Skipped;
        if (watch.IsLeftForMachine(source, now))
            return SourceResult::LeftForMachine;
        if (watch.IsSettled(source, now)) {
            SourceOutcome outcome = ConvertLoggingProblemsOnce(job, source, watch, log, &now);
            if (outcome.stuck)
                watch.MarkStuck(source, now);
            if (outcome.result == SourceResult::LeftForMachine)
                watch.MarkLeftForMachine(source, now, outcome);
            // Unsettled from the conversion (the file changed meanwhile) falls through to look
            // again.
            if (outcome.result != SourceResult::Unsettled)
                return outcome.result;
        }
        // In interval mode, the source is left for a later pass at once; otherwise the loop waits
        // LOOK_AGAIN, and a stop during the wait ends it as Unsettled.
        if (job.bMonitorInterval == 1 || stop.WaitFor(LOOK_AGAIN))
            return SourceResult::Unsettled;
    }
}
