// The service's fingerprint lock window: shown while the card's start-up is
// held by its fingerprint lock, its text following the sensor's reports.
#include "DeviceMgrService.h"

#include "Change.h"
#include "CommonUtils.h"
#include "DevCheckFPThread.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "DialogFit.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QWidget>

namespace {

// Prompt keys by sensor report, 0 to 40.
const char* const kPromptKeys[] = {
    "IDS_GUIMSG_GOOD_IMAGE",
    "IDS_GUIMSG_NO_FINGER",
    "IDS_GUIMSG_TOO_LIGHT",
    "IDS_GUIMSG_TOO_DRY",
    "IDS_GUIMSG_TOO_DARK",
    "IDS_GUIMSG_TOO_HIGH",
    "IDS_GUIMSG_TOO_LOW",
    "IDS_GUIMSG_TOO_LEFT",
    "IDS_GUIMSG_TOO_RIGHT",
    "IDS_GUIMSG_TOO_SMALL",
    "IDS_GUIMSG_TOO_STRANGE",
    "IDS_GUIMSG_BAD_QUALITY",
    "IDS_GUIMSG_PUT_FINGER",
    "IDS_GUIMSG_PUT_FINGER2",
    "IDS_GUIMSG_PUT_FINGER3",
    "IDS_GUIMSG_REMOVE_FINGER",
    "IDS_GUIMSG_CONSOLIDATION_FAIL",
    "IDS_GUIMSG_CONSOLIDATION_SUCCEED",
    "IDS_GUIMSG_CLEAN_SENSOR",
    "IDS_GUIMSG_KEEP_FINGER",
    "IDS_GUIMSG_START",
    "IDS_GUIMSG_VERIFY_START",
    "IDS_GUIMSG_ENROLL_START",
    "IDS_GUIMSG_FINGER_DETECT_START",
    "IDS_GUIMSG_GUI_FINISH",
    "IDS_GUIMSG_GUI_FINISH_SUCCEED",
    "IDS_GUIMSG_GUI_FINISH_FAIL",
    "IDS_GUIMSG_CALIB_START",
    "IDS_GUIMSG_TOO_FAST",
    "IDS_GUIMSG_TOO_SKEWED",
    "IDS_GUIMSG_TOO_SHORT",
    "IDS_GUIMSG_TOUCH_SENSOR",
    "IDS_GUIMSG_PROCESSING_IMAGE",
    "IDS_GUIMSG_SWIPE_IN_PROGRESS",
    "IDS_GUIMSG_BACKWARD_MOVEMENT",
    "IDS_GUIMSG_JOINT_DETECTED",
    "IDS_GUIMSG_CENTER_AND_PRESS_HARDER",
    "IDS_GUIMSG_IMAGE_PROCESSED",
    "IDS_GUIMSG_PUT_FINGER4",
    "IDS_GUIMSG_PUT_FINGER5",
    "IDS_GUIMSG_ENROLL_PROGRESS",
};

const char* promptKey(int state)
{
    if (state >= 0 && state < static_cast<int>(sizeof kPromptKeys / sizeof kPromptKeys[0]))
        return kPromptKeys[state];
    if (state == VERIFYIND_NO_MATCH)
        return "IDS_GUIMSG_NO_MATCH";
    return "IDS_FPLOCK_PROMPT";
}

constexpr const char* kPromptKey = "DeviceMgr_promptKey";

// The prompt's key stays with the label, so that a new language can say it
// again; a screen reader names the window's one label by the prompt.
void setPrompt(QLabel* label, const char* key)
{
    if (!label)
        return;
    const QString text = Change::tr(QString::fromLatin1(key), QStringLiteral("DeviceMgrUIPlugin"));
    label->setProperty(kPromptKey, QByteArray(key));
    label->setText(text);
    label->setAccessibleName(text);
    // The room the last prompt needed is not kept for this one, and a long
    // one wraps at the window's width instead of widening it.
    label->setMinimumSize(1, 0);
    DeviceMgr::refitDialog(label->window());
}

} // namespace

