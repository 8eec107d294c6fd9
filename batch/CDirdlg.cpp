#include "batch/CDirdlg.h"

#include <mutex>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirctrl.h>
#include <wx/treectrl.h>

#include "platform/accessible.h"
#include "platform/accessible_tree.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "res/resource.h"

namespace {

std::mutex g_scriptLock;
CDirdlg::ModalScript g_script;

CDirdlg::ModalScript CurrentScript()
{
    std::lock_guard<std::mutex> lock(g_scriptLock);
    return g_script;
}

constexpr const char* SECTION = "Settings";

// The folder tree with the selection highlighted across the whole row.
class FolderTree : public wxGenericDirCtrl {
public:
    FolderTree(wxWindow* parent, int id)
    {
        Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDIRCTRL_DIR_ONLY | wxDIRCTRL_3D_INTERNAL | wxBORDER_SUNKEN);
        // Drawn by the toolkit itself, the tree would be one unnamed panel to a screen reader.
        ExposeAsTree(GetTreeCtrl());
    }
    ~FolderTree() override { StopExposing(GetTreeCtrl()); }

protected:
    wxTreeCtrl* CreateTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               long treeStyle) override
    {
        return wxGenericDirCtrl::CreateTreeCtrl(parent, id, pos, size, treeStyle | wxTR_FULL_ROW_HIGHLIGHT);
    }
};

// The reader takes "openDir" into 256 characters and the settings file holds one line per
// key: a folder that would be cut, or that would split into other lines, is handed over as
// no selection (so nothing is added) rather than as some other folder.
std::string HandOverPath(const std::string& path)
{
    if (path.size() > 255 || path.find_first_of("\r\n") != std::string::npos)
        return {};
    return path;
}

} // namespace

void CDirdlg::SetModalScript(ModalScript script)
{
    std::lock_guard<std::mutex> lock(g_scriptLock);
    g_script = std::move(script);
}

CDirdlg::CDirdlg(wxWindow* parent)
    : CDialogBox(parent, IDD_BROWSE_FOLDER, "Browse For Folder", 220, 183)
{
    // Folders only, the whole file system from its root; no context menu of its own.
    m_wndShellTree = new FolderTree(this, IDC_FOLDER_TREE);
    PlaceTemplateControl(m_wndShellTree, 12, 12, 198, 132);
    PassFocusToInnerControl(m_wndShellTree);
    WhenFocusEnters(m_wndShellTree, [this] { OnTreeFocus(); });
    m_checkSubfolders = AddControl<wxCheckBox>(IDC_INCLUDE_SUBFOLDER, "Include Subfolder", 12, 150, 72, 10);
    auto* ok = AddControl<wxButton>(wxID_OK, "OK", 108, 162, 50, 14);
    AddControl<wxButton>(wxID_CANCEL, "Cancel", 162, 162, 50, 14);
    ok->SetDefault();
    Bind(wxEVT_BUTTON, &CDirdlg::OnOk, this, wxID_OK);
}

CDirdlg::~CDirdlg() = default;

int CDirdlg::DoModal()
{
    OnInitDialog();
    if (ModalScript script = CurrentScript()) {
        if (script(*this) != IDOK)
            return IDCANCEL;
        OnBnClickedOk();
        return IDOK;
    }
    return ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

BOOL CDirdlg::OnInitDialog()
{
    // The tree's root is hidden and holds the sections (home folder, desktop, "/"); each
    // is expanded so that its first level of folders shows at once.
    wxTreeCtrl* tree = m_wndShellTree->GetTreeCtrl();
    wxTreeItemId root = tree->GetRootItem();
    if (root.IsOk()) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(root, cookie); item.IsOk(); item = tree->GetNextChild(root, cookie))
            tree->Expand(item);
    }
    // The program selects nothing: without a click, OK hands over no folder.
    tree->Unselect();
    m_bIncludeSubfolders = static_cast<int>(GetPrivateProfileIntA(SECTION, "subdir", 0, m_szSettingsFile));
    DoDataExchange(false);
    return TRUE;
}

void CDirdlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_bIncludeSubfolders = m_checkSubfolders->GetValue() ? 1 : 0;
    } else {
        // A check box only knows 0 and 1 here; anything else shows unticked.
        m_checkSubfolders->SetValue(m_bIncludeSubfolders == 1);
    }
}

void CDirdlg::OnBnClickedOk()
{
    DoDataExchange(true);
    // Both keys in one write: one lock and one replacement of the file.
    WriteProfileKeys(SECTION, {{"subdir", std::to_string(m_bIncludeSubfolders)}, {"openDir", HandOverPath(GetSelectedFolder())}},
                     m_szSettingsFile);
    if (IsModal())
        EndModal(wxID_OK);
}

void CDirdlg::OnTreeFocus()
{
    // A tree without a selected row gives the keys nothing to move from: as a tree view
    // does, the focus selects the first row shown.
    wxTreeCtrl* tree = m_wndShellTree->GetTreeCtrl();
    if (tree->GetSelection().IsOk())
        return;
    wxTreeItemId first = tree->GetRootItem();
    wxTreeItemIdValue cookie;
    if (first.IsOk() && tree->HasFlag(wxTR_HIDE_ROOT))
        first = tree->GetFirstChild(first, cookie);
    if (first.IsOk())
        tree->SelectItem(first);
}

void CDirdlg::OnOk(wxCommandEvent&)
{
    OnBnClickedOk();
}

void CDirdlg::SelectFolder(const std::string& path)
{
    if (path.empty()) {
        m_wndShellTree->GetTreeCtrl()->UnselectAll();
        return;
    }
    m_wndShellTree->SetPath(wxString::FromUTF8(path));
}

std::string CDirdlg::GetSelectedFolder() const
{
    wxTreeItemId item = m_wndShellTree->GetTreeCtrl()->GetSelection();
    if (!item.IsOk())
        return {};
    return m_wndShellTree->GetPath(item).utf8_string();
}
