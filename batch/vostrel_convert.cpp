// Conversion of one row of the batch list, on the run's worker thread: Ghostscript renders
// the source into one 24-bit BMP file per page, the companion library writes each page
// (or all pages into one TIFF) in the chosen format, and the row and the log tell how it
// went.
#include "batch/CVostrel.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "batch/existing_policy.h"
#include "batch/file_utils.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "batch/page_render.h"
#include "controls/CProgressList.h"
#include "tamix/tamix.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStatusFailed = "Failed";
constexpr const char* kStatusCompleted = "Completed";
constexpr const char* kStatusPathTooLong = "Path too long";
constexpr const char* kStateSucceed = "Succeed";
constexpr const char* kStateFailed = "Failed";

bool FitsNameBuffer(const std::string& name)
{
    return name.size() <= MAX_NAME_LENGTH;
}

// The page number a page file carries after its base name: the digits before the
// extension, without leading zeros, so that it compares by length first.
std::string PageNumberKey(const std::string& path)
{
    std::string stem = fs::path(path).stem().string();
    std::size_t end = stem.size();
    std::size_t start = end;
    while (start > 0 && stem[start - 1] >= '0' && stem[start - 1] <= '9')
        --start;
    std::size_t first = stem.find_first_not_of('0', start);
    return first == std::string::npos || first >= end ? std::string() : stem.substr(first, end - first);
}

bool InPageOrder(const std::string& a, const std::string& b)
{
    std::string ka = PageNumberKey(a), kb = PageNumberKey(b);
    if (ka.size() != kb.size())
        return ka.size() < kb.size();
    if (ka != kb)
        return ka < kb;
    return a < b;
}

} // namespace

void CVostrel::SetRowProgress(int nRow, int nProgress)
{
    if (nProgress > 0 && nProgress != m_nLastProgress) {
        m_nLastProgress = nProgress;
        SetStatusCell(nRow, std::to_string(nProgress));
    }
    if (nProgress == 100)
        SetStatusCell(nRow, kStatusCompleted);
}

void CVostrel::SetStatusCell(int nRow, const std::string& text)
{
    m_listFiles->SetItemText(nRow, STATUS_COLUMN, wxString::FromUTF8(text));
    if (m_statusObserver)
        m_statusObserver(nRow, text);
}

void CVostrel::ScanTempFolder(std::string& folder, ScanMode mode)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    std::vector<std::string> files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            files.push_back(folder + it->path().filename().string());
    }
    if (mode == SCAN_DELETE) {
        for (const auto& file : files)
            fs::remove(file, ec);
        return;
    }
    // Pages in page number order (page 10000 after page 9999), whatever order the folder
    // listing gives.
    std::sort(files.begin(), files.end(), InPageOrder);
    m_vecTempImages.insert(m_vecTempImages.end(), files.begin(), files.end());
}

bool CVostrel::ResolveOutputName(const std::string& name, OutputChoice& choice)
{
    return ::ResolveOutputName(name, m_nExistsPolicy, m_opts.nType, this, MakeNumberedFileName, &m_runOutputs,
                               choice);
}

bool CVostrel::SaveOutput(int h, int nameOption, OutputChoice& choice)
{
    const std::string chosen = choice.name;
    int writeError = 0;
    int rc = SaveUnderChoice(choice, MakeNumberedFileName, [&](const OutputChoice& c) {
        if (m_tamix.TamixSetOption(h, nameOption, c.name.c_str(), 0, nullptr) < 0 ||
            m_tamix.TamixSetOption(h, TXO_REPLACE, nullptr, c.replace ? 1 : 0, nullptr) < 0)
            return TAMIX_E_ARGUMENT;
        int saved = m_tamix.TamixSave(h);
        writeError = errno;
        return saved;
    });
    if (rc != TAMIX_OK) {
        // A file the save was to replace is left as it was by a failed save.
        if (m_strWriteProblem.empty())
            m_strWriteProblem =
                TamixWriteProblem(rc, writeError, choice.name, choice.replace && FileNameExists(choice.name));
        return false;
    }
    m_runOutputs.Add(choice.name);
    AppendWrittenLines(m_strLog, choice, chosen);
    return true;
}

bool CVostrel::ApplyImageOptions(int hImage)
{
    // Every option is sent even after a refusal; a refused one (a width beyond the
    // library's limit) would otherwise be dropped silently and the page written without it.
    bool accepted = true;
    auto setValue = [this, hImage, &accepted](int code, int value) {
        if (m_tamix.TamixSetOption(hImage, code, nullptr, value, nullptr) < 0)
            accepted = false;
    };
    if (m_opts.bCustomSize == 1) {
        setValue(TXO_WIDTH, m_opts.nWidth);
        setValue(TXO_HEIGHT, m_opts.nHeight);
    }
    setValue(TXO_XDPI, m_opts.nXDpi);
    setValue(TXO_YDPI, m_opts.nYDpi);
    setValue(TXO_COMPRESSION, m_opts.nCompression);
    ColorMode mode = ColorModeOf(m_opts.szColorName);
    if (mode.grayscale)
        setValue(TXO_GRAYSCALE, 1);
    setValue(TXO_BITS, mode.bits);
    setValue(TXO_FORMAT, ImageTypeFormatCode(m_opts.nType));
    if (m_opts.nType == IMGTYPE_JPEG)
        setValue(TXO_QUALITY, m_opts.nJpegQuality);
    else if (m_opts.nType == IMGTYPE_TIFF)
        setValue(TXO_QUALITY, m_opts.nTiffQuality);
    return accepted;
}

