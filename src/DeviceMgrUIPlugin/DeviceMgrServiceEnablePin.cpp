// The service's PIN dialog: switching PIN protection on or off, and, in its
// third mode, asking for the network unlock code (the card-lock specifics
// are in DeviceMgrServiceCardLock.cpp). Driven by the host's menu and by the
// card-lock check, on the GUI thread.
#include "DeviceMgrService.h"

#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "DialogAccessibility.h"
#include "DialogFit.h"
#include "HostServices.h"
#include "LineEdit.h"

#include "CommonUtils.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

using namespace DeviceMgr;

namespace {

// Gate for the modes this dialog can submit. Other values of the same enum, such as
// DEVMGR_PIN_READY or DEVMGR_UNLOCK_PIN, describe the card's state, so they must neither reach
// ProcessPIN from here nor choose a title.
bool isPinDlgMode(E_DEVMGR_PIN_STATE mode)
{
    return mode == DEVMGR_PIN_ENABLE || mode == DEVMGR_PIN_DISABLE || mode == DEVMGR_CARD_VERIFY;
}

} // namespace

void CDeviceMgrService::EnablePIN()
{
    // Must be set before showPINDlg, which takes its mode from this field and not from an
    // argument.
    m_enPinState = DEVMGR_PIN_ENABLE;
    showPINDlg();
}

void CDeviceMgrService::DisablePIN()
{
    m_enPinState = DEVMGR_PIN_DISABLE;
    showPINDlg();
}

QString CDeviceMgrService::pinDlgTitle(E_DEVMGR_PIN_STATE mode)
{
    switch (mode) {
    case DEVMGR_PIN_ENABLE:
        return tr(QStringLiteral("IDS_MAINFRM_ENABLE_WINDOWSTXT"));
    case DEVMGR_PIN_DISABLE:
        return tr(QStringLiteral("IDS_MAINFRM_DISABLE_WINDOWSTXT"));
    case DEVMGR_CARD_VERIFY:
        return tr(QStringLiteral("IDS_MAINFRM_CARDLOCKDLG_CAPTION"));
    // An empty title marks a mode without a dialog. Both callers test isPinDlgMode first, so the
    // empty text does not replace a real title.
    default:
        return QString();
    }
}

void CDeviceMgrService::showPINDlg()
{
    // The dialog keeps the request it was opened for: the shared state is
    // rewritten by device events while it is on screen.
    const E_DEVMGR_PIN_STATE mode = m_enPinState;
    if (rebuildPinDlg(m_pdialogPINDlg, &CDeviceMgrService::createPINDlg) == 0) {
        setPinDlgMode(mode);
        setDlgToInitialState(m_pdialogPINDlg);
        // Tested again because the calls above may leave the dialog pointer null; the entry gets
        // the same test before it is focused.
        if (m_pdialogPINDlg) {
            CommonUtils::MoveCentre(m_pdialogPINDlg);
            m_pdialogPINDlg->show();
            if (m_peditPINText)
                m_peditPINText->setFocus(Qt::OtherFocusReason);
        }
    } else {
        DEVMGR_TRACE(", createPINDlg failed");
    }

    // createPINDlg gives every new dialog the PIN verification title, so the title for the
    // requested mode has to be set after the rebuild.
    if (m_pdialogPINDlg && isPinDlgMode(mode)) {
        m_pdialogPINDlg->setWindowTitle(pinDlgTitle(mode));
        // Asking for the unlock code means the card is locked. IsValidSim answers false until an
        // accepted code sets the state to CARDLOCK_NOT_LOCKED.
        if (mode == DEVMGR_CARD_VERIFY)
            m_enCardState = CARDLOCK_LOCKED;
    }
}

