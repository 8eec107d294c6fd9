// The batch run: the Convert/Stop button, the question whether to continue a stopped run,
// the worker thread that converts the rows one after another, enabling the controls with
// the busy notice, the run's log file and the after-conversion action.
//
// The worker shares the page with the user-interface thread: while a run is going on the
// controls it depends on are disabled and the list handlers return at once, so nothing on
// the UI thread writes what it reads. It touches no widget itself: list and button
// changes are handed to the UI thread, which carries them out while the worker waits.
#include "batch/CVostrel.h"

#include <cstdio>
#include <string>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "app/main_window_link.h"
#include "app/settings.h"
#include "batch/after_action.h"
#include "batch/file_utils.h"
#include "batch/log_text.h"
#include "controls/CProgressList.h"
#include "controls/CXPStyleButtonST.h"
#include "platform/byte_edit.h"
#include "platform/held_folder.h"
#include "platform/msgbox.h"
#include "platform/resources.h"

namespace {

// The folder of a run, with its trailing '/', must fit the 256-byte record.
constexpr std::size_t MAX_FOLDER = NAME_BUFFER - 1;

// Both flags down, "Convert" with its run icon, the controls enabled and busy 0. On the
// UI thread only: the button reads its icon records while it paints.
void ReturnToIdle(CVostrel& page)
{
    page.m_bStopRequested = 0;
    page.m_bConverting = 0;
    page.m_btnConvert->SetIcons(LoadIconResource(IDI_RUN, page.m_btnConvert));
    page.m_btnConvert->SetLabel("Convert");
    page.EnableControls(true);
    page.ReportLogFailure();
}

} // namespace

void CVostrel::OnBnClickedConvert()
{
    // A Stop is told apart first: reading the controls into the members now would write
    // members the worker is reading.
    if (m_bConverting != 0) {
        m_bStopRequested = 1; // the button keeps "Stop" until the worker has finished
        return;
    }
    UpdateData(TRUE);
    int rows = m_listFiles->GetItemCount();
    m_nContinueAnswer = IDNO;
    if (rows == 0)
        return;
    CollectOptions();

    // The destination is read here, before the worker starts, so that the worker never
    // reads a control. A folder the record cannot hold is refused rather than cut.
    if (m_nOutputMode == 1) {
        std::string folder = RunFolderPath(EditBytes(static_cast<wxTextCtrl*>(GetDlgItem(IDC_EDIT_DESTFOLDER))));
        if (folder.size() > MAX_FOLDER) {
            MessageBoxA(this, "The destination folder name is too long.", PRODUCT_NAME, MB_OK | MB_ICONWARNING);
            return;
        }
        std::snprintf(m_szDestFolder, sizeof m_szDestFolder, "%s", folder.c_str());
    }

    m_bConverting = 1;
    EnableControls(false);
    m_btnConvert->SetIcons(LoadIconResource(IDI_STOP, m_btnConvert));
    m_btnConvert->SetLabel("Stop");

    int processed = 0;
    for (const PSFILEINFO& info : m_vecFiles)
        processed += info.bProcessed;
    if (processed > 0 && processed < rows)
        m_nContinueAnswer = MessageBoxA(this, "Some files has been processed,\r\nYes = Continue convert, No = New convert",
                                        PRODUCT_NAME, MB_YESNO | MB_ICONINFORMATION);
    if (m_nContinueAnswer == IDNO) {
        for (int row = 0; row < rows; ++row) {
            SetStatusCell(row, "-");
            m_vecFiles[static_cast<size_t>(row)].bProcessed = 0;
        }
    }

    if (!m_workerThread.Start([this] { ConvertThreadProc(this); })) {
        ReturnToIdle(*this);
        MessageBoxA(this, "The conversion could not be started.", PRODUCT_NAME, MB_OK | MB_ICONERROR);
    }
}

void ConvertThreadProc(CVostrel* pPage)
{
    pPage->RunConversion();
}

