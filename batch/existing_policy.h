#pragma once
// The existing-file policy both conversion pages apply to every output name before they
// write it, and the two numbered-name renamers (the batch page's and the monitor's).
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/safe_fs.h"

class wxWindow;

// The values of the key "exists" (default 2) and of the preferences list. Any other
// value acts as EXISTS_NEWNAME.
enum ExistingFilePolicy {
    EXISTS_ASK = 0,        // "Ask always": Save-As dialog; Cancel acts as EXISTS_NEWNAME
    EXISTS_OVERWRITE = 1,  // "Overwrite": the same name
    EXISTS_NEWNAME = 2,    // "Create new file": the page's renamer
};

// Output names live in 256-byte buffers: at most 255 characters. A name that would be
// longer is refused, never cut.
inline constexpr std::size_t MAX_NAME_LENGTH = 255;

// Whether the file system holds an entry under name, whether or not it can be read (a
// file we cannot read is not free: writing under its name would replace it).
bool FileNameExists(const std::string& name);

// A page's renamer: the first name, counting 1, 2, 3, … with no upper bound, that does
// not exist. false when that name would be longer than MAX_NAME_LENGTH.
using FileRenamer = bool (*)(const std::string& name, std::string& newName);
// The batch page's: folder + base + "%03d" + ext (doc0001.png gives doc0001001.png).
bool MakeNumberedFileName(const std::string& name, std::string& newName);
// The monitor's: folder + base + "(NEW%03d)" + ext (doc0001.png gives doc0001(NEW001).png).
bool MakeNewFileName(const std::string& name, std::string& newName);

// The Save-As filter for an image type: "BMP File(*.bmp)|*.bmp||" … "PCX File(*.pcx)|*.pcx||";
// empty for a type outside 0…7.
const char* SaveAsFilter(int type);

// The policy's one body, shared by CVostrel::ResolveOutputName and
// CDirectory::ResolveOutputName (call it as ::ResolveOutputName from inside them):
// a free name is kept whatever the policy; an existing one gets, by policy, the name the
// user picks in the Save-As dialog (opened on the UI thread, owned by owner, filter of
// type, title "Quorvane"; the calling worker waits), the same name, or renamer's.
// Returns false, with result empty, when no name of at most MAX_NAME_LENGTH characters
// can be given (name itself, the numbered name or the picked one too long): the caller
// must write nothing and report it. May be called from any thread.
bool ResolveOutputName(const std::string& name, int policy, int type, wxWindow* owner,
                       FileRenamer renamer, std::string& result);

// The images one run has written, by file identity: a run never replaces an image of its
// own, whatever the policy (two sources of one output name in one run both keep their
// images). A run of the batch page is one Convert; the monitor's is one pass. Whatever
// name the file system matches to an image (another case of its name in a FAT folder) is
// that image too.
class RunOutputs {
public:
    void Clear() { m_written.clear(); }
    // Records the file that name holds now.
    void Add(const std::string& name);
    // Whether name opens one of the recorded files, as it was written.
    bool Holds(const std::string& name) const;

private:
    std::vector<std::pair<std::string, FileIdentity>> m_written; // name, identity when written
};

// A name chosen for one output, and how it may be put in place.
struct OutputChoice {
    std::string name;           // the full name to write
    bool replace = false;       // the policy chose to replace the file that holds it
    std::string numberedAfter;  // the name the renamer numbers when name is taken meanwhile
    // An existing file the choice keeps although its name was the one meant (an image of
    // this run under "Overwrite", a name the user did not pick): the log names both.
    std::string keptName{};
};

// The policy as above, and what the commit may do: only a file the policy chose to
// replace ("Overwrite", or the file picked in the Save-As dialog) may be replaced. Under
// "Overwrite" an image of this run (written may be null) is never replaced: its name gets
// the renamer's name, and keptName says why. The file the user picked is the one written,
// an image of this run or not: the user was asked and confirmed.
bool ResolveOutputName(const std::string& name, int policy, int type, wxWindow* owner, FileRenamer renamer,
                       const RunOutputs* written, OutputChoice& choice);

// Writes one output: save(choice) writes it under choice.name (replacing only when
// choice.replace) and gives a TAMIX_ result. A name taken between the choice and the commit
// (TAMIX_E_EXISTS) moves on to the renamer's next free name, and the save is repeated;
// choice then holds the name really written. TAMIX_E_EXISTS when no free name fits.
int SaveUnderChoice(OutputChoice& choice, FileRenamer renamer, const std::function<int(const OutputChoice&)>& save);

// The "[Written]" lines of an output written under choice.name, its name before the commit
// being chosen: a kept file of the choice's, and a name taken meanwhile, each tell the
// file really written.
void AppendWrittenLines(std::string& log, const OutputChoice& choice, const std::string& chosen);

// Test hook: called with the name just before each output is written under it, so a test
// can take the name at that moment; an empty function removes it.
void SetBeforeOutputCommitHook(std::function<void(const std::string& name)> hook);
// Calls that hook (for an output written outside SaveUnderChoice).
void RunBeforeOutputCommitHook(const std::string& name);
