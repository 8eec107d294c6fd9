/*
 * Keeps the settings file's path in a fixed buffer and reads and writes keys of its single section
 * through the profile functions. Each single write is a one-key SettingsWrite batch, so every
 * write passes through Commit, where a hold set by HoldSettingsWrites stops it. Readers pass the
 * key's default and, for strings, its buffer size.
 */
#include "app/settings.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/paths.h"

// Empty until BuildSettingsPath or SetSettingsPath stores a path.
char g_szSettingsFile[MAX_PATH] = "";

namespace {

std::atomic<bool> g_writesHeld{false};

bool StorePath(const std::string& path)
{
    // The path and its terminator must fit, so a buffer of N bytes takes at most N - 1 characters;
    // a longer path leaves the old one in place.
    if (path.size() >= sizeof g_szSettingsFile)
        return false;
    std::memcpy(g_szSettingsFile, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

bool BuildSettingsPath()
{
    std::string dir = ExecutableDir();
    if (!IsWritableDir(dir)) {
        dir = ConfigHomeDir() + "Quorvane/";
        std::error_code ec;
        // The error_code form keeps a failed creation from throwing; the path below is stored
        // either way.
        std::filesystem::create_directories(dir, ec);
    }
    return StorePath(dir + "Settings.ini");
}

void SetSettingsPath(const std::string& path)
{
    // A path that does not fit is dropped, and the previous path stays.
    StorePath(path);
}

int ReadSetting(const IntKey& key)
{
    return static_cast<int>(GetPrivateProfileIntA(SETTINGS_SECTION, key.name, key.def, g_szSettingsFile));
}

std::string ReadSetting(const StringKey& key)
{
    std::vector<char> buffer(static_cast<size_t>(key.buffer));
    GetPrivateProfileStringA(SETTINGS_SECTION, key.name, key.def, buffer.data(),
                             static_cast<DWORD>(buffer.size()), g_szSettingsFile);
    // The string is built from the buffer's text up to its first terminator.
    return buffer.data();
}

bool WriteSetting(const IntKey& key, int value)
{
    SettingsWrite write;
    write.Set(key, value);
    return write.Commit();
}

bool WriteSetting(const StringKey& key, const std::string& value)
{
    SettingsWrite write;
    write.Set(key, value);
    return write.Commit();
}

void SettingsWrite::Set(const IntKey& key, int value)
{
    m_writes.push_back({key.name, std::to_string(value)});
}

void SettingsWrite::Set(const StringKey& key, const std::string& value)
{
    m_writes.push_back({key.name, value});
}

bool SettingsWrite::Commit()
{
    // An empty batch writes nothing and returns false, as a held one does.
    if (g_writesHeld || m_writes.empty())
        return false;
    return WriteProfileKeys(SETTINGS_SECTION, m_writes, g_szSettingsFile) == TRUE;
}

void HoldSettingsWrites(bool hold)
{
    g_writesHeld = hold;
}
