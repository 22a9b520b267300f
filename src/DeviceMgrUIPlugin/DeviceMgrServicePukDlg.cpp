// The service's PUK dialog: unblocking the SIM with its PUK and a new PIN,
// and the switch to it from the PIN dialog when its attempts ran out.
#include "DeviceMgrService.h"

#include "CommonUtils.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "DialogAccessibility.h"
#include "DialogFit.h"
#include "HostServices.h"
#include "LineEdit.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>

using namespace DeviceMgr;

namespace {

// PIN status numbers of the SDK that say the PIN is out of attempts.
constexpr qint32 kSdkPukRequired = 3;
// Both counters treat this value as out of attempts: confirmedPinAttempts and confirmedPukAttempts
// return 0 for it. The value 3 ends only the PIN's attempts and lets the PUK count through.
constexpr qint32 kSdkPinBlocked = 4;

// The row has no parent yet. It gets its owner when the box it is added to is set on the main
// widget; the label and entry already belong to that widget.
QHBoxLayout* codeRow(QLabel* label, LineEdit* entry)
{
    auto* row = new QHBoxLayout;
    row->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(entry, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

} // namespace

// Returns -1 for an unknown count, and a negative count wins over the status. Otherwise a status
// of 3 or 4 forces 0 whatever number was reported: count 2 with status 3 gives 0, count 2 with any
// other status gives 2.
int CDeviceMgrService::confirmedPinAttempts(DeviceMgrUILogic* logic)
{
    const int count = logic->GetPINRetryTimes();
    if (count < 0)
        return -1;
    if (logic->m_iPinStatus == kSdkPukRequired || logic->m_iPinStatus == kSdkPinBlocked)
        return 0;
    return count;
}

// Stricter than the PIN counterpart: a count is passed on only while the status says the PUK is
// wanted. Count 7 gives 7 with status 3, 0 with status 4 and -1 with any other status, so callers
// must handle -1 as "unknown".
int CDeviceMgrService::confirmedPukAttempts(DeviceMgrUILogic* logic)
{
    const int count = logic->GetPUKRetryTimes();
    if (count < 0)
        return -1;
    if (logic->m_iPinStatus == kSdkPinBlocked)
        return 0;
    if (logic->m_iPinStatus == kSdkPukRequired)
        return count;
    // The card no longer asks for its PUK: what the attempt did is not known.
    return -1;
}

// The state is set before the dialog exists and stays at unlock if creation fails; switchToPukDlg
// sets it only after success.
void CDeviceMgrService::UnlockPIN()
{
    DEVMGR_TRACE("Entered");
    m_enPinState = DEVMGR_UNLOCK_PIN;
    if (!showPinDlgAnew(m_pdialogPUKDlg, &CDeviceMgrService::createPUKDlg,
                        &CDeviceMgrService::m_peditPUKText))
        DEVMGR_TRACE(", createPUKDlg failed");
}

// Returns true only once the dialog is on the screen. The rebuild closes whichever code dialog is
// open and discards an old PUK dialog, so the new one starts with empty entries.
bool CDeviceMgrService::switchToPukDlg()
{
    if (rebuildPinDlg(m_pdialogPUKDlg, &CDeviceMgrService::createPUKDlg) != 0) {
        DEVMGR_TRACE(", createPUKDlg failed");
        return false;
    }
    m_enPinState = DEVMGR_UNLOCK_PIN;
    setDlgToInitialState(m_pdialogPUKDlg);
    // The reset re-applies every dialog's texts, which may run host code.
    if (!m_pdialogPUKDlg)
        return false;
    // Centred a second time because the reset refits the dialog to its texts, which can change the
    // size it was first centred with.
    CommonUtils::MoveCentre(m_pdialogPUKDlg);
    m_pdialogPUKDlg->show();
    return true;
}

// Fills m_pdialogPUKDlg without looking at what it held, so an old dialog has to be retired first,
// as rebuildPinDlg does. The new dialog is not shown here; setDlgToInitialStateUnlockPin does
// that.
int CDeviceMgrService::createPUKDlg()
{
    auto* dialog = new SimDlg(m_pParentWidget, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    m_pdialogPUKDlg = dialog;
    // Everything created from here on belongs to the main widget, which the
    // dialog owns.
    m_pwidgetPUKDlg = new QWidget(dialog);
    if (createInternalPUKLayouts() != 0) {
        DEVMGR_WARN(", Widget creation error occured");
        // Deleting the dialog takes the main widget and its children along, and the guarded
        // m_pdialogPUKDlg becomes null by itself, so later null checks hold.
        delete dialog;
        return DEVMGR_NO_MEMORY;
    }
    auto* box = new QVBoxLayout;
    auto* buttonRow = new QHBoxLayout;
    m_pbuttonPUKOK = new QPushButton(tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")), m_pwidgetPUKDlg);
    m_pbuttonPUKCancel = new QPushButton(tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")), m_pwidgetPUKDlg);

    dialog->m_bShowErrPopup = true;
    dialog->m_bErrPopupShown = false;
    dialog->m_bOkCancelPopup = true;
    dialog->m_pErrPopup = nullptr;
    // onCloseDialog ignores the close event in unlock mode. Handlers here that must end the dialog
    // themselves therefore call closeWithoutQuestion.
    watchCloseRequests(dialog);
    // Codes must not stay in a hidden dialog until the next rebuild.
    QPointer<LineEdit> puk = m_peditPUKText;
    QPointer<LineEdit> pin = m_peditPUKPINText;
    QPointer<LineEdit> confirmation = m_peditConfirmPUKPINText;
    // The lambda holds guarded copies instead of reading the members: after a rebuild the members
    // name the new dialog's entries, while this signal still concerns the old ones. With the
    // dialog as context, the connection ends with it.
    connect(dialog, &ExtendDialogBase::dlgCloseEvent, dialog, [puk, pin, confirmation]() {
        for (LineEdit* entry : {puk.data(), pin.data(), confirmation.data()}) {
            if (entry)
                entry->clear();
        }
    });

    dialog->setObjectName(QStringLiteral("DeviceMgrUI_dialogPUKDlg"));
    m_pwidgetPUKDlg->setObjectName(QStringLiteral("DeviceMgrUI_widgetPUKDlg"));
    m_pbuttonPUKOK->setObjectName(QStringLiteral("DeviceMgrUI_buttonPUKOK"));
    m_pbuttonPUKCancel->setObjectName(QStringLiteral("DeviceMgrUI_buttonPUKCancel"));
    dialog->setWindowTitle(tr(QStringLiteral("IDS_MAINFRM_PIN_UNLOCK_WINDOWSTXT")));

    fitFixed(m_pbuttonPUKOK, QSize(75, 22));
    m_pbuttonPUKOK->setDefault(true);
    // OK starts disabled because the entries are empty; processTextEditedUnlockPin enables it once
    // all three are long enough.
    m_pbuttonPUKOK->setEnabled(false);
    fitFixed(m_pbuttonPUKCancel, QSize(75, 22));
    m_pbuttonPUKCancel->setDefault(false);
    // QDialog can make an auto-default button the default one, for example when it takes the
    // focus. With this off, Enter in a code entry does not turn into Cancel.
    m_pbuttonPUKCancel->setAutoDefault(false);
    connect(m_pbuttonPUKOK, &QPushButton::clicked, this, &CDeviceMgrService::onPUKOkButtonClicked);
    connect(m_pbuttonPUKCancel, &QPushButton::clicked, this, &CDeviceMgrService::onCancelButtonClicked);

    buttonRow->setSpacing(10);
    buttonRow->addStretch();
    buttonRow->addWidget(m_pbuttonPUKOK);
    buttonRow->addWidget(m_pbuttonPUKCancel);
    box->addLayout(codeRow(m_plabelPUK, m_peditPUKText));
    box->addLayout(codeRow(m_plabelPUKNewPIN, m_peditPUKPINText));
    box->addLayout(codeRow(m_plabelPUKConfirmPIN, m_peditConfirmPUKPINText));
    box->addWidget(m_plabelPUKTimes);
    box->addLayout(buttonRow);
    // The box and its rows get their owner only here, and the dialog is fitted and centred in the
    // same call, so every row has to be in the box before it.
    placeMainWidget(dialog, m_pwidgetPUKDlg, box, QSize(300, 200));
    chainTabOrder(
        {m_peditPUKText, m_peditPUKPINText, m_peditConfirmPUKPINText, m_pbuttonPUKOK, m_pbuttonPUKCancel});
    nameByTexts(dialog);
    return DEVMGR_OK;
}

// Needs m_pwidgetPUKDlg to exist, as it becomes the parent of every label and entry. The logic is
// checked before any widget is made, so a failure leaves nothing half built.
int CDeviceMgrService::createInternalPUKLayouts()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_WARN(", Widget creation error occured");
        return DEVMGR_NO_MEMORY;
    }
    QWidget* owner = m_pwidgetPUKDlg;
    m_plabelPUKTimes = new QLabel(owner);
    m_plabelPUK = new QLabel(tr(QStringLiteral("IDS_MAINFRM_INPUT_PUK_PROMPT")), owner);
    m_plabelPUKNewPIN = new QLabel(tr(QStringLiteral("IDS_MAINFRM_INPUT_NEW_PIN_PROMPT")), owner);
    m_plabelPUKConfirmPIN = new QLabel(tr(QStringLiteral("IDS_MAINFRM_INPUT_NEW_PIN_PROMPT2")), owner);
    m_peditPUKText = new LineEdit;
    m_peditPUKPINText = new LineEdit;
    m_peditConfirmPUKPINText = new LineEdit;
    for (LineEdit* entry : {m_peditPUKText.data(), m_peditPUKPINText.data(), m_peditConfirmPUKPINText.data()})
        entry->setParent(owner);

    // A card that does not ask for its PUK reports no PUK count at all.
    const int count = confirmedPukAttempts(logic);
    m_plabelPUKTimes->setObjectName(QStringLiteral("DeviceMgrUI_labelPUKTimes"));
    m_plabelPUK->setObjectName(QStringLiteral("DeviceMgrUI_labelPUK"));
    m_peditPUKText->setObjectName(QStringLiteral("DeviceMgrUI_editPUKText"));
    m_plabelPUKNewPIN->setObjectName(QStringLiteral("DeviceMgrUI_labelNewPIN"));
    m_peditPUKPINText->setObjectName(QStringLiteral("DeviceMgrUI_editPUKPINText"));
    m_plabelPUKConfirmPIN->setObjectName(QStringLiteral("DeviceMgrUI_labelConfirmPIN"));
    m_peditConfirmPUKPINText->setObjectName(QStringLiteral("DeviceMgrUI_editConfirmPUKPINText"));
    // An unknown count reads as such, never as "-1".
    m_plabelPUKTimes->setText(attemptsText(QStringLiteral("IDS_MAINFRM_PUK_REMAIN_PROMPT"), count));

    for (QLabel* label : {m_plabelPUK.data(), m_plabelPUKNewPIN.data(), m_plabelPUKConfirmPIN.data()})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Besides limiting input to eight digits, this connects typing to onTextEdited, which for this
    // dialog leads to processTextEditedUnlockPin.
    setUpCodeEntry(m_peditPUKText, &CDeviceMgrService::showPUKContextMenu);
    setUpCodeEntry(m_peditPUKPINText, &CDeviceMgrService::showPINPUKContextMenu);
    setUpCodeEntry(m_peditConfirmPUKPINText, &CDeviceMgrService::showConfirmPUKContextMenu);
    for (LineEdit* entry : {m_peditPUKText.data(), m_peditPUKPINText.data(), m_peditConfirmPUKPINText.data()})
        fitFixed(entry, QSize(105, 20));
    m_plabelPUK->setBuddy(m_peditPUKText);
    m_plabelPUKNewPIN->setBuddy(m_peditPUKPINText);
    m_plabelPUKConfirmPIN->setBuddy(m_peditConfirmPUKPINText);
    describeByLabel(m_peditPUKText, m_plabelPUKTimes);
    return DEVMGR_OK;
}

// Reads all three entries, since the signal carries only the text of the one being edited. Lengths
// of 8, 4 and 3 keep OK disabled; 8, 4 and 4 enable it. Whether the two PINs match is left to the
// OK handler.
void CDeviceMgrService::processTextEditedUnlockPin()
{
    if (!m_peditPUKText || !m_peditPUKPINText || !m_peditConfirmPUKPINText || !m_pbuttonPUKOK) {
        DEVMGR_TRACE(", Function pre-conditipon failed, widget not initialized");
        return;
    }
    const bool complete = m_peditPUKText->text().length() >= 8 && m_peditPUKPINText->text().length() >= 4 &&
                          m_peditConfirmPUKPINText->text().length() >= 4;
    m_pbuttonPUKOK->setEnabled(complete);
    if (complete)
        m_pbuttonPUKOK->setDefault(true);
}

// Submits the PUK with the new PIN and sorts the outcome: accepted, not permitted, attempts
// unknown, attempts left, or none left. The dialog stays open only where another try may make
// sense. After each step that can run the event loop, the service, dialog and card have to be
// checked again before members are used.
void CDeviceMgrService::onPUKOkButtonClicked()
{
    DEVMGR_TRACE("Entered");
    initMainMenuObj();
    QPointer<SimDlg> dialog = m_pdialogPUKDlg;
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic || !m_peditPUKPINText || !m_peditConfirmPUKPINText || !dialog || !m_peditPUKText ||
        !m_plabelPUKTimes || !m_pbuttonPUKOK) {
        DEVMGR_TRACE("Arg is NULL: %d", __LINE__);
        return;
    }
    // Read before the first box or event processing; a value taken later could already belong to
    // another card.
    const quint64 epoch = m_uDeviceEpoch;
    // The boxes and the event processing below may see the host stop the
    // service.
    const QPointer<CDeviceMgrService> self(this);

    if (closedForCall(dialog.data()))
        return;

    // Compared before the PUK is submitted, so mistyped PINs end here without UnlockPIN being
    // called.
    if (logic->ValidatePINs(m_peditPUKPINText->text(), m_peditConfirmPUKPINText->text()) != DEVMGR_OK) {
        showServiceMessage(QMessageBox::Information, dialog, QStringLiteral("IDS_PIN_MSG_PIN_DIFFER"));
        // The service is tested first, because after the box even reading a member needs it to be
        // alive.
        if (!self || !pinDlgSurvived(dialog, epoch))
            return;
        setDlgToInitialState(m_pdialogPUKDlg);
        return;
    }

    // Prevents a second submission while this one runs. The branch for unknown attempts also
    // relies on it: it clears the entries but never touches OK, which stays disabled until
    // complete codes are typed.
    m_pbuttonPUKOK->setEnabled(false);
    int attempts = 0;
    const int result = logic->UnlockPIN(m_peditPUKText->text(), m_peditPUKPINText->text(), attempts);

    if (result == DEVMGR_OK) {
        updatePinMenu();
        dialog->closeWithoutQuestion();
        QCoreApplication::processEvents();
        if (!self)
            return;
        // What ran meanwhile may have taken the card away: the new card's
        // SIM is not the one just unblocked.
        if (m_uDeviceEpoch != epoch || !(logic = m_pUILogic.load())) {
            DEVMGR_TRACE("card went while the PUK was accepted");
            return;
        }
        DEVMGR_TRACE("m_bValidPinState = true");
        m_bValidPinState = true;
        // An accepted PUK does not by itself mean a ready SIM: ready is announced and auto-launch
        // started only if the card reports no lock, otherwise "not ready" is sent.
        announceSimAfterCode(logic);
        return;
    }

    if (result == DEVMGR_NO_PRIVILEGE) {
        updatePinMenu();
        dialog->closeWithoutQuestion();
        const QString text =
            textOr(QStringLiteral("IDS_MSG_WWAN_PRIVILIGE"),
                   QStringLiteral("This method is not allowed for calling process privileges. "
                                  "Please use system's WWAN UI to unblock the PIN"));
        showServiceMessage(QMessageBox::Information, nullptr, text);
        return;
    }

    // The logic presets the attempts byte to 0: a call that failed without
    // the card's answer reads as "no attempts left". Only the card may say so.
    if (attempts == 0)
        attempts = confirmedPukAttempts(logic);

    // Take a failed call that left attempts at 0. Status 3 with count 7 turns it into 7 and asks
    // for another try, status 4 keeps 0 and reports a locked SIM, and another status gives -1 and
    // ends here, without claiming that the SIM is locked.
    if (attempts == -1) {
        m_plabelPUKTimes->setText(tr(QStringLiteral("IDS_MAINFRM_UNKNOWN")));
        m_plabelPUKTimes->setAccessibleName(nameOfText(m_plabelPUKTimes->text()));
        m_peditPUKText->clear();
        m_peditPUKPINText->clear();
        m_peditConfirmPUKPINText->clear();
        updatePinMenu();
        return;
    }

    if (attempts != 0) {
        showServiceMessage(QMessageBox::Information, dialog, QStringLiteral("IDS_PIN_PUK_FAILED"));
        if (!self || !pinDlgSurvived(dialog, epoch))
            return;
        setDlgToInitialState(m_pdialogPUKDlg);
        return;
    }

    updatePinMenu();
    dialog->closeWithoutQuestion();
    QString text = tr(QStringLiteral("IDS_PIN_SIM_LOCKED"));
    text.replace(QLatin1String("%s"), blockedCardName(logic));
    showServiceMessage(QMessageBox::Information, nullptr, text);
}

// Handles a PIN dialog that has run out of attempts. A SIM PIN moves on to the PUK dialog, whereas
// a card code ends with the blocked message.
void CDeviceMgrService::processPINPUK()
{
    QPointer<ExtendDialog> pinDialog = m_pdialogPINDlg;
    // The main menu is only told about the change: without it the switch
    // still happens.
    if (!pinDialog || !m_peditPINText) {
        DEVMGR_TRACE(", failed,");
        return;
    }
    initMainMenuObj();

    // The mode comes from the dialog itself, as m_enPinState may have moved on since it opened.
    if (pinDlgMode() == DEVMGR_CARD_VERIFY) {
        m_enCardState = CARDLOCK_LOCKED;
        pinDialog->close();
        updatePinMenu();
        const QString text =
            textOr(QStringLiteral("IDS_MSG_CARD_BLOCKED"),
                   QStringLiteral("The Data card is permanently blocked. Please contact your "
                                  "Operator"));
        showServiceMessage(QMessageBox::Information, pinDialog, text);
        return;
    }

    pinDialog->close();
    updatePinMenu();
    // The PIN is used up: the SIM is not ready, whether or not the PUK
    // dialog can be shown.
    DEVMGR_TRACE("m_bValidPinState = false");
    m_bValidPinState = false;
    sendNotification(NTF_DEVMGR_SIM_NOT_READY);
    switchToPukDlg();
}

// For example, if tr returns "IDS_MSG_CARD_BLOCKED" for that very key, the English fallback is
// shown instead of the raw key.
QString CDeviceMgrService::textOr(const QString& key, const QString& fallback)
{
    // Without a translation the host hands back the key itself.
    const QString text = tr(key);
    return text.isEmpty() || text == key ? fallback : text;
}

QString CDeviceMgrService::blockedCardName(DeviceMgrUILogic* logic)
{
    int32_t type = 0;
    if (ORVA_DevSrv_GetSimType(&type) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetSimType failed");
        return logic->GetSimTypeText();
    }
    // The unsigned cast sends negative types to the second key: 0, 1 and 2 select "simtype", while
    // 3 and -1 (4294967295 after the cast) select "uimtype".
    const QString key = quint32(type) <= 2 ? QStringLiteral("simtype") : QStringLiteral("uimtype");
    return CommonUtils::GetSettings(QStringLiteral("customize"), key);
}

// Reached through setDlgToInitialState, which adds the language notification and the refit. It
// also shows the dialog, so it is not a silent reset.
void CDeviceMgrService::setDlgToInitialStateUnlockPin()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!m_pdialogPUKDlg || !logic || !m_peditPUKText || !m_peditPUKPINText || !m_peditConfirmPUKPINText ||
        !m_pbuttonPUKOK || !m_plabelPUKTimes) {
        DEVMGR_TRACE(", pre - conditionals are  NULL");
        return;
    }
    m_peditPUKText->clear();
    m_peditPUKPINText->clear();
    m_peditConfirmPUKPINText->clear();
    // Clearing an entry from code emits no textEdited, so processTextEditedUnlockPin does not run
    // and OK must be disabled here.
    m_pbuttonPUKOK->setEnabled(false);
    m_peditPUKText->setFocus(Qt::OtherFocusReason);

