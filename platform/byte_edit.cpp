#include "platform/byte_edit.h"

#include <wx/clntdata.h>
#include <wx/textctrl.h>

#include "platform/byte_text.h"

namespace {

// What the edit was handed and the text it showed for it.
class HeldBytes : public wxClientData {
public:
    HeldBytes(std::string_view bytes, const wxString& shown)
        : m_bytes(bytes), m_shown(shown)
    {
    }
    std::string m_bytes;
    wxString m_shown;
};

} // namespace

void SetEditBytes(wxTextCtrl* edit, std::string_view bytes)
{
    wxString shown = DisplayText(bytes);
    edit->ChangeValue(shown);
    // The control may normalise what it shows (line breaks); compare with what it holds.
    edit->SetClientObject(new HeldBytes(bytes, edit->GetValue()));
}

std::string EditBytes(const wxTextCtrl* edit)
{
    wxString text = edit->GetValue();
    if (auto* held = dynamic_cast<HeldBytes*>(edit->GetClientObject()); held && held->m_shown == text)
        return held->m_bytes;
    return text.utf8_string();
}
