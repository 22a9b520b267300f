// The service's handling of a data card locked to one operator's SIM cards:
// what the product does with a locked card (ask for the unlock code, remind,
// say nothing, or end the application), and what is particular to the PIN
// dialog while it asks for the unlock code. Runs on the GUI thread, from the
// card's lock report, the PIN check and the end of a PIN dialog.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"
#include "LineEdit.h"

#include "CommonUtils.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QPushButton>

void CDeviceMgrService::handleCardLockState()
{
    if (!m_bFrameShown)
        return;
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_TRACE(", Pre-conditions failed");
        return;
    }
    hideInfoDlg();

    const int customization = logic->GetCardCustomization();
    const int status = logic->GetCardLockedState();
    m_enCardState = status;
    if (status != CARDLOCK_LOCKED && status != CARDLOCK_DEADLOCK)
        return;

    switch (customization) {
    case CARD_SUPPORT_UNLOCK:
        DEVMGR_TRACE("State = CARD_SUPPORT_UNLOCK");
        if (status == CARDLOCK_LOCKED)
            VerifyCardLock();
        else
            showCardLockMessage(QStringLiteral("IDS_CARDLOCKDLG_DEADLOCK"));
        break;
    case CARD_ONLY_REMINDER:
        DEVMGR_TRACE("State = CARD_ONLY_REMINDER");
        if (showCardLockMessage(QStringLiteral("IDS_CARDLOCKDLG_DEADLOCK")))
            AutolaunchActivation();
        break;
    case CARD_NO_REMINDER:
        DEVMGR_TRACE("State = CARD_NO_REMINDER");
        AutolaunchActivation();
        break;
    case CARD_EXIT:
        DEVMGR_TRACE("State = CARD_EXIT");
        if (showCardLockMessage(QStringLiteral("IDS_CARDLOCKDLG_FORCE_EXIT")))
            QCoreApplication::exit(0);
        break;
    default:
        DEVMGR_TRACE("State = default");
        break;
    }
}

bool CDeviceMgrService::showCardLockMessage(const QString& key)
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    QString text = tr(key);
    if (logic)
        text.replace(QLatin1String("%s"), logic->GetSimTypeText());
    if (m_bCardLockMsgShown)
        return false;

    const quint64 epoch = m_uDeviceEpoch;
    // The host may stop the service while the message waits for the user.
    const QPointer<CDeviceMgrService> self(this);
    m_bCardLockMsgShown = true;
    showServiceMessage(QMessageBox::Information, nullptr, text, QString());
    if (!self)
        return false;
    m_bCardLockMsgShown = false;
    // What follows the message (activation, the end of the application) was
    // meant for the card that was there when it opened.
    if (epoch != m_uDeviceEpoch) {
        DEVMGR_TRACE("the card went while its lock message was open");
        return false;
    }
    return true;
}

void CDeviceMgrService::VerifyCardLock()
{
    m_enCardState = CARDLOCK_LOCKED;
    m_enPinState = DEVMGR_CARD_VERIFY;
    if (isCardLockDlgShown()) {
        // The user may be typing the code: raise the dialog, keep what is in it.
        m_pdialogPINDlg->raise();
        m_pdialogPINDlg->activateWindow();
        return;
    }
    if (m_pdialogPINDlg && serviceMessageOpen()) {
        // A rebuild now would delete the dialog under the open box's loop.
        DEVMGR_TRACE("a message is open: the unlock dialog is not rebuilt");
        return;
    }
    showPINDlg();
}

void CDeviceMgrService::setDlgToInitialStateCardVerify()
{
    resetPinDlg(QStringLiteral("IDS_MAINFRM_CARDLOCKDLG_INPUTPLEASE"),
                QStringLiteral("IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES"), &DeviceMgrUILogic::GetCardRetryTimes);
}

void CDeviceMgrService::processMsgBoxReply(QString text, E_DEVMGR_PIN_STATE state)
{
    if (!m_pdialogPINDlg || !m_peditPINText || !m_pbuttonPINOK) {
        DEVMGR_TRACE(",  Pre-conditions are NULL");
        return;
    }
    QPointer<ExtendDialog> dialog = m_pdialogPINDlg;
    const quint64 epoch = m_uDeviceEpoch;
    const QPointer<CDeviceMgrService> self(this);
    const int answer = showServiceMessage(QMessageBox::Question, dialog, text, QStringLiteral("IDS_YES"),
                                          QStringLiteral("IDS_NO"));
    if (!self || !pinDlgSurvived(dialog, epoch))
        return;
    if (answer == QMessageBox::Ok)
        dialog->close();
    else
        processMsgBoxReplyNo(state);
}

void CDeviceMgrService::processMsgBoxReplyNo(E_DEVMGR_PIN_STATE /*state*/)
{
    if (!m_peditPINText || !m_pbuttonPINOK) {
        DEVMGR_TRACE(",  Pre-conditions are NULL");
        return;
    }
    m_peditPINText->setFocus(Qt::OtherFocusReason);
    m_pbuttonPINOK->setEnabled(false);
}

bool CDeviceMgrService::isCardLockDlgShown() const
{
    return m_pdialogPINDlg && m_pdialogPINDlg->isVisible() && pinDlgMode() == DEVMGR_CARD_VERIFY;
}

void CDeviceMgrService::restoreCardLockDlg()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic || !m_pdialogPINDlg || pinDlgMode() != DEVMGR_CARD_VERIFY || m_pdialogPINDlg->isVisible())
        return;
    // Only a card that still reads locked gets the dialog back.
    if (logic->GetCardLockedState() != CARDLOCK_LOCKED)
        return;
    m_enCardState = CARDLOCK_LOCKED;
    m_enPinState = DEVMGR_CARD_VERIFY;
    if (m_peditPINText && m_pbuttonPINOK && m_peditPINText->text().length() < 8)
        m_pbuttonPINOK->setEnabled(false);
    m_pdialogPINDlg->show();
    m_pdialogPINDlg->raise();
    if (m_peditPINText)
        m_peditPINText->setFocus(Qt::OtherFocusReason);
}