    const int count = confirmedPukAttempts(logic);
    // With an unknown count the label holds just the "unknown" word, without the prefix it gets at
    // creation. A count of 7 gives the prompt up to its "%d" followed by 7.
    m_plabelPUKTimes->setText(resetAttemptsText(QStringLiteral("IDS_MAINFRM_PUK_REMAIN_PROMPT"), count));
    m_pdialogPUKDlg->show();
}

// Leaves typed codes alone, and the attempts label too: that text contains a count, which
// setDlgToInitialStateUnlockPin reads afresh.
void CDeviceMgrService::changeLangPukDlg()
{
    if (!m_pdialogPUKDlg || !m_plabelPUK || !m_pbuttonPUKOK || !m_pbuttonPUKCancel || !m_plabelPUKNewPIN ||
        !m_plabelPUKConfirmPIN)
        return;
    m_pdialogPUKDlg->setWindowTitle(tr(QStringLiteral("IDS_MAINFRM_PIN_UNLOCK_WINDOWSTXT")));
    m_plabelPUK->setText(tr(QStringLiteral("IDS_MAINFRM_INPUT_PUK_PROMPT")));
    m_plabelPUKNewPIN->setText(tr(QStringLiteral("IDS_MAINFRM_INPUT_NEW_PIN_PROMPT")));
    m_plabelPUKConfirmPIN->setText(tr(QStringLiteral("IDS_MAINFRM_INPUT_NEW_PIN_PROMPT2")));
    m_pbuttonPUKOK->setText(tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")));
    m_pbuttonPUKCancel->setText(tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")));
    // The same button size as in createPUKDlg; change both together.
    retextDialog(m_pdialogPUKDlg, {m_pbuttonPUKOK, m_pbuttonPUKCancel}, QSize(75, 22));
}
