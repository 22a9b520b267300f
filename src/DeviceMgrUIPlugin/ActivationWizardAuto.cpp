// Over-the-air activation: the device dials the activation number and the
// network programs it; the wizard shows each progress report and ends with
// success or failure.
#include "ActivationWizard.h"

#include "DeviceMgrTrace.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cstring>

namespace {

const char* const kOTAStateText[] = {
    "IDS_AUTOACT_OTASP_NONE",            // 0
    "IDS_AUTOACT_STATE_IN_PROGRESS",     // 1
    "IDS_AUTOACT_STATE_SPL_UNLOCKED",    // 2
    "IDS_AUTOACT_STATE_NAM_DOWNLOADED",  // 3
    "IDS_AUTOACT_STATE_MDN_DOWNLOADED",  // 4
    "IDS_AUTOACT_STATE_IMSI_DOWNLOADED", // 5
    "IDS_AUTOACT_STATE_PRL_DOWNLOADED",  // 6
    "IDS_AUTOACT_STATE_COMMIT_SUCCESS",  // 7
    "IDS_AUTOACT_STATE_PROG_SUCCESS",    // 8
    "IDS_AUTOACT_STATE_PROG_FAILED",     // 9
};

} // namespace

void ActivationWizard::AutoActivate()
{
    showMessage("IDS_AUTOACT_BEGIN");
    setCancelText("IDS_BTN_CANCEL");

    // A new run: nothing of an earlier one (its last state, reports still
    // on their way) may decide this one.
    startNextOTARun();
    m_iOTAState = -1;
    m_bAutoActStarted = true;
    m_bOTAListening = true;

    if (ORVA_DevSrv_RegisterDevMgrCallback(OnDevMgrEventCB) == ORVA_ERROR_SUCCESS)
        DEVMGR_TRACE("Device Registered for Auto Activation");
    else
        DEVMGR_TRACE("Auto Activation Registration Failed");
    if (ORVA_CallSrv_RegisterCallEventHandler(OnDevMgrEventCB) != ORVA_ERROR_SUCCESS)
        DEVMGR_TRACE("CallApp Activation Registration Failed");

    const QByteArray number = m_stActivationInfo.strAutoNum.toLatin1();
    if (ORVA_DevSrv_AutoCHKOTKSLActive(number.constData()) != ORVA_ERROR_SUCCESS) {
        showText(m_pLabelMessage, "IDS_ACTIVE_FAILED");
        DEVMGR_TRACE("Auto Activation SDK Failed");
    }
}

int ActivationWizard::OnDevMgrEventCB(int event, void* data)
{
    if (event != ORVA_EVENT_DEV_OTA_STATE && event != ORVA_EVENT_DEV_OTA_CALL_END)
        return 1;
    // A state report without its state says nothing.
    if (event == ORVA_EVENT_DEV_OTA_STATE && !data)
        return 1;
    int state = -1;
    if (event == ORVA_EVENT_DEV_OTA_STATE)
        std::memcpy(&state, data, sizeof state);

    std::lock_guard<std::mutex> instanceLock(g_instanceMutex);
    ActivationWizard* wizard = g_pActivationInstance.load();
    if (!wizard || !wizard->m_bOTAListening)
        return 1;
    {
        std::lock_guard<std::mutex> lock(wizard->m_otaMutex);
        wizard->m_otaReports.push_back(OTAReport{wizard->m_uOTARun.load(), event, state});
    }
    if (event == ORVA_EVENT_DEV_OTA_STATE)
        emit wizard->signalOTAMsg();
    else
        emit wizard->signalAutoCallEnd();
    return 1;
}

bool ActivationWizard::takeOTAReport(int event, OTAReport* report)
{
    {
        std::lock_guard<std::mutex> lock(m_otaMutex);
        const auto it = std::find_if(m_otaReports.begin(), m_otaReports.end(),
                                     [event](const OTAReport& queued) { return queued.event == event; });
        if (it == m_otaReports.end())
            return false;
        *report = *it;
        m_otaReports.erase(it);
    }
    // A report of an ended run (or one that came after Cancel) changes
    // nothing.
    return report->run == m_uOTARun.load() && m_bAutoActStarted;
}

void ActivationWizard::startNextOTARun()
{
    std::lock_guard<std::mutex> lock(m_otaMutex);
    m_otaReports.clear();
    ++m_uOTARun;
}

void ActivationWizard::onOTAMsg()
{
    OTAReport report{};
    if (!takeOTAReport(ORVA_EVENT_DEV_OTA_STATE, &report))
        return;
    if (!m_pButtonCancel || !m_pLabelMessage) {
        DEVMGR_TRACE("Precondition failed");
        return;
    }
    const int state = report.state;
    if (state < 0 || state > 9)
        return;
    m_iOTAState = state;
    showText(m_pLabelMessage, kOTAStateText[state]);
    // 7 and 8: programmed; 9: failed. Either way the run has its verdict.
    if (state >= 7) {
        m_iCurrentPage = state == 9 ? PAGE_FAILED : PAGE_SUCCEEDED;
        setCancelText("IDS_BTN_FINISH");
    }
}

void ActivationWizard::onAutoCallEnd()
{
    OTAReport report{};
    if (!takeOTAReport(ORVA_EVENT_DEV_OTA_CALL_END, &report))
        return;
    endAutoActivation();
    // The call is over and its verdict shown: a report that still comes
    // must not turn a failure into success (and a reset on Finish).
    m_bOTAListening = false;
    startNextOTARun();
}

void ActivationWizard::endAutoActivation()
{
    if (m_iOTAState == 7 || m_iOTAState == 8) {
        DEVMGR_TRACE("autoactivation has succeeded");
        showText(m_pLabelMessage, "IDS_ACTIVE_SUCCESS");
    } else {
        DEVMGR_TRACE("autoActivation has Failed");
        m_iCurrentPage = PAGE_FAILED;
        showText(m_pLabelMessage, "IDS_ACTIVE_FAILED");
    }
    setCancelText("IDS_BTN_FINISH");

    const QByteArray number = m_stActivationInfo.strAutoNum.toLatin1();
    if (ORVA_DevSrv_OTAAutoActClear(number.constData()) != ORVA_ERROR_SUCCESS)
        DEVMGR_TRACE("ORVA_DevSrv_OTAAutoActClear Failed");
}

void ActivationWizard::unRegisterCB()
{
    if (!m_bAutoActStarted)
        return;
    // A run the user ends before the device did ends as failed (unless the
    // device had already reported success).
    if (m_iCurrentPage != PAGE_SUCCEEDED && m_iCurrentPage != PAGE_FAILED)
        endAutoActivation();

    // From here on the run's reports are dropped, also those already queued.
    m_bOTAListening = false;
    startNextOTARun();
    if (ORVA_DevSrv_UnRegisterDevMgrCallback(OnDevMgrEventCB) != ORVA_ERROR_SUCCESS)
        DEVMGR_TRACE("ORVA_DevSrv_UnRegisterDevMgrCallback Failed");
    if (ORVA_CallSrv_UnRegisterCallEventHandler(OnDevMgrEventCB) != ORVA_ERROR_SUCCESS)
        DEVMGR_TRACE("ORVA_CallSrv_UnRegisterCallEventHandler Failed");
    m_bAutoActStarted = false;
}
