// The rules that keep the batch page's image-option controls consistent: the colour list
// and the controls each type shows, the compressions each TIFF colour mode allows, the
// quality labels and the custom output size.
#include "batch/CVostrel.h"

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "app/settings.h"
#include "batch/image_option_rules.h"

namespace {

// Controls that only some image types show.
constexpr int kCompressionControls[] = {
    CVostrel::IDC_STATIC_COMPRESSION, CVostrel::IDC_RADIO_COMP_NONE,     CVostrel::IDC_RADIO_COMP_LZW,
    CVostrel::IDC_RADIO_COMP_PACKBITS, CVostrel::IDC_RADIO_COMP_RLE,     CVostrel::IDC_RADIO_COMP_CCITTG3,
    CVostrel::IDC_RADIO_COMP_CCITTG4, CVostrel::IDC_RADIO_COMP_JPEG,     CVostrel::IDC_SLIDER_TIFF,
    CVostrel::IDC_STATIC_TIFF_QUALITY, CVostrel::IDC_CHECK_MULTIPAGE,
};
constexpr int kJpegControls[] = {
    CVostrel::IDC_STATIC_QUALITY, CVostrel::IDC_SLIDER_JPEG, CVostrel::IDC_STATIC_JPEG_QUALITY,
};
constexpr int kColorControls[] = {CVostrel::IDC_STATIC_COLORS, CVostrel::IDC_COMBO_COLORS};

// Shows or hides every control listed in the array, keeping the page's controls grouped by the
// image type that uses them.
template <std::size_t N>
void ShowControls(CDialogPage* page, const int (&ids)[N], bool show)
{
    for (int id : ids)
        page->GetDlgItem(id)->Show(show);
}

void EnableControl(CDialogPage* page, int id, bool enable)
{
    page->GetDlgItem(id)->Enable(enable);
}

void EnableTiffQuality(CDialogPage* page, bool enable)
{
    EnableControl(page, CVostrel::IDC_STATIC_TIFF_QUALITY, enable);
    EnableControl(page, CVostrel::IDC_SLIDER_TIFF, enable);
}

// Only the width and height edits are passed here, so the cast matches the controls fetched.
wxTextCtrl* Edit(CDialogPage* page, int id)
{
    return static_cast<wxTextCtrl*>(page->GetDlgItem(id));
}

} // namespace

// Reads the controls, stores the new type, refills the colour list and shows only the group that
// type uses. Then it resets the colour choice and runs the colour handler, so the compression
// radios follow the new colour.
void CVostrel::OnCbnSelchangeImageType()
{
    UpdateData(TRUE);
    WriteSetting(keys::type, m_nImageType);

    m_cbColors->Clear();
    for (const auto& text : ColorListForType(m_nImageType))
        m_cbColors->Append(wxString::FromUTF8(text));

    // Both groups are hidden first, so switching from JPEG to TIFF, or the reverse, leaves none of
    // the other type's controls showing.
    ShowControls(this, kJpegControls, false);
    ShowControls(this, kCompressionControls, false);
    ShowControls(this, kColorControls, ColorListShown(m_nImageType));
    if (m_nImageType == IMGTYPE_JPEG)
        ShowControls(this, kJpegControls, true);
    else if (m_nImageType == IMGTYPE_TIFF)
        ShowControls(this, kCompressionControls, true);

    // While m_bShown is nonzero a type change starts at the first colour; otherwise the stored
    // colour index is restored.
    m_nColorIndex = m_bShown ? 0 : m_nStoredColorIndex;
    UpdateData(FALSE);
    OnCbnSelchangeColors();
}

void CVostrel::OnCbnSelchangeColors()
{
    UpdateData(TRUE);
    if (m_nImageType == IMGTYPE_TIFF) {
        // Radio ids are IDC_RADIO_COMP_NONE plus the compression number, so ids and TIFFCOMP
        // values must stay in the same order. Compressions numbered below TIFFCOMP_PACKBITS are
        // never disabled here.
        for (int c = TIFFCOMP_PACKBITS; c < TIFFCOMP_COUNT; ++c)
            EnableControl(this, IDC_RADIO_COMP_NONE + c, false);
        EnableTiffQuality(this, false);
        TiffColorRule rule = TiffRuleForColor(m_nColorIndex);
        // A negative chosenCompression leaves those radios disabled and m_nCompression unchanged.
        if (rule.chosenCompression >= 0) {
            for (int c = TIFFCOMP_PACKBITS; c < TIFFCOMP_COUNT; ++c)
                EnableControl(this, IDC_RADIO_COMP_NONE + c, CompressionEnabled(rule, c));
            m_nCompression = m_bShown ? rule.chosenCompression : m_nStoredCompression;
        }
    }
    // Writes the chosen compression back to the radios before the quality controls are judged from
    // it.
    UpdateData(FALSE);
    if (m_nCompression == TIFFCOMP_JPEG)
        EnableTiffQuality(this, true);
}

void CVostrel::OnBnClickedCompression()
{
    EnableTiffQuality(this, false);
}

void CVostrel::OnBnClickedJpegCompression()
{
    EnableTiffQuality(this, true);
}

// Each slider updates only its own label, and only that label's area is repainted.
void CVostrel::OnHScroll(wxWindow* pScrollBar)
{
    if (pScrollBar == m_sliderJpegQuality) {
        GetDlgItem(IDC_STATIC_JPEG_QUALITY)->SetLabel(QualityLabel(m_sliderJpegQuality->GetValue()));
        RefreshRect(m_rcJpegQualityLabel, true);
    } else if (pScrollBar == m_sliderTiffQuality) {
        GetDlgItem(IDC_STATIC_TIFF_QUALITY)->SetLabel(QualityLabel(m_sliderTiffQuality->GetValue()));
        RefreshRect(m_rcTiffQualityLabel, true);
    }
}

// The size edits start disabled. The page-size list is enabled only while the custom-size box is
// checked, and the edits only when its selection is the custom entry.
void CVostrel::OnBnClickedCustomSize()
{
    UpdateData(TRUE);
    EnableControl(this, IDC_EDIT_WIDTH, false);
    EnableControl(this, IDC_EDIT_HEIGHT, false);
    if (m_bCustomSize == 0) {
        m_cbPageSize->Enable(false);
        return;
    }
    m_cbPageSize->Enable(true);
    if (IsCustomSizeName(m_cbPageSize->GetStringSelection().utf8_string())) {
        EnableControl(this, IDC_EDIT_WIDTH, true);
        EnableControl(this, IDC_EDIT_HEIGHT, true);
    }
}

void CVostrel::OnCbnSelchangePageSize()
{
    std::string name = m_cbPageSize->GetStringSelection().utf8_string();
    if (IsCustomSizeName(name)) {
        EnableControl(this, IDC_EDIT_WIDTH, true);
        EnableControl(this, IDC_EDIT_HEIGHT, true);
        return;
    }
    EnableControl(this, IDC_EDIT_WIDTH, false);
    EnableControl(this, IDC_EDIT_HEIGHT, false);
    // A name that FindPageSize does not know leaves the edits as they were. ChangeValue fills them
    // without raising a text-change event.
    if (const PageSize* size = FindPageSize(name)) {
        Edit(this, IDC_EDIT_WIDTH)->ChangeValue(std::to_string(size->width));
        Edit(this, IDC_EDIT_HEIGHT)->ChangeValue(std::to_string(size->height));
    }
}
