#pragma once
// Starting the program with the desktop session: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/Quorvane.desktop stands for the per-user Run value.
#include <string>

// The full path of the running executable.
std::string RunningExecutablePath();

// Where the entry lives (the configuration folder defaults to ~/.config).
std::string AutostartFilePath();
// Writes the entry so that the session starts the executable at path. False when it
// could not be written or the path cannot be carried by an Exec line (a line break).
bool SetAutostart(const std::string& executablePath);
// Removes the entry; a missing entry is no error.
bool RemoveAutostart();

// One argument of an Exec line, quoted by the Desktop Entry rules and escaped as a
// string value of the file: what a launcher unescapes and splits back into the argument.
std::string DesktopExecArgument(const std::string& argument);
