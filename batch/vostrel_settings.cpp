// The batch page's conversion settings: loading them into the controls, collecting the
// controls into m_opts, and saving them to "Settings.ini".
#include "batch/CVostrel.h"

#include <climits>
#include <cstring>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/settings.h"
#include "batch/file_utils.h"
#include "batch/image_option_rules.h"
#include "platform/byte_edit.h"
#include "platform/paths.h"

namespace {

constexpr const char* kProductName = "Quorvane";

wxTextCtrl* Edit(const CDialogPage* page, int id)
{
    return static_cast<wxTextCtrl*>(page->GetDlgItem(id));
}

// Selects the first entry that begins with text, appending text when none does.
void SelectOrAppend(wxItemContainer* list, const std::string& text)
{
    int index = FindStringPrefix(*list, text);
    if (index < 0) {
        list->Append(wxString::FromUTF8(text));
        index = FindStringPrefix(*list, text);
    }
    list->SetSelection(index);
}

void SetQuality(wxSlider* slider, wxWindow* label, int value)
{
    slider->SetValue(value); // the slider keeps its 0…100 range
    // The label shows the stored number until the slider moves (150% for a stored 150).
    label->SetLabel(QualityLabel(value));
}

// The default destination: the home folder stands for the system drive's root.
std::string DefaultDestinationFolder()
{
    std::string home = HomeDir();
    if (!home.empty() && home.back() == '/')
        home.pop_back();
    return home + "/Norvenza/" + kProductName + "/";
}

void CopyText(char* buffer, std::size_t size, const std::string& text)
{
    // Every text copied here is a control text far shorter than its field; a longer one
    // leaves the field empty rather than cut.
    if (text.size() < size)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
}

} // namespace

void CVostrel::LoadSettings()
{
    m_nOutputMode = ReadSetting(keys::outMode);
    if (m_nOutputMode != 0 && m_nOutputMode != 1)
        m_nOutputMode = 0;

    std::string output = ReadSetting(keys::output);
    if (output.empty()) {
        output = DefaultDestinationFolder();
        if (output.size() > NAME_BUFFER - 1)
            output.clear();
        else
            CreateDirectoryPath(output);
    }
    // Bytes, shown readably and saved back as read unless the user edits them.
    SetEditBytes(Edit(this, IDC_EDIT_DESTFOLDER), output);

    bool destination = m_nOutputMode == 1;
    for (int id : {IDC_EDIT_DESTFOLDER, IDC_BTN_BROWSE, IDC_BTN_OPEN})
        GetDlgItem(id)->Enable(destination);

    SelectOrAppend(m_cbXDpi, std::to_string(ReadSetting(keys::xdpi)));
    SelectOrAppend(m_cbYDpi, std::to_string(ReadSetting(keys::ydpi)));
    m_nStoredColorIndex = ReadSetting(keys::color);
    m_nStoredCompression = ReadSetting(keys::compression);
    m_bMultiPage = ReadSetting(keys::multpage);
    SetQuality(m_sliderJpegQuality, GetDlgItem(IDC_STATIC_JPEG_QUALITY), ReadSetting(keys::jpgPos));
    SetQuality(m_sliderTiffQuality, GetDlgItem(IDC_STATIC_TIFF_QUALITY), ReadSetting(keys::tifPos));
    m_bCustomSize = ReadSetting(keys::sizecustom);
    m_cbPageSize->SetSelection(FindStringPrefix(*m_cbPageSize, ReadSetting(keys::sizetype)));
    Edit(this, IDC_EDIT_WIDTH)->ChangeValue(std::to_string(ReadSetting(keys::width)));
    Edit(this, IDC_EDIT_HEIGHT)->ChangeValue(std::to_string(ReadSetting(keys::height)));
}

void CVostrel::CollectOptions()
{
    std::memset(&m_opts, 0, sizeof m_opts);
    m_opts.nXDpi = ClampResolution(ParseLeadingInt(m_cbXDpi->GetValue().utf8_string()));
    m_opts.nYDpi = ClampResolution(ParseLeadingInt(m_cbYDpi->GetValue().utf8_string()));
    m_opts.nType = m_nImageType;
    m_opts.nColorIndex = m_nColorIndex;
    if (m_nColorIndex >= 0 && m_nColorIndex < static_cast<int>(m_cbColors->GetCount()))
        CopyText(m_opts.szColorName, sizeof m_opts.szColorName, m_cbColors->GetString(m_nColorIndex).utf8_string());
    m_opts.nCompression = m_nCompression;
    m_opts.bMultiPage = m_bMultiPage;
    m_opts.nJpegQuality = m_sliderJpegQuality->GetValue();
    m_opts.nTiffQuality = m_sliderTiffQuality->GetValue();
    m_opts.bCustomSize = m_bCustomSize;
    CopyText(m_opts.szSizeName, sizeof m_opts.szSizeName, m_cbPageSize->GetStringSelection().utf8_string());
    m_opts.nWidth = ParseLeadingInt(Edit(this, IDC_EDIT_WIDTH)->GetValue().utf8_string());
    m_opts.nHeight = ParseLeadingInt(Edit(this, IDC_EDIT_HEIGHT)->GetValue().utf8_string());
}

void CVostrel::SaveSettings()
{
    UpdateData(TRUE);
    SettingsWrite stored;
    stored.Set(keys::output, EditBytes(Edit(this, IDC_EDIT_DESTFOLDER)));
    stored.Set(keys::outMode, m_nOutputMode);
    CollectOptions();
    stored.Set(keys::xdpi, m_opts.nXDpi);
    stored.Set(keys::ydpi, m_opts.nYDpi);
    stored.Set(keys::type, m_opts.nType);
    stored.Set(keys::color, m_opts.nColorIndex);
    stored.Set(keys::scolor, m_opts.szColorName);
    stored.Set(keys::compression, m_opts.nCompression);
    stored.Set(keys::multpage, m_opts.bMultiPage);
    stored.Set(keys::tifPos, m_opts.nTiffQuality);
    stored.Set(keys::jpgPos, m_opts.nJpegQuality);
    stored.Set(keys::sizecustom, m_opts.bCustomSize);
    stored.Set(keys::sizetype, m_opts.szSizeName);
    stored.Set(keys::width, m_opts.nWidth);
    stored.Set(keys::height, m_opts.nHeight);
    stored.Commit();
}
