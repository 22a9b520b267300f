// The service's transient information dialog: one small window with a short
// status text that closes by itself. A new text replaces the shown one and
// restarts the countdown.
//
// m_infoDlgMutex guards the dialog's state (the pointers, the label's text,
// the timer). The calls that put the window on and off the screen run after
// it is released: showing and closing deliver events and emit the dialog's
// signals, and whatever handles them may come straight back into
// showInfoDlg or hideInfoDlg, which would deadlock on a lock still held.
#include "DeviceMgrService.h"

#include "CommonUtils.h"
#include "DeviceMgrTrace.h"
#include "DialogFit.h"

int CDeviceMgrService::createInfoDlg()
{
    DEVMGR_TRACE("Entered");
    try {
        m_pInfoDlg = new ExtendDialog(m_pParentWidget, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
        m_pInfoDlg->setObjectName(QStringLiteral("DeviceMgrUI_dialogInfoDlg"));
        // A title bar without a close button: the window goes by itself.
        m_pInfoDlg->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        m_pInfoDlg->setWindowTitle(QString());
        m_pInfoDlg->setWindowModality(Qt::WindowModal);

        m_pInfoWidget = new QWidget(m_pParentWidget);
        m_pInfoLayout = new QVBoxLayout(m_pInfoWidget);
        m_pInfoLayout->setObjectName(QStringLiteral("DeviceMgrUI_layoutVBox"));
        m_pInfoLabel = new QLabel(m_pInfoWidget);
        m_pInfoLabel->setObjectName(QStringLiteral("DeviceMgrUI_labelInfoLabel"));
        m_pInfoLabel->setWordWrap(true);
        m_pInfoLayout->addWidget(m_pInfoLabel);
        m_pInfoDlg->AddMainWidget(m_pInfoWidget);
        // The designed size where the text fits; each text refits it.
        DeviceMgr::fitFixedDialog(m_pInfoDlg, QSize(310, 120));
    } catch (...) {
        DEVMGR_WARN("creating the information dialog threw");
    }

    if (!m_pInfoDlg || !m_pInfoWidget || !m_pInfoLabel || !m_pInfoLayout) {
        DEVMGR_TRACE("Error occured in widgret creation");
        // The content may not have reached the dialog yet.
        if (m_pInfoWidget && (!m_pInfoDlg || m_pInfoDlg->mainWidget() != m_pInfoWidget))
            delete m_pInfoWidget.data();
        delete m_pInfoDlg.data();
        m_pInfoDlg = nullptr;
        m_pInfoWidget = nullptr;
        m_pInfoLabel = nullptr;
        m_pInfoLayout = nullptr;
        return DEVMGR_NO_MEMORY;
    }
    DEVMGR_TRACE("Exit");
    return DEVMGR_OK;
}

void CDeviceMgrService::showInfoDlg(const QString& text, int ms)
{
    DEVMGR_TRACE("Entered");
    QPointer<ExtendDialog> dialog;
    bool wasVisible = false;
    {
        std::lock_guard<std::mutex> lock(m_infoDlgMutex);
        if (!m_pInfoTimer)
            m_pInfoTimer = new QTimer(this);

        if (m_pActivationWizard && text == tr(QStringLiteral("IDS_DETECTE_DEVICE")) &&
            IsActivationWindowShown()) {
            DEVMGR_TRACE(", return because activation dlg is shown");
            return;
        }

        if (!m_pInfoDlg && createInfoDlg() != DEVMGR_OK) {
            DEVMGR_TRACE(", entered, Error occured while creating Dialog");
            return;
        }

        dialog = m_pInfoDlg;
        wasVisible = dialog->isVisible();
        m_pInfoLabel->setText(text);
        // The room the last text needed is not kept for this one, and a long
        // one wraps at the window's width instead of widening it.
        m_pInfoLabel->setMinimumSize(1, 0);
        // The window's one label, named by what it says now.
        m_pInfoLabel->setAccessibleName(text);
        if (wasVisible) {
            // Restarts the running countdown with the new duration.
            m_pInfoTimer->setInterval(ms);
        } else {
            m_pInfoTimer->start(ms);
            // The window may have been hidden and shown again without the
            // countdown ever ending: one connection only.
            connect(m_pInfoTimer, &QTimer::timeout, this, &CDeviceMgrService::onTimerOut,
                    Qt::UniqueConnection);
        }
    }

    if (!dialog)
        return;
    // Resizing delivers events: outside the lock, like showing.
    DeviceMgr::refitDialog(dialog);
    CommonUtils::MoveCentre(dialog);
    if (!dialog)
        return;
    if (wasVisible) {
        dialog->raise();
        dialog->activateWindow();
    } else {
        dialog->show();
    }
    DEVMGR_TRACE("Exit");
}

void CDeviceMgrService::hideInfoDlg()
{
    DEVMGR_TRACE("Entered");
    QPointer<ExtendDialog> dialog;
    {
        std::lock_guard<std::mutex> lock(m_infoDlgMutex);
        if (!m_pInfoDlg || !m_pInfoDlg->isVisible())
            return;
        // From here on the window is on its way out: a text shown meanwhile,
        // even by a receiver of the close below, gets a window of its own.
        dialog = m_pInfoDlg;
        m_pInfoDlg = nullptr;
        m_pInfoWidget = nullptr;
        m_pInfoLabel = nullptr;
        m_pInfoLayout = nullptr;
    }
    dialog->close();
    if (dialog)
        dialog->deleteLater();
    DEVMGR_TRACE("Exit");
}

void CDeviceMgrService::onTimerOut()
{
    DEVMGR_TRACE("Entered");
    if (!m_pInfoTimer)
        return;
    m_pInfoTimer->stop();
    m_pInfoTimer->disconnect();
    hideInfoDlg();
}
