// Conversion of one row of the batch list, on the run's worker thread: Ghostscript renders
// the source into one 24-bit BMP file per page, the companion library writes each page
// (or all pages into one TIFF) in the chosen format, and the row and the log tell how it
// went.
#include "batch/CVostrel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "batch/existing_policy.h"
#include "batch/file_utils.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "controls/CProgressList.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStatusFailed = "Failed";
constexpr const char* kStatusCompleted = "Completed";
constexpr const char* kStatusPathTooLong = "Path too long";
constexpr const char* kStateSucceed = "Succeed";
constexpr const char* kStateFailed = "Failed";

constexpr const char* kTempFolderName = "zarn/";
// Ghostscript numbers the page files after the source's base name.
constexpr const char* kPageFilePattern = "%04d.bmp";
constexpr int kRenderDpiArg = 150;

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

// A folder of this source's own inside the shared temporary folder: pages another
// source or an interrupted run left behind can never be taken for this source's.
std::string MakePageFolder(const std::string& tempFolder)
{
    for (unsigned n = 0; n < 100000; ++n) {
        std::string folder = tempFolder + "src" + std::to_string(n) + "/";
        std::error_code ec;
        if (fs::create_directory(folder, ec))
            return folder;
        if (ec)
            return {};
    }
    return {};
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

bool CVostrel::ResolveOutputName(const std::string& name, std::string& resolved)
{
    return ::ResolveOutputName(name, m_nExistsPolicy, m_opts.nType, this, MakeNumberedFileName, resolved);
}

void CVostrel::ApplyImageOptions(int hImage)
{
    auto setValue = [this, hImage](int code, int value) { m_tamix.TamixSetOption(hImage, code, nullptr, value, nullptr); };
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
    auto fail = [&](const char* status) {
        SetStatusCell(nRow, status);
        AppendLogLine(m_strLog, LOG_STATE, kStateFailed);
    };

    // A type outside 0…7 has no extension and no format: nothing is rendered or written.
    // Without the companion library (the program is closing) nothing could be written.
    if (!IsValidImageType(m_opts.nType) || !m_tamix.TamixCreate)
        return fail(kStatusFailed);

    std::string outFolder = m_nOutputMode == 0 ? parts.folder : std::string(m_szDestFolder);
    std::string tempFolder = PrivateTempDir();
    if (tempFolder.empty())
        return fail(kStatusFailed);
    tempFolder += kTempFolderName;
    CreateDirectoryPath(tempFolder);

    // Every name this source needs must fit 255 characters: it is refused, not cut.
    // (Five-digit page numbers add one more; the export checks each name again.)
    bool multiPage = m_opts.nType == IMGTYPE_TIFF && m_opts.bMultiPage == 1;
    std::string firstOutput = multiPage ? outFolder + parts.base + ".tif"
                                        : outFolder + parts.base + "0001" + ImageTypeExtension(m_opts.nType);
    std::string longestPageFile = tempFolder + "src99999/" + parts.base + "0001.bmp";
    if (!FitsNameBuffer(source) || !FitsNameBuffer(outFolder) || !FitsNameBuffer(firstOutput) ||
        !FitsNameBuffer(longestPageFile))
        return fail(kStatusPathTooLong);

    std::string pageFolder = MakePageFolder(tempFolder);
    if (pageFolder.empty())
        return fail(kStatusFailed);
    auto removePages = [&]() {
        ScanTempFolder(pageFolder, SCAN_DELETE);
        fs::remove(pageFolder, ec);
    };

    std::vector<std::string> args = {
        "pcl",
        "-dNOPAUSE",
        "-dSAFER",
        "-sDEVICE=bmp16m",
        GsOutputFileArgument(pageFolder + parts.base, kPageFilePattern),
        "-r" + std::to_string(kRenderDpiArg) + "x" + std::to_string(kRenderDpiArg),
        source,
    };
    GsRunResult rendered = RunGhostscriptInstance(args);
    m_strLastGsError = rendered.lastError;
    if (rendered.status == GsStatus::NoInstance) {
        removePages();
        return fail(kStatusFailed);
    }

    m_vecTempImages.clear();
    ScanTempFolder(pageFolder, SCAN_COLLECT);
    AppendLogLine(m_strLog, LOG_OUTPUT, outFolder);

    // Pages of a source Ghostscript could not render to its end are not exported: the
    // source is reported as failed.
    int m = static_cast<int>(m_vecTempImages.size());
    if (rendered.status == GsStatus::Failed || m == 0) {
        removePages();
        return fail(kStatusFailed);
    }

    bool exported = true;
    bool nameTooLong = false;
    if (multiPage) {
        int h = m_tamix.TamixCreate();
        if (h <= 0) {
            exported = false;
        } else {
            SetRowProgress(nRow, 50);
            std::string name;
            if (!ResolveOutputName(firstOutput, name)) {
                exported = false;
                nameTooLong = true;
            } else {
                m_tamix.TamixSetOption(h, TXO_OUTPUT_NAME, name.c_str(), 0, nullptr);
                m_tamix.TamixSetOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
                for (const auto& page : m_vecTempImages)
                    if (m_tamix.TamixAddImage(h, page.c_str()) < 0)
                        exported = false;
                SetRowProgress(nRow, 80);
                ApplyImageOptions(h);
                if (!exported || m_tamix.TamixSave(h) < 0)
                    exported = false;
            }
            m_tamix.TamixRelease(h);
        }
    } else {
        for (int k = 1; k <= m; ++k) {
            const std::string& page = m_vecTempImages[k - 1];
            std::string output = outFolder + SplitPath(page).base + ImageTypeExtension(m_opts.nType);
            std::string name;
            int h = m_tamix.TamixCreate();
            if (h <= 0) {
                exported = false;
            } else {
                if (!FitsNameBuffer(output) || !ResolveOutputName(output, name)) {
                    exported = false;
                    nameTooLong = true;
                } else {
                    m_tamix.TamixSetOption(h, TXO_OUTPUT_PATH, name.c_str(), 0, nullptr);
                    bool added = m_tamix.TamixAddImage(h, page.c_str()) >= 0;
                    ApplyImageOptions(h);
                    if (!added || m_tamix.TamixSave(h) < 0)
                        exported = false;
                }
                m_tamix.TamixRelease(h);
            }
            SetRowProgress(nRow, 100 * k / m);
        }
    }

    removePages();
    if (!exported)
        return fail(nameTooLong ? kStatusPathTooLong : kStatusFailed);
    AppendLogLine(m_strLog, LOG_STATE, kStateSucceed);
    SetRowProgress(nRow, 100);
}
