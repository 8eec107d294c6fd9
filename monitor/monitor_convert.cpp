#include "monitor/monitor_convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/existing_policy.h"
#include "batch/file_utils.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "monitor/monitor_scan.h"
#include "platform/disk_space.h"
#include "monitor/page_renderer.h"
#include "platform/paths.h"
#include "tamix/tamix.h"

namespace {

// The copy of the source that Ghostscript reads, beside the run's PDF.
std::string SnapshotPath(const MonitorConversion& job)
{
    return SplitPath(job.tempPdf).folder + "zrn_source.ps";
}

bool StopRequested(const MonitorConversion& job)
{
    return job.stopRequested && job.stopRequested->load() == 1;
}

// The run's folder, open: held by the run, or the folder the caller named.
FsHandle OpenRunFolder(const MonitorConversion& job)
{
    if (job.runFolder)
        return FsHandle(fcntl(job.runFolder->Handle().Fd(), F_DUPFD_CLOEXEC, 0));
    return OpenFolder(SplitPath(job.tempPdf).folder);
}

// Why no source can be converted now through no fault of its own: no run folder, one
// that cannot take files or has too little space left, no runner, no page renderer or no
// library for it. All are asked before Ghostscript runs: a run that could not end in images
// would render the source for nothing, again at every pass.
std::string RunProblem(const MonitorConversion& job)
{
    if (job.tempPdf.empty())
        return job.runFolderProblem.empty() ? TempFolderProblemText(TempBaseDir(), "no private folder")
                                            : job.runFolderProblem;
    if (!job.ghostscript) {
        std::string runner = GsRunnerProblem();
        if (!runner.empty())
            return runner;
    }
    std::string renderer = RenderRunnerProblem();
    if (renderer.empty())
        renderer = RenderLibraryProblem(job.libraryPath);
    if (!renderer.empty())
        return renderer;
    return TempFolderUseProblem(SplitPath(job.tempPdf).folder);
}

// Ghostscript's step of one source: it works in the run's folder with relative names, so
// its own scratch files stay there, under the batch page's guards. Whatever way it ends,
// the folder keeps nothing but a whole PDF.
GhostscriptOutcome MakePdf(const MonitorConversion& job, const FsHandle& runFolder)
{
    auto nameInFolder = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    std::vector<std::string> args = PdfWriteArguments(nameInFolder(job.tempPdf), nameInFolder(SnapshotPath(job)));
    GsRunOptions options;
    options.stopRequested = job.stopRequested;
    options.timeLimit = CurrentGsTimeLimits().monitorTimeLimit;
    options.fileSizeLimit = GS_FILE_SIZE_LIMIT;
    options.watchedFolder = SplitPath(job.tempPdf).folder;
    options.workingFolder = &runFolder;
    GhostscriptOutcome gs = job.ghostscript ? job.ghostscript(args, options) : RunMonitorGhostscript(args, options);
    if (!gs.succeeded)
        RemoveFolderContents(runFolder);
    else
        RemoveFile(SnapshotPath(job));
    return gs;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Hands every page of an open document to the page renderer; true only when all were
// written.
class PageSaver {
public:
    PageSaver(const MonitorConversion& job, PageRenderer& renderer, const std::string& folder,
              const std::string& base, std::string& log)
        : m_job(job), m_renderer(renderer), m_folder(folder), m_base(base), m_log(log)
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

    // The multi-page TIFF's full name, once its pages have been handed over.
    const std::string& TiffName() const { return m_tiffName; }
    // Why an image could not be written, when the machine would not take it (empty
    // otherwise), and the name it was to have.
    const std::string& WriteProblem() const { return m_writeProblem; }
    const std::string& WriteFile() const { return m_writeFile; }
    // The page being rendered when the renderer stopped answering or ran out of memory.
    int FailedPage() const { return m_failedPage; }
    bool OutOfMemory() const { return m_outOfMemory; }

    // An image of this pass; logged when it is not the name that was meant for it.
    void Written(const OutputChoice& choice, const std::string& chosen)
    {
        if (m_job.passOutputs)
            m_job.passOutputs->Add(choice.name);
        AppendWrittenLines(m_log, choice, chosen);
    }

private:
    int Save(int page, const char* base)
    {
        RenderCall saved = m_renderer.SavePage(page, base);
        m_lastError = saved.error;
        if (saved.end != RenderEnd::Answered || saved.result == TAMIX_E_NO_MEMORY) {
            m_failedPage = page;
            m_outOfMemory = saved.end == RenderEnd::Answered;
        }
        return saved.result;
    }

    bool SaveNamed(int page, const std::string& base, const char* ext)
    {
        std::string name = m_folder + base + ext;
        if (name.size() > MAX_OUTPUT_NAME)
            return false;
        OutputChoice choice;
        if (!ResolveOutputName(name, m_job.nExistsPolicy, m_job.opts.nType, m_job.owner, MakeNewFileName,
                               m_job.passOutputs, choice))
            return false;
        // Only the base name reaches the library: it always writes into the output folder
        // with the type's extension. A Save-As choice elsewhere replaces nothing here.
        std::string written = m_folder + SplitPath(choice.name).base + ext;
        if (written != choice.name) {
            choice = {written, false, written};
            if (written.size() > MAX_OUTPUT_NAME)
                return false;
            // The user confirmed replacing the picked file, not one of this name here.
            if (FileNameExists(written)) {
                choice.keptName = written;
                if (!MakeNewFileName(written, choice.name) || choice.name.size() > MAX_OUTPUT_NAME)
                    return false;
            }
        }
        const std::string chosen = choice.name;
        int writeError = 0;
        int rc = SaveUnderChoice(choice, MakeNewFileName, [&](const OutputChoice& c) {
            if (m_renderer.SetOption(TXO_REPLACE, nullptr, c.replace ? 1 : 0).result < 0)
                return TAMIX_E_ARGUMENT;
            int saved = Save(page, SplitPath(c.name).base.c_str());
            writeError = m_lastError;
            return saved;
        });
        if (rc != TAMIX_OK) {
            // A file the save was to replace is left as it was by a failed save.
            m_writeProblem =
                TamixWriteProblem(rc, writeError, choice.name, choice.replace && FileNameExists(choice.name));
            m_writeFile = choice.name;
            return false;
        }
        Written(choice, chosen);
        return true;
    }

    bool SaveMultiPageTiff(int pages)
    {
        m_renderer.SetOption(TXO_MULTIPAGE, nullptr, 1);
        std::string name = m_folder + m_base + ".tif";
        if (name.size() > MAX_OUTPUT_NAME)
            return false;
        // Always a numbered name, even when the plain one is free; the policy is not asked.
        std::string numbered;
        if (!MakeNewFileName(name, numbered) || numbered.size() > MAX_OUTPUT_NAME)
            return false;
        std::string base = SplitPath(numbered).base;
        if (m_renderer.SetOption(TXO_OUTPUT_NAME, base.c_str(), 0).result != TAMIX_OK ||
            m_renderer.SetOption(TXO_REPLACE, nullptr, 0).result != TAMIX_OK)
            return false;
        for (int page = 1; page <= pages; ++page) {
            if (StopRequested(m_job))
                return false;
            int rc = Save(page, nullptr);
            if (rc != TAMIX_OK) {
                m_writeProblem = TamixWriteProblem(rc, m_lastError, numbered);
                m_writeFile = numbered;
                return false;
            }
        }
        m_tiffName = numbered;
        return true;
    }

    const MonitorConversion& m_job;
    PageRenderer& m_renderer;
    const std::string& m_folder;
    const std::string& m_base;
    std::string& m_log;
    std::string m_tiffName;
    std::string m_writeProblem;
    std::string m_writeFile;
    int m_failedPage = 0;
    bool m_outOfMemory = false;
    int m_lastError = 0; // the system's error of the last failed save
};

// A multi-page TIFF is put in place when the document closes: a name taken by then costs
// the whole document, which is saved again under the next free name, as often as this.
constexpr int MAX_TIFF_ATTEMPTS = 10;

struct PagesOutcome {
    bool converted = false;
    // The page renderer could not be had: no fault of the source's.
    bool programFault = false;
    // Why the pages were not all written, when the renderer ended or ran out of memory.
    std::string reason;
    // Why an image could not be written, when the machine would not take it, and the
    // name it was to have.
    std::string writeProblem;
    std::string writeFile;
};

// Why a document's pages were not all written, when the page renderer tells.
std::string RenderFailureReason(const PageRenderer& renderer, const PageSaver& saver)
{
    std::string page = saver.FailedPage() > 0 ? "Page " + std::to_string(saver.FailedPage()) + ": " : "";
    if (saver.OutOfMemory())
        return page + "out of memory; " + RenderMemoryText(CurrentRenderLimits().memoryLimit);
    return renderer.Problem().empty() ? std::string() : page + renderer.Problem();
}

// Saves the pages of the temporary PDF in the page renderer, which works in the run's
// folder.
PagesOutcome RenderPages(const MonitorConversion& job, const FsHandle& runFolder, const std::string& outputFolder,
                         const std::string& base, std::string& log)
{
    PagesOutcome outcome;
    std::string pdfName = job.tempPdf.substr(job.tempPdf.rfind('/') + 1);
    std::string firstTiffName;
    for (int attempt = 0; attempt < MAX_TIFF_ATTEMPTS; ++attempt) {
        PageRenderer renderer(job.stopRequested, job.renderer);
        int handle = renderer.Open(job.libraryPath, runFolder, pdfName).result;
        if (renderer.ProgramFault()) {
            outcome.programFault = true;
            outcome.reason = renderer.Problem();
            return outcome;
        }
        if (handle <= 0) {
            outcome.reason = renderer.Problem();
            return outcome;
        }
        // An option the library refused would be dropped silently: the source fails instead.
        bool accepted =
            ApplyImageOptions([&](int code, int value) { return renderer.SetOption(code, nullptr, value).result; },
                              job.opts) &&
            renderer.SetOption(TXO_OUTPUT_PATH, outputFolder.c_str(), 0).result >= 0;
        int pages = renderer.PageCount().result;
        PageSaver saver(job, renderer, outputFolder, base, log);
        bool saved = accepted && saver.SaveAll(pages);
        const std::string& tiff = saver.TiffName();
        if (saved && !tiff.empty()) {
            if (firstTiffName.empty())
                firstTiffName = tiff;
            RunBeforeOutputCommitHook(tiff);
        }
        // The multi-page TIFF is completed by the close; its failure leaves no file.
        RenderCall closedCall = renderer.Close();
        int closed = closedCall.result;
        outcome.writeProblem = saver.WriteProblem();
        outcome.writeFile = saver.WriteFile();
        if (saved && !tiff.empty() && outcome.writeProblem.empty()) {
            outcome.writeProblem = TamixWriteProblem(closed, closedCall.error, tiff);
            outcome.writeFile = tiff;
        }
        if (saved && !tiff.empty() && closed == TAMIX_OK)
            saver.Written(OutputChoice{tiff, false, firstTiffName}, firstTiffName);
        if (!(saved && !tiff.empty() && closed == TAMIX_E_EXISTS)) {
            outcome.converted = saved && closed == TAMIX_OK;
            if (!outcome.converted)
                outcome.reason = RenderFailureReason(renderer, saver);
            return outcome;
        }
    }
    return outcome;
}

// The kept sub-folder below the output folder that a source's images go to, made where
// missing. Outputs go only where the user put them: a link of another user's on the way
// (planted in a shared output folder) is not followed. Empty when the folder can be used,
// else why not.
std::string OpenKeptSubfolder(const MonitorConversion& job, const std::string& outputFolder)
{
    if (outputFolder.compare(0, job.outputFolder.size(), job.outputFolder) != 0)
        return {};
    FsHandle root = OpenFolder(job.outputFolder);
    if (!root.IsOpen()) {
        CreateDirectoryPath(job.outputFolder); // the user's own path: its links are the user's
        root = OpenFolder(job.outputFolder);
    }
    int rootError = errno;
    FsHandle folder = OpenOrMakeFolderBelow(root, outputFolder.substr(job.outputFolder.size()));
    // Taken at once: what runs after the walk may set errno again.
    int error = root.IsOpen() ? errno : rootError;
    std::string reason;
    if (!root.IsOpen() || !folder.IsOpen())
        reason = error == ELOOP ? "it goes through another user's link" : std::strerror(error);
    // The images are written by name: the name must lead to the folder just looked at.
    else if (!IsFolderAt(folder, outputFolder))
        reason = "it was replaced while it was opened";
    return reason.empty() ? reason : "The output folder " + outputFolder + " cannot be used: " + reason;
}

// Log line names of a disposal that could not be done.
constexpr const char* LOG_MOVE = "[Move]";
constexpr const char* LOG_DELETE = "[Delete]";

// The source's folder below the input folder ("" or ending with '/') and its name.
bool SplitBelowInput(const MonitorConversion& job, const std::string& source, std::string& folder, std::string& name)
{
    if (job.inputFolder.empty() || source.compare(0, job.inputFolder.size(), job.inputFolder) != 0)
        return false;
    PathParts parts = SplitPath(source.substr(job.inputFolder.size()));
    folder = parts.folder;
    name = parts.base + parts.ext;
    return !name.empty();
}

// A source as it was taken: the open file and the open folder holding it, so that the
// conversion and the disposal act on what was looked at, not on names looked up again.
struct TakenSource {
    FsHandle folder;
    FsHandle file;
    std::string name;
    FileIdentity identity;
    bool snapshotMade = false;
    int snapshotError = 0; // why the copy could not be made
    // The temporary disk cannot take the copy beside the runs' reserve: the free space
    // seen (nothing was copied, or what was is gone).
    std::optional<std::uint64_t> tooLargeFree;
};

// Copies the taken source beside the run's PDF, never taking the temporary disk below the
// runs' reserve: a source that does not fit is not copied at all.
void CopyTaken(const MonitorConversion& job, TakenSource& taken)
{
    std::string folder = SplitPath(job.tempPdf).folder;
    std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(taken.identity.size, 0));
    std::optional<std::uint64_t> free = FreeSpaceBytes(folder);
    if (free && *free < size + GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN) {
        taken.tooLargeFree = *free;
        return;
    }
    // Another writer may take the room meanwhile: the copy is watched as it goes.
    taken.snapshotMade = CopyOpenFile(taken.file, SnapshotPath(job), [&](std::uint64_t) {
        std::optional<std::uint64_t> now = FreeSpaceBytes(folder);
        if (now && BelowFreeSpaceReserve(*now)) {
            taken.tooLargeFree = *now;
            return false;
        }
        return true;
    });
    taken.snapshotError = taken.snapshotMade ? 0 : errno;
    if (taken.snapshotMade)
        taken.tooLargeFree.reset();
}

enum class Take { Taken, Gone, Busy, Changing, Refused };

Take TakeSource(const MonitorConversion& job, const std::string& source, const FileIdentity* expected,
                TakenSource& taken)
{
    std::string relativeFolder;
    if (!SplitBelowInput(job, source, relativeFolder, taken.name))
        return Take::Refused;
    bool missing = false;
    taken.folder = OpenFolderBelow(OpenFolder(job.inputFolder), relativeFolder, &missing);
    if (!taken.folder.IsOpen())
        return missing ? Take::Gone : Take::Refused;
    switch (OpenFileAt(taken.folder, taken.name, taken.file, taken.identity)) {
    case LookResult::File:
        break;
    case LookResult::Missing:
        return Take::Gone;
    case LookResult::NotAFile:
        return Take::Refused;
    }
    if (expected && !(taken.identity == *expected))
        return Take::Changing;
    // Another copy of the program converting it holds it until it has disposed of it.
    if (!TryLockFile(taken.file))
        return Take::Busy;
    FileIdentity atName;
    LookResult look = LookAt(taken.folder, taken.name, atName);
    if (look != LookResult::File || !(atName == taken.identity))
        return look == LookResult::Missing ? Take::Gone : Take::Changing; // disposed of meanwhile
    if (!job.tempPdf.empty()) {
        CopyTaken(job, taken);
        // A writer still at work: the copy may hold only part of it.
        FileIdentity after;
        if (!IdentityOf(taken.file, after) || !(after == taken.identity)) {
            RemoveFile(SnapshotPath(job));
            return Take::Changing;
        }
    }
    return Take::Taken;
}

// Whether the name still holds the very file that was taken, unchanged.
bool StillAtItsName(const TakenSource& taken)
{
    FileIdentity now;
    return LookAt(taken.folder, taken.name, now) == LookResult::File && now == taken.identity;
}

bool MovedFileIsTheTakenOne(const FsHandle& folder, const std::string& name, const TakenSource& taken)
{
    FileIdentity now;
    return LookAt(folder, name, now) == LookResult::File && now.SameContent(taken.identity);
}

enum class Disposal { Done, Changed, Stuck };

Disposal DeleteTaken(const TakenSource& taken, const std::string& source, std::string& log)
{
    if (!StillAtItsName(taken))
        return Disposal::Changed;
    // Renamed to a private name first: the check then looks at the very file the removal
    // takes, and a version renamed over the name meanwhile is never the one removed.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Not a source name: no scan, of this copy of the program or another, takes it.
        std::string hidden = UniqueProcessName(".quorvane-") + ".tmp";
        MoveResult moved = MoveNoReplace(taken.folder, taken.name, taken.folder, hidden);
        if (moved == MoveResult::NameTaken)
            continue;
        if (moved == MoveResult::Failed)
            break;
        if (MovedFileIsTheTakenOne(taken.folder, hidden, taken) && RemoveAt(taken.folder, hidden))
            return Disposal::Done;
        bool wasOurs = MovedFileIsTheTakenOne(taken.folder, hidden, taken);
        MoveNoReplace(taken.folder, hidden, taken.folder, taken.name);
        if (!wasOurs)
            return Disposal::Changed;
        break;
    }
    AppendLogLine(log, LOG_DELETE, source + " failed");
    return Disposal::Stuck;
}

