/*
 * Reads the server's version text into a float and turns the outcome into the dialog's texts,
 * which the dialog class only puts on screen. OnInitDialog runs the chain: QueryLatestVersion
 * fills m_fLatestVersion through FetchLatestVersion, DescribeUpdateCheck compares it with
 * PRODUCT_VERSION, and SetItemText puts each non-empty text into its control. The download link is
 * built hidden in DoDataExchange and shown only when a URL comes back, so it must exist before the
 * texts are applied. DoModal initialises only while OnInitDialog has not yet run.
 */
#include "app/CUpDlg.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <wx/button.h>
#include <wx/stattext.h>

#include "controls/CXHyperLink.h"

namespace {

// isspace of the "C" locale, which atof skips.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// from_chars reads the longest number at p, as strtod does, and knows no locale.
bool ReadUnsignedNumber(const char* p, const char* end, double& value)
{
    // The caller has already taken one sign, so a sign here would be a second one and is no
    // number: " -+3" fails.
    if (p == end || *p == '-' || *p == '+')
        return false;
    // from_chars takes no "0x" prefix, so the digits are read from p + 2, and at least one
    // character must follow the prefix: "0x1p3" reads as 8.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        auto [next, ec] = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (ec == std::errc() && next != p + 2)
            return true;
        if (ec == std::errc::result_out_of_range)
            return false;
        // "0x" without hexadecimal digits reads as the 0 before it.
    }
    // The general format also reads "nan" and "inf", which the caller turns away as not finite; a
    // number beyond a double fails here.
    auto [next, ec] = std::from_chars(p, end, value, std::chars_format::general);
    return ec == std::errc();
}

} // namespace

bool ParseVersionText(const std::string& text, float& version)
{
    const char* p = text.data();
    const char* end = p + text.size();
    // For " -1.5beta" the space is skipped, the minus noted, 1.5 read up to the 'b', and version
    // becomes -1.5.
    while (p < end && IsCSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double value = 0;
    if (!ReadUnsignedNumber(p, end, value))
        return false;
    float narrowed = static_cast<float>(negative ? -value : value);
    // A server that answers "nan", "inf" or a number beyond a float has told us nothing.
    if (!std::isfinite(narrowed))
        return false;
    // On every failure path above, version keeps the value it had.
    version = narrowed;
    return true;
}

std::string FormatVersion(float version)
{
    char digits[64];
    // One fixed decimal rounds the widened float: 5.6f is 5.5999999... as a double and prints as
    // "5.6".
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(version),
                                   std::chars_format::fixed, 1);
    if (ec != std::errc())
        return "v ?";
    return "v " + std::string(digits, end);
}

int FetchLatestVersion(float& latest, const HttpLimits& limits)
{
    std::string server = UpdateServerAddress();
    // Without a server address no request is made and the check counts as not reached.
    if (server.empty())
        return 0;
    HttpResponse response = HttpGet(server + UPDATE_VERSION_PATH, limits);
    // An error page or an empty answer is no version number, whatever its body says.
    if (!response.Succeeded())
        return 0;
    return ParseVersionText(response.body, latest) ? 1 : 0;
}

UpdateCheckTexts DescribeUpdateCheck(int reached, float latest)
{
    UpdateCheckTexts texts;
    // ownVersion is filled in every case; latestVersion and downloadUrl stay empty unless the
    // server answered.
    texts.ownVersion = FormatVersion(PRODUCT_VERSION);
    if (!reached) {
        texts.result = "Cannot connect to remote server.";
        return texts;
    }
    texts.latestVersion = FormatVersion(latest);
    // Only a strictly newer number offers the download: 5.7 gives the link to the server address
    // plus UPDATE_DOWNLOAD_PATH, while 5.6 or anything older reports the program as current.
    if (latest > PRODUCT_VERSION) {
        texts.result = "Download latest version:";
        texts.downloadUrl = UpdateServerAddress() + UPDATE_DOWNLOAD_PATH;
    } else {
        texts.result = "You are running the latest version.";
    }
    return texts;
}

CUpDlg::CUpDlg(wxWindow* pParent)
    : CDialogBox(pParent, IDD_UPDATE, "Check for new version", 262, 93)
{
    CreateTemplateControls();
}

CUpDlg::~CUpDlg() = default;

void CUpDlg::CreateTemplateControls()
{
    auto* ok = AddControl<wxButton>(wxID_OK, "OK", 204, 72, 50, 14);
    ok->SetDefault();
    AddControl<wxStaticText>(wxID_ANY, "Your version is: ", 12, 12, 52, 8);
    AddControl<wxStaticText>(wxID_ANY, "Current version is:", 12, 30, 60, 8);
    AddControl<wxStaticText>(IDC_UPDATE_RESULT, "Static", 12, 48, 240, 8);
    AddControl<wxStaticText>(IDC_UPDATE_OWN, "Static", 78, 12, 174, 8);
    AddControl<wxStaticText>(IDC_UPDATE_LATEST, "Static", 78, 30, 174, 8);
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_OK);
}

void CUpDlg::DoDataExchange()
{
    // Binding the hidden template label: it takes "Static" as its text and target.
    m_linkDownload = new CXHyperLink();
    m_linkDownload->Hide();
    m_linkDownload->Create(this, IDC_UPDATE_DOWNLOAD, "Static", Dlu(12, 60, 240, 8));
}

int CUpDlg::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return ShowModal();
}

BOOL CUpDlg::OnInitDialog()
{
    // Set before the query, so a later DoModal does not ask the server again.
    m_bInitialised = true;
    DoDataExchange();
    OnCtlColor();
    SetItemText(IDC_UPDATE_OWN, FormatVersion(PRODUCT_VERSION));
    int reached = QueryLatestVersion();
    UpdateCheckTexts texts = DescribeUpdateCheck(reached, m_fLatestVersion);
    SetItemText(IDC_UPDATE_RESULT, texts.result);
    if (!texts.latestVersion.empty())
        SetItemText(IDC_UPDATE_LATEST, texts.latestVersion);
    if (!texts.downloadUrl.empty()) {
        m_linkDownload->Show();
        m_linkDownload->SetLabel(wxString::FromUTF8(texts.downloadUrl.c_str()));
        m_linkDownload->SetTargetUrl(texts.downloadUrl);
    }
    return TRUE;
}

int CUpDlg::QueryLatestVersion()
{
    // m_fLatestVersion changes only when a number came back; otherwise it keeps its previous
    // value, 0 at first.
    return FetchLatestVersion(m_fLatestVersion);
}

void CUpDlg::OnCtlColor()
{
    // Every text stands on the dialog's white background.
    UseWhitePageStyle(this);
    for (wxWindow* child : GetChildren()) {
        // Only static texts get the white background; the OK button keeps its own colours.
        if (dynamic_cast<wxStaticText*>(child))
            child->SetBackgroundColour(*wxWHITE);
    }
}

void CUpDlg::SetItemText(int id, const std::string& text)
{
    // An id with no control is passed over without effect.
    if (wxWindow* item = FindWindow(id))
        item->SetLabel(wxString::FromUTF8(text.c_str()));
}
