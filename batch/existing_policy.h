#pragma once
// The existing-file policy both conversion pages apply to every output name before they
// write it, and the two numbered-name renamers (the batch page's and the monitor's).
#include <cstddef>
#include <string>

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
