#include "monitor/monitor_convert.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/existing_policy.h"
#include "batch/file_utils.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "monitor/monitor_scan.h"
#include "tamix/tamix.h"

namespace {

bool StopRequested(const MonitorConversion& job)
{
    return job.stopRequested && job.stopRequested->load() == 1;
}

// Nobody may be watching the monitor: a source still being interpreted at the time limit
// (a PostScript loop) is ended and fails, and so is one still going a grace period after
// Stop, instead of holding the monitor for good.
GhostscriptOutcome RunGhostscript(const MonitorConversion& job, const std::vector<std::string>& args)
{
    GsRunOptions options;
    options.stopRequested = job.stopRequested;
    options.timeLimit = CurrentGsTimeLimits().monitorTimeLimit;
    GsRunResult run = RunGhostscriptInstance(args, options);
    return {run.status != GsStatus::NoInstance, run.status == GsStatus::Ok};
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Hands every page of an open document to the library; true only when all were written.
class PageSaver {
public:
    PageSaver(const MonitorConversion& job, int handle, const std::string& folder, const std::string& base)
        : m_job(job), m_handle(handle), m_folder(folder), m_base(base)
    {
    }

    bool SaveAll(int pages)
    {
        if (pages <= 0)
            return false;
        if (m_job.opts.nType == IMGTYPE_TIFF && m_job.opts.bMultiPage == 1)
            return SaveMultiPageTiff(pages);
        const char* ext = ImageTypeExtension(m_job.opts.nType);
        if (*ext == '\0')
            return false; // a stored type without an extension names no file
        if (pages == 1)
            return SaveNamed(1, m_base, ext);
        for (int page = 1; page <= pages; ++page) {
            if (StopRequested(m_job))
                return false;
            char number[16];
            std::snprintf(number, sizeof number, "%04d", page);
            if (!SaveNamed(page, m_base + number, ext))
                return false;
        }
        return true;
    }

private:
    bool SaveNamed(int page, const std::string& base, const char* ext)
    {
        std::string name = m_folder + base + ext;
        if (name.size() > MAX_OUTPUT_NAME)
            return false;
        std::string resolved;
        if (!ResolveOutputName(name, m_job.nExistsPolicy, m_job.opts.nType, m_job.owner, MakeNewFileName, resolved))
            return false;
        // Only the base name reaches the library: it always writes into the output folder
        // with the type's extension.
        std::string resolvedBase = SplitPath(resolved).base;
        return m_job.render.TamixSavePage(m_handle, page, resolvedBase.c_str()) == TAMIX_OK;
    }

    bool SaveMultiPageTiff(int pages)
    {
        m_job.render.TamixSetDocOption(m_handle, TXO_MULTIPAGE, nullptr, 1, nullptr);
        std::string name = m_folder + m_base + ".tif";
        if (name.size() > MAX_OUTPUT_NAME)
            return false;
        // Always a numbered name, even when the plain one is free; the policy is not asked.
        std::string numbered;
        if (!MakeNewFileName(name, numbered) || numbered.size() > MAX_OUTPUT_NAME)
            return false;
        std::string base = SplitPath(numbered).base;
        if (m_job.render.TamixSetDocOption(m_handle, TXO_OUTPUT_NAME, base.c_str(), 0, nullptr) != TAMIX_OK)
            return false;
        for (int page = 1; page <= pages; ++page) {
            if (StopRequested(m_job))
                return false;
            if (m_job.render.TamixSavePage(m_handle, page, nullptr) != TAMIX_OK)
                return false;
        }
        return true;
    }

    const MonitorConversion& m_job;
    int m_handle;
    const std::string& m_folder;
    const std::string& m_base;
};

// Saves the pages of the temporary PDF; true when the source counts as converted.
bool RenderPages(const MonitorConversion& job, const std::string& outputFolder, const std::string& base)
{
    int handle = job.render.TamixOpenDocument(job.tempPdf.c_str(), 0, 0);
    if (handle <= 0)
        return false;
    // An option the library refused would be dropped silently: the source fails instead.
    bool accepted = ApplyImageOptions(job.render, handle, job.opts) &&
                    job.render.TamixSetDocOption(handle, TXO_OUTPUT_PATH, outputFolder.c_str(), 0, nullptr) >= 0;
    int pages = job.render.TamixGetPageCount(handle);
    bool saved = accepted && PageSaver(job, handle, outputFolder, base).SaveAll(pages);
    // The multi-page TIFF is completed by the close; its failure leaves no file.
    bool closed = job.render.TamixCloseDocument(handle) == TAMIX_OK;
    return saved && closed;
}

void DisposeConverted(const MonitorConversion& job, const PathParts& src, const std::string& source)
{
    if (job.bDeleteSource == 1)
        unlink(source.c_str());
    else if (job.bMonitorInterval == 1)
        MoveFileNoReplace(source, src.folder + CONVERTED_FOLDER + "/" + src.base + src.ext);
}

void DisposeFailed(const MonitorConversion& job, const PathParts& src, const std::string& source)
{
    if (job.bMonitorInterval == 1)
        MoveFileNoReplace(source, src.folder + FAILED_FOLDER + "/" + src.base + src.ext);
}

} // namespace

std::vector<std::string> PdfWriteArguments(const std::string& pdf, const std::string& source)
{
    return {"ps2pdf", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
            GsOutputFileArgument(pdf), source};
}

std::string MonitorOutputFolder(const MonitorConversion& job, const std::string& sourceFolder)
{
    if (job.bKeepSubfolders != 1)
        return job.outputFolder;
    // Only the leading input folder is exchanged: the same name further down the tree
    // is a sub-folder of the user's and stays as it is.
    if (sourceFolder.compare(0, job.inputFolder.size(), job.inputFolder) == 0)
        return job.outputFolder + sourceFolder.substr(job.inputFolder.size());
    return sourceFolder;
}

bool ApplyImageOptions(const TamixRenderSet& render, int handle, const IMAGEOPTIONS& opts)
{
    bool accepted = true;
    auto setValue = [&](int code, int value) {
        if (render.TamixSetDocOption(handle, code, nullptr, value, nullptr) < 0)
            accepted = false;
    };
    setValue(TXO_XDPI, opts.nXDpi);
    setValue(TXO_YDPI, opts.nYDpi);
    setValue(TXO_COMPRESSION, opts.nCompression);
    ColorMode mode = ColorModeOf(opts.szColorName);
    if (mode.grayscale)
        setValue(TXO_GRAYSCALE, 1);
    setValue(TXO_BITS, mode.bits);
    setValue(TXO_FORMAT, opts.nType + 1);
    if (opts.nType == IMGTYPE_JPEG)
        setValue(TXO_QUALITY, opts.nJpegQuality);
    else if (opts.nType == IMGTYPE_TIFF)
        setValue(TXO_QUALITY, opts.nTiffQuality);
    return accepted;
}

SourceResult ConvertMonitoredSource(const MonitorConversion& job, const std::string& source, std::string& log)
{
    AppendLogLine(log, LOG_INPUT, source);

    // The PDF of an earlier source must never be taken for this one's.
    bool pdfMade = false;
    if (!job.tempPdf.empty()) {
        unlink(job.tempPdf.c_str());
        std::vector<std::string> args = PdfWriteArguments(job.tempPdf, source);
        GhostscriptOutcome gs = job.ghostscript ? job.ghostscript(args) : RunGhostscript(job, args);
        if (!gs.instanceCreated) {
            AppendLogLine(log, LOG_STATE, "Failed");
            return SourceResult::NoGhostscript;
        }
        pdfMade = gs.succeeded && IsRegularFile(job.tempPdf);
    }

    PathParts src = SplitPath(source);
    std::string outputFolder = MonitorOutputFolder(job, src.folder);
    if (job.bKeepSubfolders == 1 && outputFolder.size() <= MAX_OUTPUT_NAME)
        CreateDirectoryPath(outputFolder);
    AppendLogLine(log, LOG_OUTPUT, outputFolder);

    if (pdfMade && RenderPages(job, outputFolder, src.base)) {
        DisposeConverted(job, src, source);
        AppendLogLine(log, LOG_STATE, "Succeed");
        return SourceResult::Converted;
    }
    DisposeFailed(job, src, source);
    AppendLogLine(log, LOG_STATE, "Failed");
    return SourceResult::Failed;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link also refuses an existing
    // name, and the source goes only once the link stands.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}