int CDeviceMgrService::createPINDlg()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    // Checked before any widget is created, so a missing logic leaves nothing half built; the
    // error return makes showPINDlg skip the reset and the show.
    if (!logic) {
        DEVMGR_TRACE("Arg is NULL: device logic");
        return DEVMGR_NO_MEMORY;
    }

    m_pdialogPINDlg = new ExtendDialog(m_pParentWidget, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    m_pwidgetPINDlg = new QWidget(m_pParentWidget);
    m_playoutPINVBox = new QVBoxLayout;
    m_playoutPINHBox = new QHBoxLayout;
    m_plabelPINTimes = new QLabel;
    m_plabelPIN = new QLabel(tr(QStringLiteral("IDS_MAINFRM_INPUT_PIN_PROMPT")));
    m_peditPINText = new LineEdit;
    m_pbuttonPINOK = new QPushButton(tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")));
    m_pbuttonPINCancel = new QPushButton(tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")));

    watchCloseRequests(m_pdialogPINDlg.data());
    // This is the PIN's count whatever the mode is, since the mode is set on the dialog only after
    // it has been built. showPINDlg resets the dialog before showing it.
    const int attempts = logic->GetPINRetryTimes();

    m_pdialogPINDlg->setObjectName(QStringLiteral("DeviceMgrUI_m_pdialogPINDlg"));
    m_pdialogPINDlg->setWindowTitle(tr(QStringLiteral("IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT")));
    m_pwidgetPINDlg->setObjectName(QStringLiteral("DeviceMgrUI_widgetPINDlg"));
    m_pwidgetPINDlg->setContentsMargins(30, 0, 30, 0);
    m_plabelPINTimes->setObjectName(QStringLiteral("DeviceMgrUI_m_plabelPINTimes"));
    m_plabelPINTimes->setText(attemptsText(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT"), attempts));

    // The prompt, the entry and both buttons share one object name.
    const QString shared = QStringLiteral("DeviceMgrUI_dialogInfoDlg");
    m_plabelPIN->setObjectName(shared);
    m_plabelPIN->setWordWrap(true);
    m_plabelPIN->setBuddy(m_peditPINText);
    m_peditPINText->setObjectName(shared);
    setUpCodeEntry(m_peditPINText, &CDeviceMgrService::showPinContextMenu);
    fitFixed(m_peditPINText, QSize(230, 20));
    describeByLabel(m_peditPINText, m_plabelPINTimes);
    m_pbuttonPINOK->setObjectName(shared);
    m_pbuttonPINOK->setDefault(true);
    // Starts disabled to match the empty entry; resetPinDlg restores this state each time it
    // clears the text.
    m_pbuttonPINOK->setEnabled(false);
    fitFixed(m_pbuttonPINOK, QSize(75, 22));
    m_pbuttonPINCancel->setObjectName(shared);
    fitFixed(m_pbuttonPINCancel, QSize(75, 22));
    connect(m_pbuttonPINOK.data(), &QPushButton::clicked, this, &CDeviceMgrService::onPINOkButtonClicked);
    connect(m_pbuttonPINCancel.data(), &QPushButton::clicked, this,
            &CDeviceMgrService::onCancelButtonClicked);

    m_playoutPINHBox->setSpacing(15);
    m_playoutPINHBox->addWidget(m_pbuttonPINOK);
    m_playoutPINHBox->addWidget(m_pbuttonPINCancel);
    m_playoutPINHBox->setAlignment(Qt::AlignRight);
    m_playoutPINVBox->addWidget(m_plabelPIN);
    m_playoutPINVBox->addWidget(m_peditPINText);
    m_playoutPINVBox->addWidget(m_plabelPINTimes);
    m_playoutPINVBox->addLayout(m_playoutPINHBox);
    placeMainWidget(m_pdialogPINDlg, m_pwidgetPINDlg, m_playoutPINVBox, QSize(320, 170));
    chainTabOrder({m_peditPINText, m_pbuttonPINOK, m_pbuttonPINCancel});
    nameByTexts(m_pdialogPINDlg);
    return DEVMGR_OK;
}

// Submits the typed code and acts on the outcome. Success closes the dialog, reports it and moves
// on to the card lock; failure leads to another try, to closing with an unknown count, or to the
// PUK step, depending on the attempts left.
void CDeviceMgrService::onPINOkButtonClicked()
{
    initMainMenuObj();
    int attempts = 0;
    DeviceMgrUILogic* logic = m_pUILogic.load();
    QPointer<ExtendDialog> dialog = m_pdialogPINDlg;
    if (!m_peditPINText || !logic || !dialog || !m_plabelPINTimes) {
        DEVMGR_TRACE("Arg is NULL: PIN dialog");
        return;
    }
    // Taken from the dialog and kept for the whole attempt, because m_enPinState can change
    // meanwhile, for instance when a no-PIN event arrives during a message box.
    const E_DEVMGR_PIN_STATE mode = pinDlgMode();
    // forgetCard raises the epoch whenever a card goes. If it is 4 here and the card is pulled
    // while a box is open, the member becomes 5, and the checks after the boxes can tell that this
    // result belongs to a card that has gone.
    const quint64 epoch = m_uDeviceEpoch;
    // The boxes below run loops of their own, in which the host may stop
    // the service.
    const QPointer<CDeviceMgrService> self(this);

    if (closedForCall(dialog))
        return;

    if (!isPinDlgMode(mode)) {
        DEVMGR_TRACE("PIN dialog in mode %d: nothing sent", mode);
        return;
    }

    // What the logic learns about the PIN from now on belongs to this attempt.
    m_enChangedPinState = DEVMGR_PIN_READY;
    int result = DEVMGR_FAILED;
    {
        QString code = m_peditPINText->text();
        result = logic->ProcessPIN(code, attempts, mode);
        code.fill(QLatin1Char('0'));
    }

    if (result == DEVMGR_OK) {
        // Closed before the success box opens. That box still needs the dialog object, because
        // displaySuccessMsgBoxPINOkButtonClicked reads the mode from it and shows nothing once the
        // pointer is null.
        dialog->close();
        updatePinMenu();
        displaySuccessMsgBoxPINOkButtonClicked();
        if (!self || !pinDlgSurvived(nullptr, epoch))
            return;
        if (mode == DEVMGR_CARD_VERIFY) {
            // Set before the notification, so that a host calling IsValidSim in reply no longer
            // finds the card locked.
            m_enCardState = CARDLOCK_NOT_LOCKED;
            sendNotification(NTF_DEVMGR_SIM_READY);
            AutolaunchActivation();
        }
        handleCardLockState();
        return;
    }

    if (mode == DEVMGR_CARD_VERIFY)
        m_enCardState = CARDLOCK_LOCKED;
    // The logic presets the attempts to 0; a call that failed without the
    // card answering (card gone, transport error) must not read as blocked.
    if (attempts == 0)
        attempts = mode == DEVMGR_CARD_VERIFY ? logic->GetCardRetryTimes() : confirmedPinAttempts(logic);

    // Example: a refused PIN with 2 tries left shows the failure box and resets the dialog for
    // another try; a confirmed 0 shows the box and goes on to processPINPUK; -1, an unknown count,
    // closes the dialog without a box.
    if (attempts == -1) {
        dialog->close();
    } else {
        displayFailureMsgBoxPINOkButtonClicked();
        if (!self || !pinDlgSurvived(dialog, epoch))
            return;
    }

    if (attempts > 0) {
        // The logic reported a new PIN state during this attempt, so the shared state follows it.
        // A network unlock code says nothing about the PIN and leaves that state alone.
        if (m_enChangedPinState != DEVMGR_PIN_READY && mode != DEVMGR_CARD_VERIFY)
            m_enPinState = m_enChangedPinState;
        setDlgToInitialState(dialog);
    } else if (attempts == -1) {
        // This branch does not go through resetPinDlg, so the refused code is cleared from the
        // closed dialog here.
        if (m_peditPINText)
            m_peditPINText->clear();
        updatePinMenu();
        if (m_plabelPINTimes) {
            m_plabelPINTimes->setText(tr(QStringLiteral("IDS_MAINFRM_UNKNOWN")));
            // The label also describes the entry to assistive tools, so its accessible name has to
            // change together with its text.
            m_plabelPINTimes->setAccessibleName(nameOfText(m_plabelPINTimes->text()));
        }
    } else {
        processPINPUK();
    }
}

void CDeviceMgrService::displaySuccessMsgBoxPINOkButtonClicked()
{
    if (!m_pdialogPINDlg) {
        DEVMGR_TRACE(", m_pdialogPINDlg failed,");
        return;
    }
    const E_DEVMGR_PIN_STATE mode = pinDlgMode();
    // The unlock code has no success box: in DEVMGR_CARD_VERIFY mode neither branch applies and
    // the caller continues at once.
    if (mode == DEVMGR_PIN_ENABLE)
        showServiceMessage(QMessageBox::Information, nullptr, QStringLiteral("IDS_MAINFRM_ENABLEPIN_SUCCESS"),
                           QStringLiteral("IDS_OK"));
    else if (mode == DEVMGR_PIN_DISABLE)
        showServiceMessage(QMessageBox::Information, nullptr,
                           QStringLiteral("IDS_MAINFRM_DISABLEPIN_SUCCESS"), QStringLiteral("IDS_OK"));
}

void CDeviceMgrService::displayFailureMsgBoxPINOkButtonClicked()
{
    if (!m_pdialogPINDlg) {
        DEVMGR_TRACE(", m_pdialogPINDlg failed,");
        return;
    }
    const E_DEVMGR_PIN_STATE mode = pinDlgMode();
    // A refused unlock code gets no box from here; the caller goes straight on to its attempts
    // handling.
    if (mode != DEVMGR_PIN_ENABLE && mode != DEVMGR_PIN_DISABLE)
        return;
    QString text =
        tr(QLatin1String(mode == DEVMGR_PIN_ENABLE ? "IDS_PIN_ENABLE_FAILED" : "IDS_PIN_DISABLE_FAILED"));
    // The refusal has blocked the PIN: the PUK dialog comes next.
    if (m_enChangedPinState == DEVMGR_UNLOCK_PIN)
        text = textOr(QStringLiteral("IDS_PIN_PIN_LOCKED"), text);
    // The dialog is still open after a refusal and is passed along with the message, whereas the
    // success boxes pass null because the dialog has just been closed.
    showServiceMessage(QMessageBox::Information, m_pdialogPINDlg, text);
}

void CDeviceMgrService::setDlgToInitialStatePinVerify()
{
    resetPinDlg(QStringLiteral("IDS_MAINFRM_INPUT_PIN_PROMPT"),
                QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT"), &DeviceMgrUILogic::GetPINRetryTimes);
}

// Shared reset for the dialog's prompts: the caller supplies the two text keys and the logic's
// member function that counts the matching attempts, so the count is read afresh at each reset.
void CDeviceMgrService::resetPinDlg(const QString& promptKey, const QString& attemptsKey,
                                    int (DeviceMgrUILogic::*readCount)())
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!m_pdialogPINDlg || !logic || !m_plabelPIN || !m_peditPINText || !m_pbuttonPINOK ||
        !m_plabelPINTimes) {
        DEVMGR_TRACE(", pre - conditionals are  NULL");
        return;
    }
    m_plabelPIN->setText(tr(promptKey));
    m_peditPINText->setFocus(Qt::OtherFocusReason);
    m_peditPINText->clear();
    // Comes after the clear, which can emit a text change; whatever that triggers, OK ends up
    // disabled over an empty entry.
    m_pbuttonPINOK->setEnabled(false);
    m_plabelPINTimes->setText(resetAttemptsText(attemptsKey, (logic->*readCount)()));
}

// Runs from Notify on a language change and does nothing when there is no PIN dialog. The mode
// decides the title again, so an open dialog keeps its purpose.
void CDeviceMgrService::changeLangPinDlg()
{
    if (!m_pbuttonPINOK || !m_pbuttonPINCancel || !m_pdialogPINDlg)
        return;
    m_pbuttonPINOK->setText(tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")));
    m_pbuttonPINCancel->setText(tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")));
    const E_DEVMGR_PIN_STATE mode = pinDlgMode();
    // Without this test, any other mode would blank the window title, since pinDlgTitle returns an
    // empty text for it.
    if (isPinDlgMode(mode))
        m_pdialogPINDlg->setWindowTitle(pinDlgTitle(mode));
    // The size matches the one createPINDlg gives both buttons; change the two places together.
    retextDialog(m_pdialogPINDlg, {m_pbuttonPINOK, m_pbuttonPINCancel}, QSize(75, 22));
}
