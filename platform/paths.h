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
// created with mode 0700 and checked to be ours and not a link. Empty when it cannot be
// had safely.
std::string PrivateTempDir();
// Whether the current user may create files in the folder.
bool IsWritableDir(const std::string& dir);
