#include "platform/file_dialogs.h"

#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/ui_thread.h"

namespace {

std::mutex g_scriptLock;
FileDialogScript g_script;

FileDialogScript CurrentScript()
{
    std::lock_guard<std::mutex> lock(g_scriptLock);
    return g_script;
}

// Paths are bytes on this system; the file-name conversion keeps names that are not UTF-8.
wxString FromPath(const std::string& path)
{
    return wxString(path.c_str(), *wxConvFileName);
}

std::string ToPath(const wxString& path)
{
    wxCharBuffer bytes = path.mb_str(*wxConvFileName);
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

bool IsExistingFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ChangeCase(std::string text, bool upper)
{
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The pattern itself, then every mix of letter cases ("x.Ps" is a PostScript file too);
// a pattern with many letters gets only its lower and upper case, to keep the list short.
std::vector<std::string> LetterCaseVariants(const std::string& pattern)
{
    constexpr int MAX_MIXED_LETTERS = 5;
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if ((pattern[i] >= 'a' && pattern[i] <= 'z') || (pattern[i] >= 'A' && pattern[i] <= 'Z'))
            letters.push_back(i);
    std::vector<std::string> variants{pattern};
    if (letters.size() > MAX_MIXED_LETTERS) {
        variants.push_back(ChangeCase(pattern, false));
        variants.push_back(ChangeCase(pattern, true));
        return variants;
    }
    for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
        std::string variant = pattern;
        for (std::size_t k = 0; k < letters.size(); ++k) {
            std::string one(1, variant[letters[k]]);
            variant[letters[k]] = ChangeCase(one, (mask >> k) & 1u)[0];
        }
        variants.push_back(variant);
    }
    return variants;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

enum class Verdict { Take, AskAgain, GiveUp };

// Runs a dialog on the UI thread for the calling thread (the test script stands in for
// the user). judge may turn an answer down and have the dialog asked again, or give up
// (as a cancel). Without a live owner (closed meanwhile) the dialog counts as cancelled.
FileDialogAnswer RunDialog(wxWindow* owner, const FileDialogCall& call,
                           const std::function<FileDialogAnswer()>& showOnce,
                           const std::function<Verdict(const FileDialogAnswer&)>& judge = {})
{
    FileDialogAnswer answer;
    auto body = [&] {
        FileDialogScript script = CurrentScript();
        for (;;) {
            answer = script ? script(call) : showOnce();
            if (!answer.ok || answer.paths.empty() || !judge)
                break;
            Verdict verdict = judge(answer);
            if (verdict == Verdict::GiveUp)
                answer = FileDialogAnswer{};
            if (verdict != Verdict::AskAgain)
                break;
        }
    };
    if (owner)
        ui::Send(owner, body);
    else
        ui::Send(body);
    if (answer.ok && answer.paths.empty())
        answer.ok = false;
    return answer;
}

} // namespace

void SetFileDialogScript(FileDialogScript script)
{
    std::lock_guard<std::mutex> lock(g_scriptLock);
    g_script = std::move(script);
}

std::string ToolkitWildcard(const std::string& filter)
{
    std::vector<std::string> fields = Split(filter, '|');
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    std::string wildcard;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        std::vector<std::string> patterns;
        for (const std::string& pattern : Split(fields[i + 1], ';')) {
            // The toolkit matches patterns case-sensitively; the pages' filters meant any case.
            for (const std::string& variant : LetterCaseVariants(pattern)) {
                bool known = false;
                for (const std::string& p : patterns)
                    known = known || p == variant;
                if (!known && !variant.empty())
                    patterns.push_back(variant);
            }
        }
        if (!wildcard.empty())
            wildcard += '|';
        wildcard += fields[i] + '|';
        for (std::size_t k = 0; k < patterns.size(); ++k)
            wildcard += (k ? ";" : "") + patterns[k];
    }
    return wildcard;
}

bool SaveAsDialog(wxWindow* owner, const std::string& title, const std::string& filter, std::string& path)
{
    FileDialogCall call{FileDialogKind::SaveAs, title, filter, {}};
    std::unique_ptr<wxFileDialog> dialog;  // one dialog for every retry: it keeps its folder
    auto showOnce = [&] {
        if (!dialog)
            dialog = std::make_unique<wxFileDialog>(owner, FromPath(title), wxString(), wxString(),
                                                    FromPath(ToolkitWildcard(filter)), wxFD_SAVE);
        FileDialogAnswer result;
        if (dialog->ShowModal() == wxID_OK) {
            result.ok = true;
            result.paths.push_back(ToPath(dialog->GetPath()));
        }
        return result;
    };
    // Only names of existing files are taken, as the dialog was asked to; the toolkit
    // offers that for open dialogs only, so the answer is checked here.
    auto existing = [&](const FileDialogAnswer& answer) {
        if (IsExistingFile(answer.paths.front()))
            return Verdict::Take;
        // The box has only OK; anything else (a test's unscripted box) ends the asking.
        int reply = MessageBoxA(owner, answer.paths.front() + "\nFile not found.\nCheck the file name and try again.",
                                title, MB_OK | MB_ICONWARNING);
        return reply == IDOK ? Verdict::AskAgain : Verdict::GiveUp;
    };
    FileDialogAnswer answer = RunDialog(owner, call, showOnce, existing);
    ui::Send([&] { dialog.reset(); });  // a window is destroyed on the UI thread only
    path = answer.ok ? answer.paths.front() : std::string();
    return answer.ok;
}

bool OpenFilesDialog(wxWindow* owner, const std::string& title, const std::string& filter,
                     const std::string& initialDir, std::vector<std::string>& paths)
{
    FileDialogCall call{FileDialogKind::OpenFiles, title, filter, initialDir};
    FileDialogAnswer answer = RunDialog(owner, call, [&] {
        FileDialogAnswer result;
        wxFileDialog dialog(owner, FromPath(title), IsFolder(initialDir) ? FromPath(initialDir) : wxString(),
                            wxString(), FromPath(ToolkitWildcard(filter)),
                            wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return result;
        wxArrayString chosen;
        dialog.GetPaths(chosen);
        for (const wxString& one : chosen)
            result.paths.push_back(ToPath(one));
        result.ok = true;
        return result;
    });
    paths = answer.ok ? answer.paths : std::vector<std::string>();
    return answer.ok;
}

bool ChooseFolderDialog(wxWindow* owner, const std::string& title, const std::string& initialDir,
                        std::string& folder)
{
    FileDialogCall call{FileDialogKind::ChooseFolder, title, {}, IsFolder(initialDir) ? initialDir : HomeDir()};
    FileDialogAnswer answer = RunDialog(owner, call, [&] {
        FileDialogAnswer result;
        wxDirDialog dialog(owner, FromPath(title), FromPath(call.initialDir), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK) {
            result.ok = true;
            result.paths.push_back(ToPath(dialog.GetPath()));
        }
        return result;
    });
    folder = answer.ok ? answer.paths.front() : std::string();
    return answer.ok;
}
