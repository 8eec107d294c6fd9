#pragma once
// "Check for new version": while it initialises, the dialog asks the update server for the
// latest version number, then shows the program's own version, the latest one, and either
// that the program is current, a link to the download, or that the server was not reached.
#include <string>

#include "platform/dialog_page.h"
#include "platform/http.h"
#include "res/resource.h"

class CXHyperLink;

// The program's own version: the number the update check compares, and its text, which
// the about page shows as "Version: 5.6". Both name the build's version.
inline constexpr float PRODUCT_VERSION = 5.6f;
inline constexpr const char* PRODUCT_VERSION_TEXT = QUORVANE_VERSION;

// Paths on the update server.
inline constexpr const char* UPDATE_VERSION_PATH = "/update/quorvane.txt";
inline constexpr const char* UPDATE_DOWNLOAD_PATH = "/bin/quorvane.exe";

// The query runs on the user-interface thread before the dialog shows: it must end soon
// whatever the server does. A version text is a few bytes.
inline constexpr long UPDATE_CONNECT_TIMEOUT_MS = 5000;
inline constexpr long UPDATE_TOTAL_TIMEOUT_MS = 10000;
inline constexpr size_t UPDATE_BODY_LIMIT = 64 * 1024;
inline constexpr HttpLimits UPDATE_LIMITS{UPDATE_CONNECT_TIMEOUT_MS, UPDATE_TOTAL_TIMEOUT_MS, UPDATE_BODY_LIMIT};

// Control ids of dialog 176 (the OK button is the toolkit's wxID_OK).
inline constexpr int IDC_UPDATE_OWN = 1133;
inline constexpr int IDC_UPDATE_LATEST = 1134;
inline constexpr int IDC_UPDATE_RESULT = 1135;
inline constexpr int IDC_UPDATE_DOWNLOAD = 1136;

// The number a version text begins with, read by atof's rules (leading white space
// skipped, the longest decimal or hexadecimal number taken, the rest ignored) but never by
// the locale's decimal point, then narrowed to single precision. False when the text does
// not begin with a number, or the number is not finite as a float.
bool ParseVersionText(const std::string& text, float& version);

// "v %0.1f" of the version, always with a '.'.
std::string FormatVersion(float version);

// Asks the update server: 1 with latest set, 0 when no version number came back (no
// answer, a status other than 2xx, a body too long, empty or not a number).
int FetchLatestVersion(float& latest, const HttpLimits& limits = UPDATE_LIMITS);

// What the dialog shows after the query.
struct UpdateCheckTexts {
    std::string ownVersion;    // control 1133
    std::string latestVersion; // control 1134; empty: it keeps its template text
    std::string result;        // control 1135
    std::string downloadUrl;   // control 1136; empty: the link stays hidden
};
UpdateCheckTexts DescribeUpdateCheck(int reached, float latest);

class CUpDlg : public CDialogBox {
public:
    explicit CUpDlg(wxWindow* pParent = nullptr);
    ~CUpDlg() override;

    // Initialises (the query included), then runs the dialog modally.
    int DoModal();
    // Binds the link, queries the server and fills the dialog.
    BOOL OnInitDialog();
    int QueryLatestVersion();

private:
    void CreateTemplateControls();
    void DoDataExchange();
    void OnCtlColor();
    void SetItemText(int id, const std::string& text);

    CXHyperLink* m_linkDownload = nullptr;
    float m_fLatestVersion = 0.0f;
    bool m_bInitialised = false;
};