// Moves the taken source into its folder's "_converted" or "_failed", which must be a real
// folder: under its own name, or under the program's new name when that is taken.
Disposal MoveTaken(const TakenSource& taken, const std::string& source, const char* disposalFolder,
                   std::string& log)
{
    if (!StillAtItsName(taken))
        return Disposal::Changed;
    std::string targetFolder = SplitPath(source).folder + disposalFolder + "/";
    std::string target = targetFolder + taken.name;
    FsHandle folder = OpenOrMakeSubfolder(taken.folder, disposalFolder);
    std::string targetName = taken.name;
    // Bounded: another process taking each new name in turn cannot keep the move going.
    for (int attempt = 0; folder.IsOpen() && attempt < 100; ++attempt) {
        MoveResult moved = MoveNoReplace(taken.folder, taken.name, folder, targetName);
        if (moved == MoveResult::Moved) {
            if (MovedFileIsTheTakenOne(folder, targetName, taken))
                return Disposal::Done;
            MoveNoReplace(folder, targetName, taken.folder, taken.name);
            return Disposal::Changed;
        }
        if (moved == MoveResult::Failed)
            break;
        std::string newName;
        if (!MakeNewFileName(targetFolder + taken.name, newName))
            break;
        target = newName;
        targetName = SplitPath(newName).base + SplitPath(newName).ext;
    }
    AppendLogLine(log, LOG_MOVE, target + " failed");
    return Disposal::Stuck;
}

