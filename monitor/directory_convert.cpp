// The conversion of one monitored source, as the page's run calls it.
#include "monitor/CDirectory.h"

#include "batch/existing_policy.h"
#include "platform/paths.h"

MonitorConversion CDirectory::MakeConversion()
{
    MonitorConversion job;
    job.inputFolder = m_szInputFolder;
    if (job.inputFolder.empty() || job.inputFolder.back() != '/')
        job.inputFolder += '/';
    job.outputFolder = m_szOutputFolder;
    job.bKeepSubfolders = m_bKeepSubfolders;
    job.bDeleteSource = m_bDeleteSource;
    job.bMonitorInterval = m_bMonitorInterval;
    job.opts = m_opts;
    // The page renderer loads the library the page loaded.
    job.libraryPath = ImageLibraryPath();
    // Below the private per-user folder: a shared temporary folder would let another user
    // plant or read the PDF.
    MakeRunFolder(job, PrivateTempDir());
    job.stopRequested = m_bStopRequested.Flag();
    job.nExistsPolicy = m_nExistsPolicy;
    job.owner = this;
    job.passOutputs = &m_passOutputs;
    return job;
}

void CDirectory::ConvertFile(int i)
{
    ConvertWhenSettled(m_job, m_vecFiles[static_cast<size_t>(i)].szPath, m_watch, m_bStopRequested, m_strLog);
}

void CDirectory::ApplyImageOptions(int hDocument)
{
    ::ApplyImageOptions(m_tamix, hDocument, m_opts);
}

bool CDirectory::ResolveOutputName(const std::string& name, std::string& resolved)
{
    return ::ResolveOutputName(name, m_nExistsPolicy, m_opts.nType, this, MakeNewFileName, resolved);
}
