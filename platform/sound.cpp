#include "platform/sound.h"

#include <mutex>
#include <sys/stat.h>
#include <wx/sound.h>

namespace {
std::mutex g_playerLock;
SoundPlayer g_player;

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

void SetSoundPlayer(SoundPlayer player)
{
    std::lock_guard<std::mutex> lock(g_playerLock);
    g_player = std::move(player);
}

BOOL PlaySoundA(const char* pszSound, const void* hModule, DWORD fdwSound)
{
    if (!pszSound || !*pszSound)
        return FALSE;
    SoundPlayer player;
    {
        std::lock_guard<std::mutex> lock(g_playerLock);
        player = g_player;
    }
    if (player)
        return player(SoundRequest{pszSound, hModule, fdwSound}) ? TRUE : FALSE;
    // Only sound files can be played here (no named system sounds, no resources). The
    // user-interface thread never waits for a sound to end.
    if (!IsRegularFile(pszSound))
        return FALSE;
    wxSound sound;
    if (!sound.Create(wxString::FromUTF8(pszSound)) || !sound.IsOk())
        return FALSE;
    return sound.Play(wxSOUND_ASYNC) ? TRUE : FALSE;
}