Disposal DisposeConverted(const MonitorConversion& job, const TakenSource& taken, const std::string& source,
                          std::string& log)
{
    if (job.bDeleteSource == 1)
        return DeleteTaken(taken, source, log);
    if (job.bMonitorInterval == 1)
        return MoveTaken(taken, source, CONVERTED_FOLDER, log);
    return Disposal::Done;
}

Disposal DisposeFailed(const MonitorConversion& job, const TakenSource& taken, const std::string& source,
                       std::string& log)
{
    if (job.bMonitorInterval == 1)
        return MoveTaken(taken, source, FAILED_FOLDER, log);
    return Disposal::Done;
}

} // namespace

// Nobody may be watching the monitor: a source still being interpreted at the time limit
// (a PostScript loop) is ended and fails, and so is one still going a grace period after
// Stop, instead of holding the monitor for good.
GhostscriptOutcome RunMonitorGhostscript(const std::vector<std::string>& args, const GsRunOptions& options)
{
    GsRunResult run = RunGhostscriptInstance(args, options);
    GhostscriptOutcome outcome{run.status != GsStatus::NoInstance, run.status == GsStatus::Ok, {}, {}};
    if (!outcome.instanceCreated)
        outcome.problem = run.lastError;
    if (run.status == GsStatus::DiskShort)
        outcome.diskShort = run.lastError;
    return outcome;
}

