/*
 * Decides the name each output is saved under when the intended name is already taken.
 * ResolveOutputName applies the policy: overwrite, ask the user, or otherwise a renamer such as
 * MakeNumberedFileName or MakeNewFileName. SaveUnderChoice then saves and moves to the next free
 * name whenever the save reports the name as existing. RunOutputs remembers the images a run wrote
 * by file identity, so overwrite never replaces them, and AppendWrittenLines logs any name other
 * than the one meant.
 */
#include "batch/existing_policy.h"

#include <cstdio>
#include <sys/stat.h>

#include "batch/file_utils.h"
#include "batch/log_text.h"
#include "batch/types.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/same_file.h"
#include "tamix/tamix.h"

namespace {

// The counters of "%s%s%s%03d%s" and "%s%s%s(NEW%03d)%s"; wide enough never to wrap.
constexpr const char* NUMBERED_COUNTER = "%03llu";
constexpr const char* NEW_COUNTER = "(NEW%03llu)";

// Counters run 1, 2, 3… between base and extension: "out/a.tif" with the numbered format tries
// "out/a001.tif", then "out/a002.tif". The only failure is a candidate longer than
// MAX_NAME_LENGTH.
bool FirstFreeName(const std::string& name, const char* counterFormat, std::string& newName)
{
    newName.clear();
    const PathParts parts = SplitPath(name);
    for (unsigned long long k = 1;; ++k) {
        char counter[32];
        std::snprintf(counter, sizeof counter, counterFormat, k);
        std::string candidate = parts.folder + parts.base + counter + parts.ext;
        // Candidates only grow with k: once one is too long, none will fit.
        if (candidate.size() > MAX_NAME_LENGTH)
            return false;
        if (!FileNameExists(candidate)) {
            newName = std::move(candidate);
            return true;
        }
    }
}

const char* const SAVE_AS_FILTERS[IMGTYPE_COUNT] = {
    "BMP File(*.bmp)|*.bmp||", "EMF File(*.emf)|*.emf||",   "WMF File(*.wmf)|*.wmf||",
    "JPEG File(*.jpg)|*.jpg||", "PNG File(*.png)|*.png||",  "GIF File(*.gif)|*.gif||",
    "TIFF File(*.tif)|*.tif||", "PCX File(*.pcx)|*.pcx||",
};

// A name another process keeps taking cannot hold the run up for ever.
constexpr int MAX_COMMIT_ATTEMPTS = 100;

std::function<void(const std::string&)>& BeforeOutputCommitHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

} // namespace

// A name that RegularFileIdentity cannot resolve is not recorded, so Holds will never report it.
void RunOutputs::Add(const std::string& name)
{
    FileIdentity id;
    if (RegularFileIdentity(name, id))
        m_written.emplace_back(name, id);
}

// A name that no longer resolves as a regular file is never held. Otherwise its present identity
// is matched against each recorded output.
bool RunOutputs::Holds(const std::string& name) const
{
    FileIdentity now;
    if (!RegularFileIdentity(name, now))
        return false;
    for (const auto& [written, id] : m_written)
        if (OpensWrittenFile(name, now, written, id))
            return true;
    return false;
}

bool FileNameExists(const std::string& name)
{
    // The name is taken when the file system has an entry for it, readable or not: a
    // file we may not read would otherwise be "free" and be replaced by the writer.
    struct stat st;
    return !name.empty() && lstat(name.c_str(), &st) == 0;
}

bool MakeNumberedFileName(const std::string& name, std::string& newName)
{
    return FirstFreeName(name, NUMBERED_COUNTER, newName);
}

bool MakeNewFileName(const std::string& name, std::string& newName)
{
    return FirstFreeName(name, NEW_COUNTER, newName);
}

const char* SaveAsFilter(int type)
{
    return IsValidImageType(type) ? SAVE_AS_FILTERS[type] : "";
}

// Passes no run record, so an existing name under EXISTS_OVERWRITE is always replaced.
bool ResolveOutputName(const std::string& name, int policy, int type, wxWindow* owner,
                       FileRenamer renamer, std::string& result)
{
    OutputChoice choice;
    bool ok = ResolveOutputName(name, policy, type, owner, renamer, nullptr, choice);
    result = choice.name;
    return ok;
}

// numberedAfter is the name later renames count from. Overwriting an image this run wrote records
// it in keptName and falls through to the renamer. A cancelled or empty Ask dialog, and any other
// policy, also fall through to it. An oversized name or a missing renamer gives false with an
// empty choice.
bool ResolveOutputName(const std::string& name, int policy, int type, wxWindow* owner, FileRenamer renamer,
                       const RunOutputs* written, OutputChoice& choice)
{
    choice = OutputChoice{};
    if (name.size() > MAX_NAME_LENGTH || !renamer)
        return false;
    choice.numberedAfter = name;
    if (!FileNameExists(name)) {
        choice.name = name;
        return true;
    }
    if (policy == EXISTS_OVERWRITE) {
        if (!(written && written->Holds(name))) {
            choice.name = name;
            choice.replace = true;
            return true;
        }
        choice.keptName = name;
    }
    if (policy == EXISTS_ASK) {
        std::string chosen;
        if (SaveAsDialog(owner, PRODUCT_NAME, SaveAsFilter(type), chosen) && !chosen.empty()) {
            // The user's name is used as given, but never cut to fit.
            if (chosen.size() > MAX_NAME_LENGTH)
                return false;
            choice.numberedAfter = chosen;
            choice.name = chosen;
            choice.replace = FileNameExists(chosen);
            return true;
        }
    }
    return renamer(name, choice.name);
}

// Up to MAX_COMMIT_ATTEMPTS saves are tried. Any result other than TAMIX_E_EXISTS is returned as
// is. Each retry renames from numberedAfter, not from the last name tried, and clears replace.
int SaveUnderChoice(OutputChoice& choice, FileRenamer renamer, const std::function<int(const OutputChoice&)>& save)
{
    for (int attempt = 0; attempt < MAX_COMMIT_ATTEMPTS; ++attempt) {
        RunBeforeOutputCommitHook(choice.name);
        int rc = save(choice);
        if (rc != TAMIX_E_EXISTS)
            return rc;
        // Taken meanwhile: never replaced, the output moves on to the next free name.
        std::string next;
        if (!renamer(choice.numberedAfter, next))
            return rc;
        choice.name = next;
        choice.replace = false;
    }
    return TAMIX_E_EXISTS;
}

// Up to two lines: one when a run's own image was kept beside the new one, one when the written
// name differs from chosen.
void AppendWrittenLines(std::string& log, const OutputChoice& choice, const std::string& chosen)
{
    if (!choice.keptName.empty())
        AppendLogLine(log, LOG_WRITTEN, WrittenBesideKeptText(choice.name, choice.keptName));
    if (choice.name != chosen)
        AppendLogLine(log, LOG_WRITTEN, WrittenInsteadText(choice.name, chosen));
}

void SetBeforeOutputCommitHook(std::function<void(const std::string& name)> hook)
{
    BeforeOutputCommitHook() = std::move(hook);
}

// Called before every save attempt in SaveUnderChoice; does nothing while no hook is set.
void RunBeforeOutputCommitHook(const std::string& name)
{
    if (BeforeOutputCommitHook())
        BeforeOutputCommitHook()(name);
}
