#include "platform/msgbox.h"

#include <mutex>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "platform/byte_text.h"
#include "platform/ui_thread.h"

namespace {

std::mutex g_scriptLock;
MessageBoxScript g_script;
std::function<void()> g_beepHook;

long StyleOf(unsigned type)
{
    long style = 0;
    switch (type & 0xF) {
    case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
    case MB_YESNO: style |= wxYES_NO; break;
    default: style |= wxOK; break;
    }
    switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: break;
    }
    return style;
}

int ResultOf(int wxResult)
{
    switch (wxResult) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

} // namespace

void SetMessageBoxScript(MessageBoxScript script)
{
    std::lock_guard<std::mutex> lock(g_scriptLock);
    g_script = std::move(script);
}

int MessageBoxA(wxWindow* owner, const std::string& text, const std::string& title, unsigned type)
{
    int result = IDOK;
    ui::Send([&] {
        MessageBoxScript script;
        {
            std::lock_guard<std::mutex> lock(g_scriptLock);
            script = g_script;
        }
        if (script) {
            result = script(MessageBoxCall{text, title, type});
            return;
        }
        // A text may carry a file name that is not valid UTF-8: it is shown readably.
        wxMessageDialog dialog(owner, DisplayText(text), DisplayText(title), StyleOf(type));
        result = ResultOf(dialog.ShowModal());
    });
    return result;
}

void SetMessageBeepHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_scriptLock);
    g_beepHook = std::move(hook);
}

void MessageBeep()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_scriptLock);
        hook = g_beepHook;
    }
    if (hook) {
        hook();
        return;
    }
    ui::Post([] { wxBell(); });
}
