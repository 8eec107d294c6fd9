#pragma once
// "Settings.ini": its path and the one table of every key the program keeps there, with
// the default every reader passes. Pages read and write through these helpers so that a
// key's name and default are written once.
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/win_types.h"

extern char g_szSettingsFile[MAX_PATH];

inline constexpr const char* SETTINGS_SECTION = "Settings";

// Builds g_szSettingsFile: beside the executable when that folder is writable, else in
// the user's configuration folder (created). False when the path would not fit.
bool BuildSettingsPath();
// For tests: points the program at another file.
void SetSettingsPath(const std::string& path);

struct IntKey {
    const char* name;
    int def;
};
struct StringKey {
    const char* name;
    const char* def;
    int buffer; // reader's buffer, terminator included
};

namespace keys {
// Preferences page
inline constexpr IntKey after{"after", 0};
inline constexpr IntKey exists{"exists", 2};
inline constexpr IntKey log{"log", 0};
inline constexpr StringKey logpath{"logpath", "", 256};
// Batch page
inline constexpr IntKey outMode{"outMode", 0};
inline constexpr StringKey output{"output", "", 256};
// "C:\" of the original stands for the home folder here; the readers fill it in.
inline constexpr StringKey openFile{"OpenFile", "", 256};
inline constexpr StringKey openDir{"openDir", "", 256};
// Conversion settings
inline constexpr IntKey xdpi{"xdpi", 150};
inline constexpr IntKey ydpi{"ydpi", 150};
inline constexpr IntKey type{"type", 6};
inline constexpr IntKey color{"color", 0};
inline constexpr StringKey scolor{"scolor", "High Color (24bits)", 256};
inline constexpr IntKey compression{"compression", 2};
inline constexpr IntKey multpage{"multpage", 0};
inline constexpr IntKey jpgPos{"jpg_pos", 75};
inline constexpr IntKey tifPos{"tif_pos", 75};
inline constexpr IntKey sizecustom{"sizecustom", 0};
inline constexpr StringKey sizetype{"sizetype", "A4", 256};
inline constexpr IntKey width{"width", 594};
inline constexpr IntKey height{"height", 842};
// Monitor page
inline constexpr StringKey input{"input", "", 256};
inline constexpr StringKey doutput{"doutput", "", 256};
inline constexpr IntKey keepsub{"keepsub", 0};
inline constexpr IntKey subdir{"subdir", 0};
inline constexpr IntKey delSuccess{"del_success", 0};
inline constexpr IntKey autorun{"autorun", 0};
inline constexpr IntKey winstart{"winstart", 0};
inline constexpr IntKey runsec{"runsec", 0};
inline constexpr StringKey second{"second", "5", 32};
} // namespace keys

// Reads through g_szSettingsFile, section "Settings", with the key's own default.
int ReadSetting(const IntKey& key);
// Cut to the key's reader buffer, as the original readers were.
std::string ReadSetting(const StringKey& key);
// Integers are written with "%d". False when the value could not be stored, or while
// writes are held.
bool WriteSetting(const IntKey& key, int value);
bool WriteSetting(const StringKey& key, const std::string& value);

// The keys a page saves together, gathered and then written in one step: one lock and one
// replacement of the file, whatever its size.
class SettingsWrite {
public:
    void Set(const IntKey& key, int value);
    void Set(const StringKey& key, const std::string& value);
    // False when the keys could not be stored, or while writes are held.
    bool Commit();

private:
    std::vector<ProfileWrite> m_writes;
};

// While held, WriteSetting and SettingsWrite store nothing. The main window holds writes when the program
// ends before its window ever showed: the user saw nothing and changed nothing, so every
// stored key stays as it was.
void HoldSettingsWrites(bool hold);
