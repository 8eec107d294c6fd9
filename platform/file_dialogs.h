#pragma once
// The file dialogs of the pages: the Save-As of the "Ask always" policy, the batch list's
// multi-select Open dialog, and a folder chooser. Each opens on the UI thread; a worker
// that asks waits for the answer. Filters are given in the "text|pattern|text|pattern||"
// form of the pages; patterns are offered in every mix of letter cases, since the toolkit's
// filters match case-sensitively. Tests script the answers (SetFileDialogScript).
#include <functional>
#include <string>
#include <vector>

class wxWindow;

// Save mode: no default extension, no initial name, no overwrite question, and only names
// of existing files are accepted: any other is refused with a warning box and the dialog
// asked again (a test script's answer too; a box answered other than IDOK ends the asking
// as a Cancel). OK: true and the chosen full path. Cancel, or an owner gone meanwhile: false.
bool SaveAsDialog(wxWindow* owner, const std::string& title, const std::string& filter,
                  std::string& path);

// Open mode, several files at once, each must exist; starts in initialDir when that is a
// folder. OK: true and the chosen full paths in the dialog's order. Cancel: false.
bool OpenFilesDialog(wxWindow* owner, const std::string& title, const std::string& filter,
                     const std::string& initialDir, std::vector<std::string>& paths);

// A folder chooser starting at initialDir, or at the home folder when that is no folder
// (the toolkit would open on its recently used files, where no folder can be chosen). OK:
// true and the folder's full path as the toolkit gives it (no trailing '/', except for "/"
// itself). Cancel: false.
bool ChooseFolderDialog(wxWindow* owner, const std::string& title, const std::string& initialDir,
                        std::string& folder);

// Test hook: every later dialog goes to the script instead of the screen, on the UI
// thread; an empty script brings the real dialogs back.
enum class FileDialogKind { SaveAs, OpenFiles, ChooseFolder };
struct FileDialogCall {
    FileDialogKind kind;
    std::string title;
    std::string filter;      // as the caller gave it (empty for ChooseFolder)
    std::string initialDir;  // empty for SaveAs; where a folder chooser starts
};
struct FileDialogAnswer {
    bool ok = false;
    std::vector<std::string> paths;  // SaveAs and ChooseFolder use the first
};
using FileDialogScript = std::function<FileDialogAnswer(const FileDialogCall&)>;
void SetFileDialogScript(FileDialogScript script);

// The toolkit's wildcard for a page filter: "BMP File(*.bmp)|*.bmp||" gives
// "BMP File(*.bmp)|*.bmp;*.Bmp;*.bMp;…;*.BMP". An empty filter gives "" (every file).
std::string ToolkitWildcard(const std::string& filter);
