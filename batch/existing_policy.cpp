#include "batch/existing_policy.h"

#include <cstdio>
#include <sys/stat.h>

#include "batch/file_utils.h"
#include "batch/types.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"

namespace {

// The counters of "%s%s%s%03d%s" and "%s%s%s(NEW%03d)%s"; wide enough never to wrap.
constexpr const char* NUMBERED_COUNTER = "%03llu";
constexpr const char* NEW_COUNTER = "(NEW%03llu)";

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

} // namespace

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

bool ResolveOutputName(const std::string& name, int policy, int type, wxWindow* owner,
                       FileRenamer renamer, std::string& result)
{
    result.clear();
    if (name.size() > MAX_NAME_LENGTH || !renamer)
        return false;
    if (!FileNameExists(name)) {
        result = name;
        return true;
    }
    if (policy == EXISTS_OVERWRITE) {
        result = name;
        return true;
    }
    if (policy == EXISTS_ASK) {
        std::string chosen;
        if (SaveAsDialog(owner, PRODUCT_NAME, SaveAsFilter(type), chosen) && !chosen.empty()) {
            // The user's name is used as given, but never cut to fit.
            if (chosen.size() > MAX_NAME_LENGTH)
                return false;
            result = chosen;
            return true;
        }
    }
    return renamer(name, result);
}
