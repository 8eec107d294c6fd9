#pragma once
// Where the program's files live on this system. Folder results end with '/'.
#include <string>

// The running executable's folder.
std::string ExecutableDir();
// The user's home folder: it stands for the drive root of the original design.
std::string HomeDir();
// $XDG_CONFIG_HOME or ~/.config.
std::string ConfigHomeDir();
// The private temporary folder of this user ($TMPDIR or /tmp, then quorvane-<uid>/),
// created with mode 0700. It is used only when it is a real folder of this user's with
// mode 0700; when that name holds anything else (a link, another user's folder, a folder
// others may enter) the process makes a fresh private folder of its own beside it
// (quorvane-<uid>-XXXXXX/), holds it for its lifetime and uses that. Empty when neither
// can be had; problem then tells why, as a sentence.
std::string PrivateTempDir(std::string* problem = nullptr);
// The base of the private temporary folder: $TMPDIR when it is an absolute path, else
// /tmp/, ending with '/'.
std::string TempBaseDir();
// The sentence that tells why folder cannot take the program's temporary files.
std::string TempFolderProblemText(const std::string& folder, const std::string& reason);
// Whether the current user may create files in the folder.
bool IsWritableDir(const std::string& dir);
