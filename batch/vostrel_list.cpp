// The batch page's file list: adding files, dropped files and whole folders. The rows of
// the list and m_vecFiles are kept in step: row i and entry i describe the same file.
#include "batch/CVostrel.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/event.h>

#include "app/settings.h"
#include "batch/CDirdlg.h"
#include "batch/file_utils.h"
#include "controls/CProgressList.h"
#include "platform/byte_text.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// Every path of the list lives in a 256-byte record.
constexpr std::size_t MAX_SOURCE_PATH = NAME_BUFFER - 1;
// The folder listing's pattern "*.*" of the original design counts against those 255
// characters, which also bounds how deep a recursive scan goes.
constexpr std::size_t LISTING_PATTERN_LENGTH = 3;

constexpr const char* ADD_DIALOG_FILTER =
    "PostScript (*.ps)|*.ps|Encapsulated PostScript (*.eps)|*.eps|All Files (*.*)|*.*||";

bool EqualsNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Whether a reader could open the path, and it is a plain file. Anything else named like
// a source (a FIFO, a device, a folder) is refused before it is opened: opening a FIFO
// for reading would wait for a writer and hang the page.
bool IsReadableRegularFile(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec)))
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

// Lets the windows paint and the other pages' handlers run during a long add.
void DispatchWaitingMessages()
{
    if (wxTheApp)
        wxTheApp->Yield(true);
}

// Gives the folder text (a 256-byte buffer) its trailing '/' in place; false, with the
// text unchanged, when the folder's listing pattern would not fit the 255 characters.
bool FolderWithSeparator(char* pszFolder)
{
    std::size_t length = std::strlen(pszFolder);
    bool needsSeparator = length == 0 || pszFolder[length - 1] != '/';
    if (length + (needsSeparator ? 1 : 0) + LISTING_PATTERN_LENGTH > MAX_SOURCE_PATH)
        return false;
    if (needsSeparator) {
        pszFolder[length] = '/';
        pszFolder[length + 1] = '\0';
    }
    return true;
}

} // namespace

void CVostrel::AddFile(const char* pszPath)
{
    if (!pszPath || std::strlen(pszPath) > MAX_SOURCE_PATH)
        return;
    std::error_code ec;
    std::string path = fs::absolute(pszPath, ec).string();
    // The record keeps the absolute form: a relative name would depend on the current
    // folder at conversion time, and one starting with '-' would read as a switch.
    if (ec || path.size() > MAX_SOURCE_PATH || !IsReadableRegularFile(path))
        return;
    std::string ext = SplitPath(path).ext;
    if (!EqualsNoCase(ext, ".ps") && !EqualsNoCase(ext, ".eps"))
        return;

    PSFILEINFO info{};
    std::snprintf(info.szPath, sizeof info.szPath, "%s", path.c_str());
    std::snprintf(info.szSize, sizeof info.szSize, "%d KB", GetFileSizeKB(path));
    m_vecFiles.push_back(info);

    // The record keeps the name's bytes; the row shows them readably.
    int row = m_listFiles->InsertItem(m_listFiles->GetItemCount(), DisplayText(info.szPath));
    m_listFiles->SetItemText(row, 1, wxString::FromUTF8(info.szSize));
    m_listFiles->SetItemText(row, STATUS_COLUMN, "-");
    SelectRow(row);
}

void CVostrel::SelectRow(int nRow)
{
    m_listFiles->SetFocus();
    for (int row = m_listFiles->GetNextItem(-1, LVNI_SELECTED); row != -1;
         row = m_listFiles->GetNextItem(row, LVNI_SELECTED))
        m_listFiles->SetItemState(row, 0, LVIS_SELECTED);
    m_listFiles->SetItemState(nRow, LVIS_SELECTED, LVIS_SELECTED);
    m_listFiles->EnsureVisible(nRow, FALSE);
}

void CVostrel::UpdateListButtons(int nCount)
{
    for (int id : {IDC_BTN_REMOVE, IDC_BTN_UP, IDC_BTN_DOWN})
        GetDlgItem(id)->Enable(nCount > 0);
    m_listFiles->SetFocus();
}

