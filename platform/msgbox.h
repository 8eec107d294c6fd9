#pragma once
// Message boxes with the Windows flags and results the pages are written with. A box
// always opens on the UI thread, also when a worker asks for it (the worker waits).
// Tests replace the dialog with a script that records the call and answers it.
#include <functional>
#include <string>

class wxWindow;

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The product name most boxes carry as their title.
inline constexpr const char* PRODUCT_NAME = "Quorvane";

struct MessageBoxCall {
    std::string text;
    std::string title;
    unsigned type;
};
using MessageBoxScript = std::function<int(const MessageBoxCall&)>;

int MessageBoxA(wxWindow* owner, const std::string& text, const std::string& title, unsigned type);
// Test hook: every later box goes to the script instead of the screen; an empty script
// brings the real dialog back.
void SetMessageBoxScript(MessageBoxScript script);

// The system's alert sound.
void MessageBeep();
// Test hook: every later beep calls the hook instead; an empty function restores the bell.
void SetMessageBeepHook(std::function<void()> hook);