void CVostrel::ConvertFile(int nRow)
{
    std::error_code ec;
    std::string source = m_vecFiles[nRow].szPath;
    // Sources are absolute, so that Ghostscript can never read one as a switch.
    if (!source.empty() && source[0] != '/')
        source = fs::absolute(source, ec).string();
    PathParts parts = SplitPath(source);

    AppendLogLine(m_strLog, LOG_INPUT, source);
    m_strWriteProblem.clear();
    auto fail = [&](const char* status) {
        SetStatusCell(nRow, status);
        AppendLogLine(m_strLog, LOG_STATE, kStateFailed);
    };
    // What the machine caused (a temporary disk running short, an output folder that
    // will not take the images) is told, so that it is not taken for the source's fault.
    auto failForMachine = [&](const std::string& reason) {
        fail(kStatusFailed);
        AppendLogLine(m_strLog, LOG_REASON, reason);
    };

    // A type outside 0…7 has no extension and no format: nothing is rendered or written.
    // Without the companion library (the program is closing) nothing could be written.
    if (!IsValidImageType(m_opts.nType) || !m_tamix.TamixCreate)
        return fail(kStatusFailed);

    std::string outFolder = m_nOutputMode == 0 ? parts.folder : std::string(m_szDestFolder);

    // Every name this source needs must fit 255 characters: it is refused, not cut.
    // (Five-digit page numbers add one more; the export checks each name again.)
    bool multiPage = m_opts.nType == IMGTYPE_TIFF && m_opts.bMultiPage == 1;
    std::string firstOutput = multiPage ? outFolder + parts.base + ".tif"
                                        : outFolder + parts.base + "0001" + ImageTypeExtension(m_opts.nType);
    if (!FitsNameBuffer(source) || !FitsNameBuffer(outFolder) || !FitsNameBuffer(firstOutput))
        return fail(kStatusPathTooLong);

    // A temporary folder or runner that cannot be used is the program's fault, not the
    // source's: the log says why.
    RenderedPages pages = RenderSourcePages(source, &m_bStopRequested);
    const GsRunResult& rendered = pages.run;
    m_strLastGsError = rendered.lastError;
    if (rendered.status == GsStatus::NoInstance)
        return failForMachine(rendered.lastError);
    std::string pageFolderPath = pages.folder->Path();
    const std::string& pageBase = pages.pageBase;
    auto removePages = [&]() { pages.folder.reset(); };

    m_vecTempImages.clear();
    ScanTempFolder(pageFolderPath, SCAN_COLLECT);
    AppendLogLine(m_strLog, LOG_OUTPUT, outFolder);

    // A run ended from outside may have left its last page half written: nothing of it is
    // exported. A run that ended on an error of the source keeps the pages it rendered:
    // they are exported, and the source still failed.
    int m = static_cast<int>(m_vecTempImages.size());
    if (!RanToItsEnd(rendered.status) || m == 0) {
        removePages();
        if (rendered.status == GsStatus::DiskShort)
            return failForMachine(rendered.lastError);
        return fail(kStatusFailed);
    }
    bool renderedWhole = rendered.status == GsStatus::Ok;

    bool exported = true;
    bool nameTooLong = false;
    if (multiPage) {
        int h = m_tamix.TamixCreate();
        if (h <= 0) {
            exported = false;
        } else {
            SetRowProgress(nRow, 50);
            OutputChoice choice;
            if (!ResolveOutputName(firstOutput, choice)) {
                exported = false;
                nameTooLong = true;
            } else {
                if (m_tamix.TamixSetOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr) < 0)
                    exported = false;
                for (const auto& page : m_vecTempImages)
                    if (m_tamix.TamixAddImage(h, page.c_str()) < 0)
                        exported = false;
                SetRowProgress(nRow, 80);
                if (!ApplyImageOptions(h))
                    exported = false;
                if (!exported || !SaveOutput(h, TXO_OUTPUT_NAME, choice))
                    exported = false;
            }
            m_tamix.TamixRelease(h);
        }
    } else {
        for (int k = 1; k <= m; ++k) {
            const std::string& page = m_vecTempImages[k - 1];
            std::string pageFileBase = SplitPath(page).base;
            std::string pageNumber = pageFileBase.compare(0, pageBase.size(), pageBase) == 0
                                         ? pageFileBase.substr(pageBase.size())
                                         : pageFileBase;
            std::string output = outFolder + parts.base + pageNumber + ImageTypeExtension(m_opts.nType);
            OutputChoice choice;
            int h = m_tamix.TamixCreate();
            if (h <= 0) {
                exported = false;
            } else {
                if (!FitsNameBuffer(output) || !ResolveOutputName(output, choice)) {
                    exported = false;
                    nameTooLong = true;
                } else {
                    bool added = m_tamix.TamixAddImage(h, page.c_str()) >= 0;
                    bool accepted = ApplyImageOptions(h);
                    if (!added || !accepted || !SaveOutput(h, TXO_OUTPUT_PATH, choice))
                        exported = false;
                }
                m_tamix.TamixRelease(h);
            }
            // A failed source never shows "Completed", not even for a moment.
            int progress = 100 * k / m;
            if (progress < 100 || (exported && renderedWhole))
                SetRowProgress(nRow, progress);
        }
    }

    removePages();
    if (!exported && !m_strWriteProblem.empty())
        return failForMachine(m_strWriteProblem);
    if (!exported)
        return fail(nameTooLong ? kStatusPathTooLong : kStatusFailed);
    if (!renderedWhole)
        return fail(kStatusFailed);
    AppendLogLine(m_strLog, LOG_STATE, kStateSucceed);
    SetRowProgress(nRow, 100);
}