int CDeviceMgrService::createFPDlg()
{
    DEVMGR_TRACE("Entered");
    m_pFPLayout = new QVBoxLayout;
    m_pFPLockDlg = new ExtendDialog(m_pParentWidget, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    m_pFPWidget = new QWidget(m_pParentWidget);
    m_pFPLabel = new QLabel(m_pFPWidget);

    m_pFPLockDlg->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                                 Qt::WindowCloseButtonHint);
    m_pFPLockDlg->setObjectName(QStringLiteral("DeviceMgrUI_fplockInfoDlg"));
    m_pFPLabel->setObjectName(QStringLiteral("DeviceMgrUI_fplabelInfoLabel"));
    m_pFPLayout->setObjectName(QStringLiteral("DeviceMgrUI_fplayoutVBox"));
    m_pFPLockDlg->setWindowTitle(tr(QStringLiteral("IDS_MAINFRM_PROMPT")));
    m_pFPLabel->setWordWrap(true);
    setPrompt(m_pFPLabel, "IDS_FPLOCK_PROMPT");

    m_pFPLayout->addWidget(m_pFPLabel);
    m_pFPWidget->setLayout(m_pFPLayout);
    m_pFPLockDlg->AddMainWidget(m_pFPWidget);
    // The designed size where the prompt fits; each prompt refits it.
    DeviceMgr::fitFixedDialog(m_pFPLockDlg, QSize(310, 120));
    // The prompt shown is said again in the new language.
    const QPointer<CDeviceMgrService> self(this);
    DeviceMgr::followLanguage(m_pFPLockDlg, [self]() {
        if (!self || !self->m_pFPLockDlg || !self->m_pFPLabel)
            return;
        self->m_pFPLockDlg->setWindowTitle(self->tr(QStringLiteral("IDS_MAINFRM_PROMPT")));
        setPrompt(self->m_pFPLabel, self->m_pFPLabel->property(kPromptKey).toByteArray().constData());
    });
    // The lock is lifted by a verified finger, not by the user: refuse the
    // close button, or the window would be gone while the start-up stays held.
    // Connected by name: the host dialog's signal shares its name with the
    // protected closeEvent handler, which makes the pointer form ambiguous.
    connect(m_pFPLockDlg.data(), SIGNAL(closeEvent(QCloseEvent*)), this, SLOT(onFPCloseDialog(QCloseEvent*)));
    m_pFPLockDlg->setWindowModality(Qt::WindowModal);
    CommonUtils::MoveCentre(m_pFPLockDlg);

    restartFPTimer();
    DEVMGR_TRACE("Exit");
    return DEVMGR_OK;
}

void CDeviceMgrService::restartFPTimer()
{
    if (!m_pFPTimer) {
        m_pFPTimer = new QTimer(this);
        // Connected once, with the timer: each report restarts it.
        connect(m_pFPTimer.data(), &QTimer::timeout, this, &CDeviceMgrService::onFPTimerOut);
    }
    m_pFPTimer->start(1000);
}

void CDeviceMgrService::onFPCloseDialog(QCloseEvent* event)
{
    if (event)
        event->ignore();
}

void CDeviceMgrService::handleFPLockOnFramelaunchedEvent()
{
    DEVMGR_TRACE("fingerprint lock while the main frame is shown: Entered");
    hideInfoDlg();
    if (m_pFPLockDlg)
        return;
    if (createFPDlg() != DEVMGR_OK) {
        DEVMGR_TRACE(", entered, Error occured while creating Dialog");
        return;
    }
    m_pFPLockDlg->show();
    DEVMGR_TRACE("Exit");
}

void CDeviceMgrService::handleFPVerifyEvent(int indication)
{
    DEVMGR_TRACE("fingerprint report %d: lock window %s", indication, m_pFPLockDlg ? "shown" : "not shown");
    if (!m_pFPLockDlg) {
        // Nothing to answer: the lock stays until the window was shown and
        // a finger verified there.
        return;
    }
    if (indication == VERIFYIND_GOOD_IMAGE) {
        m_bFPLocked = false;
        closeFPDlg();
        DevCheckFPThread* thread = m_pDevCheckFPThread.load();
        if (thread)
            thread->FPUnLock();
        if (m_bFPDeferredInit) {
            // Acted on once: a later lock of the same card holds its PIN
            // check again.
            m_bFPDeferredInit = false;
            // The main frame's initialisation checks the PIN itself.
            if (thread)
                thread->Pop(ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
            InitOnMainFrameShow();
        }
        return;
    }
    ChangePrompt(indication);
    restartFPTimer();
}

void CDeviceMgrService::ChangePrompt(int state)
{
    // Kept an int: a word above INT_MAX is no value of ORVA_EN_VERIFYINDSTATE.
    setPrompt(m_pFPLabel, promptKey(state));
}

void CDeviceMgrService::onFPTimerOut()
{
    if (m_pFPTimer)
        m_pFPTimer->stop();
    if (m_pFPLockDlg)
        setPrompt(m_pFPLabel, "IDS_FPLOCK_PROMPT");
}

void CDeviceMgrService::closeFPDlg()
{
    if (m_pFPTimer)
        m_pFPTimer->stop();
    ExtendDialog* dialog = m_pFPLockDlg.data();
    m_pFPLockDlg = nullptr;
    m_pFPWidget = nullptr;
    m_pFPLabel = nullptr;
    m_pFPLayout = nullptr;
    if (dialog) {
        dialog->close();
        dialog->deleteLater();
    }
}

void CDeviceMgrService::FPLockOnDialogClose()
{
    DEVMGR_TRACE("Entered");
    if (!m_pFPLockDlg)
        return;
    closeFPDlg();
    if (DevCheckFPThread* thread = m_pDevCheckFPThread.load())
        thread->FPUnLock();
}