void CVostrel::RunConversion()
{
    const int rows = static_cast<int>(m_vecFiles.size());
    // What killed runs left in the temporary folder goes before this run adds its own.
    RemoveFoldersLeftBehind();
    m_nExistsPolicy = ReadSetting(keys::exists);
    // A continued run is the run that was stopped: what it wrote before the Stop stays
    // its own, so no later row replaces it.
    if (m_nContinueAnswer != IDYES)
        m_runOutputs.Clear();
    AppendLogTimeLine(m_strLog, GetLogTime());
    if (m_nOutputMode == 1)
        CreateDirectoryPath(m_szDestFolder);

    for (int row = 0; row < rows && m_bStopRequested != 1; ++row) {
        ui::Send(this, [this, row] { SelectRow(row); });
        m_nLastProgress = 0;
        PSFILEINFO& info = m_vecFiles[static_cast<size_t>(row)];
        if (m_nContinueAnswer == IDYES && info.bProcessed != 0)
            continue;
        SetStatusCell(row, "1");
        m_nLastProgress = 1;
        info.bProcessed = 1;
        if (m_convertRow)
            m_convertRow(row);
        else
            ConvertFile(row);
    }

    FlushLog();

    if (m_bStopRequested != 1) {
        int action = ReadSetting(keys::after);
        if (m_nOutputMode == 0 && rows > 0)
            std::snprintf(m_szDestFolder, sizeof m_szDestFolder, "%s", SplitPath(m_vecFiles[0].szPath).folder.c_str());
        // The program ends with this action: the user hears of the log before it does.
        if (action == AFTER_EXIT)
            ui::Send(this, [this] { ReportLogFailure(); });
        DoAfterConversionAction(action, m_szDestFolder);
    }

    ui::Send(this, [this] { ReturnToIdle(*this); });
}

void CVostrel::EnableControls(bool bEnable)
{
    for (int id : {IDC_BTN_ADD, IDC_BTN_ADDFOLDER, IDC_BTN_REMOVE, IDC_BTN_UP, IDC_BTN_DOWN, IDC_COMBO_XDPI,
                   IDC_COMBO_YDPI, IDC_RADIO_SAMEFOLDER, IDC_RADIO_DESTFOLDER, IDC_COMBO_TYPE, IDC_COMBO_COLORS,
                   IDC_CHECK_MULTIPAGE, IDC_SLIDER_JPEG, IDC_RADIO_COMP_NONE, IDC_RADIO_COMP_LZW})
        GetDlgItem(id)->Enable(bEnable);

    if (!bEnable) {
        for (int id : {IDC_BTN_BROWSE, IDC_BTN_OPEN, IDC_RADIO_COMP_RLE, IDC_RADIO_COMP_PACKBITS,
                       IDC_RADIO_COMP_CCITTG3, IDC_RADIO_COMP_CCITTG4, IDC_RADIO_COMP_JPEG, IDC_SLIDER_TIFF})
            GetDlgItem(id)->Enable(false);
    } else {
        GetDlgItem(IDC_BTN_BROWSE)->Enable(m_nOutputMode != 0);
        GetDlgItem(IDC_BTN_OPEN)->Enable(m_nOutputMode != 0);
        // The TIFF compressions the colour index allows (whatever the type: for the other
        // types these radios are hidden).
        int color = m_cbColors->GetSelection();
        bool packbits = color >= 0 && color <= 4;
        bool jpeg = color == 0 || color == 2;
        bool bilevel = color == 5;
        GetDlgItem(IDC_RADIO_COMP_PACKBITS)->Enable(packbits);
        GetDlgItem(IDC_RADIO_COMP_JPEG)->Enable(jpeg);
        for (int id : {IDC_RADIO_COMP_RLE, IDC_RADIO_COMP_CCITTG3, IDC_RADIO_COMP_CCITTG4})
            GetDlgItem(id)->Enable(bilevel);
        if (m_nCompression == TIFFCOMP_JPEG) {
            GetDlgItem(IDC_STATIC_TIFF_QUALITY)->Enable(true);
            GetDlgItem(IDC_SLIDER_TIFF)->Enable(true);
        }
    }

    SendConverterBusy(m_bConverting);
}

void CVostrel::FlushLog()
{
    LogWriteResult result = FlushLogText(m_strLog, m_bRecordLog, m_szLogFolder, BATCH_LOG_PREFIX);
    m_strLogFailure = result.written ? std::string() : LogFailureText(result);
}

void CVostrel::ReportLogFailure()
{
    if (m_strLogFailure.empty())
        return;
    std::string text = std::move(m_strLogFailure);
    m_strLogFailure.clear();
    MessageBoxA(this, text.c_str(), PRODUCT_NAME, MB_OK | MB_ICONWARNING);
}