void CVostrel::SetFileCountHeader()
{
    m_listFiles->SetColumnText(0, wxString::Format("PS Files (%d)", m_listFiles->GetItemCount()));
}

void CVostrel::FinishAdd()
{
    int rows = m_listFiles->GetItemCount();
    if (rows > 0) {
        GetDlgItem(IDC_BTN_CONVERT)->Enable(true);
        UpdateListButtons(rows);
    }
    SetFileCountHeader();
}

void CVostrel::OnBnClickedAdd()
{
    std::string initialDir = ReadSetting(keys::openFile);
    if (initialDir.empty())
        initialDir = HomeDir(); // the drive root of the original default
    std::vector<std::string> names;
    if (OpenFilesDialog(this, PRODUCT_NAME, ADD_DIALOG_FILTER, initialDir, names)) {
        Enable(false);
        for (const std::string& name : names) {
            AddFile(name.c_str());
            DispatchWaitingMessages();
        }
        if (!names.empty()) {
            std::string folder = SplitPath(names.back()).folder;
            // A folder the reader would cut is not remembered (nor one the settings file
            // cannot hold as one line, which the write itself refuses).
            if (folder.size() <= MAX_SOURCE_PATH)
                WriteSetting(keys::openFile, folder);
        }
        Enable(true);
    }
    FinishAdd();
}

void CVostrel::OnDropFiles(wxDropFilesEvent& event)
{
    event.Skip();
    if (m_bConverting == 1 || event.GetNumberOfFiles() <= 0)
        return;
    Enable(false);
    const wxString* files = event.GetFiles();
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) {
        // The name's own bytes, as the file system has them (not always UTF-8).
        wxCharBuffer bytes = files[i].fn_str();
        std::string name = bytes.data() ? bytes.data() : "";
        // A name is never cut to fit: a cut name could be another file's.
        if (name.size() > MAX_SOURCE_PATH)
            continue;
        std::error_code ec;
        fs::file_status status = fs::status(name, ec);
        if (!fs::exists(status) || fs::is_directory(status))
            continue;
        AddFile(name.c_str());
    }
    Enable(true);
    FinishAdd();
}

void CVostrel::OnBnClickedAddFolder()
{
    UpdateData(TRUE);
    CDirdlg dlg;
    dlg.m_bIncludeSubfolders = 0;
    std::memset(dlg.m_szSettingsFile, 0, sizeof dlg.m_szSettingsFile);
    std::memcpy(dlg.m_szSettingsFile, g_szSettingsFile, sizeof dlg.m_szSettingsFile);
    int result = dlg.DoModal();
    if (result == IDOK) {
        Enable(false);
        int subdir = ReadSetting(keys::subdir);
        std::string openDir = ReadSetting(keys::openDir);
        char szFolder[NAME_BUFFER] = {};
        std::snprintf(szFolder, sizeof szFolder, "%s", openDir.c_str());
        if (szFolder[0] != '\0') {
            if (subdir != 0)
                AddFolderFilesRecursive(szFolder);
            else
                AddFolderFiles(szFolder);
        }
        Enable(true);
    }
    FinishAdd();
}

void CVostrel::AddFolderFiles(char* pszFolder)
{
    if (!FolderWithSeparator(pszFolder))
        return;
    const std::string folder = pszFolder;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        std::string path = folder + it->path().filename().string();
        if (path.size() <= MAX_SOURCE_PATH)
            AddFile(path.c_str());
        DispatchWaitingMessages();
    }
}

void CVostrel::AddFolderFilesRecursive(char* pszFolder)
{
    AddFolderFiles(pszFolder);
    if (!FolderWithSeparator(pszFolder))
        return;
    const std::string folder = pszFolder;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // A link to a folder is not followed: a link back up the tree would list the same
        // files again and again until the path grew too long.
        if (!it->is_directory(typeError) || it->is_symlink(typeError))
            continue;
        std::string sub = folder + it->path().filename().string();
        if (sub.size() > MAX_SOURCE_PATH)
            continue;
        char szSub[NAME_BUFFER] = {};
        std::memcpy(szSub, sub.c_str(), sub.size() + 1);
        AddFolderFilesRecursive(szSub);
    }
}