std::string TooLargeForTempText(std::uint64_t size, const std::string& folder, std::uint64_t free)
{
    return "The source (" + MegabytesText(size) + ") is too large for the temporary disk of " + folder + " (" +
           MegabytesText(free) + " free, " + MegabytesText(GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN) +
           " are kept free)";
}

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
    return ApplyImageOptions(
        [&](int code, int value) { return render.TamixSetDocOption(handle, code, nullptr, value, nullptr); }, opts);
}

bool ApplyImageOptions(const std::function<int(int code, int value)>& set, const IMAGEOPTIONS& opts)
{
    bool accepted = true;
    auto setValue = [&](int code, int value) {
        if (set(code, value) < 0)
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

LookResult LookAtSource(const MonitorConversion& job, const std::string& source, FileIdentity& identity)
{
    std::string relativeFolder, name;
    if (!SplitBelowInput(job, source, relativeFolder, name))
        return LookResult::NotAFile;
    bool missing = false;
    FsHandle folder = OpenFolderBelow(OpenFolder(job.inputFolder), relativeFolder, &missing);
    if (!folder.IsOpen())
        return missing ? LookResult::Missing : LookResult::NotAFile;
    return LookAt(folder, name, identity);
}

SourceOutcome ConvertMonitoredSource(const MonitorConversion& job, const std::string& source, std::string& log,
                                     const FileIdentity* expected)
{
    SourceOutcome outcome;
    // The program's own trouble is never the source's: it is left as it is, with the
    // lines of a source without a Ghostscript instance and the reason.
    auto leaveForProgram = [&](const std::string& problem, SourceResult result = SourceResult::NoGhostscript) {
        AppendLogLine(log, LOG_STATE, "Failed");
        if (!problem.empty())
            AppendLogLine(log, LOG_REASON, problem);
        outcome.result = result;
        outcome.problem = problem;
        return outcome;
    };
    // The same for the machine's condition met on the way, which is remembered with it.
    auto leaveForMachine = [&](const std::string& problem, MachineCondition condition) {
        outcome.condition = std::move(condition);
        return leaveForProgram(problem, SourceResult::LeftForMachine);
    };
    std::string problem = RunProblem(job);
    if (!problem.empty()) {
        AppendLogLine(log, LOG_INPUT, source);
        return leaveForProgram(problem);
    }
    if (job.beforeTake)
        job.beforeTake(source);
    TakenSource taken;
    switch (TakeSource(job, source, expected, taken)) {
    case Take::Taken:
        break;
    case Take::Gone:
    case Take::Busy:
        outcome.result = SourceResult::Skipped;
        return outcome;
    case Take::Changing:
        outcome.result = SourceResult::Unsettled;
        return outcome;
    case Take::Refused:
        // A link, or a link on the way, where the scan saw a file, or a file we may not
        // read: nothing of it is read, and it is left as it is.
        AppendLogLine(log, LOG_INPUT, source);
        AppendLogLine(log, LOG_STATE, "Failed");
        outcome.stuck = true;
        return outcome;
    }
    AppendLogLine(log, LOG_INPUT, source);
    FsHandle runFolder = OpenRunFolder(job);
    std::string tempFolder = SplitPath(job.tempPdf).folder;
    if (taken.tooLargeFree && runFolder.IsOpen()) {
        RemoveFolderContents(runFolder);
        std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(taken.identity.size, 0));
        return leaveForMachine(TooLargeForTempText(size, tempFolder, *taken.tooLargeFree),
                               TempDiskCondition(tempFolder, size + GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN, 0));
    }
    if (!taken.snapshotMade || !runFolder.IsOpen()) {
        int error = !runFolder.IsOpen() ? errno : taken.snapshotError;
        RemoveFolderContents(runFolder);
        return leaveForProgram(TempFolderProblemText(SplitPath(job.tempPdf).folder, std::strerror(error)));
    }

    PathParts src = SplitPath(source);
    std::string outputFolder = MonitorOutputFolder(job, src.folder);
    if (job.bKeepSubfolders == 1 && outputFolder.size() <= MAX_OUTPUT_NAME) {
        std::string refused = OpenKeptSubfolder(job, outputFolder);
        if (!refused.empty()) {
            // Nothing is rendered for a folder the images may not go to. The folder is no
            // fault of the source's: it stays where it is, and is taken up again once a
            // level on the way changes (a permission given, a link taken away).
            RemoveFolderContents(runFolder);
            AppendLogLine(log, LOG_OUTPUT, outputFolder);
            return leaveForMachine(refused, KeptSubfolderCondition(job.outputFolder, outputFolder));
        }
    }

    // The PDF of an earlier source must never be taken for this one's.
    RemoveFile(job.tempPdf);
    GhostscriptOutcome gs = MakePdf(job, runFolder);
    if (!gs.instanceCreated)
        return leaveForProgram(gs.problem);
    // Taken up again once the disk has gained what a run may add between two looks.
    if (!gs.diskShort.empty())
        return leaveForMachine(gs.diskShort, TempDiskCondition(tempFolder, 0, GS_FREE_SPACE_MARGIN));
    bool pdfMade = gs.succeeded && IsRegularFile(job.tempPdf);
    AppendLogLine(log, LOG_OUTPUT, outputFolder);

    PagesOutcome pages;
    if (pdfMade)
        pages = RenderPages(job, runFolder, outputFolder, src.base, log);
    RemoveFolderContents(runFolder);
    if (pages.programFault)
        return leaveForProgram(pages.reason);
    if (!pages.converted && !pages.writeProblem.empty())
        return leaveForMachine(pages.writeProblem, OutputFileCondition(outputFolder, pages.writeFile));
    bool converted = pages.converted;
    Disposal disposal = converted ? DisposeConverted(job, taken, source, log) : DisposeFailed(job, taken, source, log);
    // Replaced while it was converted: the new file is left for a later pass.
    outcome.result = converted && disposal != Disposal::Changed ? SourceResult::Converted : SourceResult::Failed;
    outcome.stuck = disposal == Disposal::Stuck;
    AppendLogLine(log, LOG_STATE, outcome.result == SourceResult::Converted ? "Succeed" : "Failed");
    // A page the renderer was ended on is the source's: the log says why it failed.
    if (!converted && !pages.reason.empty())
        AppendLogLine(log, LOG_REASON, pages.reason);
    return outcome;
}

std::string MonitorRunProblem(const MonitorConversion& job)
{
    return RunProblem(job);
}

void MakeRunFolder(MonitorConversion& job, const std::string& privateTemp)
{
    // A folder of the run's own: two copies of the program never share a PDF or a copy.
    job.runFolder.reset();
    job.tempPdf.clear();
    job.runFolderProblem.clear();
    if (privateTemp.empty()) {
        PrivateTempDir(&job.runFolderProblem); // asked again for the reason
        return;
    }
    std::unique_ptr<HeldFolder> folder = HeldFolder::Make(privateTemp, "monitor-");
    if (!folder) {
        job.runFolderProblem = TempFolderProblemText(privateTemp, std::strerror(errno));
        return;
    }
    job.tempPdf = folder->Path() + "zrn_temp.pdf";
    job.runFolder = std::move(folder);
}

void RemoveRunFolder(MonitorConversion& job)
{
    if (job.runFolder) {
        job.runFolder.reset(); // the last holder empties and removes it
        return;
    }
    if (job.tempPdf.empty())
        return;
    RemoveFile(job.tempPdf);
    RemoveFile(SnapshotPath(job));
    RemoveEmptyFolder(SplitPath(job.tempPdf).folder);
}
