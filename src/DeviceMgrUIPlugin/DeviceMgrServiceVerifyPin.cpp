// The service's verify-PIN dialog: the PIN the SIM asks for at start, with
// the attempts left; a wrong PIN resets it, the last one gives way to the
// PUK dialog.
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

// launchSpecificPinDlg comes here when the card still asks for its PIN. The state is recorded
// before the dialog is built, but the OK handler does not rely on it and passes DEVMGR_PIN_VERIFY
// itself.
void CDeviceMgrService::VerifyPIN()
{
    DEVMGR_TRACE("Entered");
    m_enPinState = DEVMGR_PIN_VERIFY;
    showVerifyPINDlg();
}

void CDeviceMgrService::showVerifyPINDlg()
{
    if (!showPinDlgAnew(m_pdialogVerifyPINDlg, &CDeviceMgrService::createVerifyPINDlg,
                        &CDeviceMgrService::m_pVerifyeditPINText))
        DEVMGR_TRACE(", createPINDlg failed");
}

// Builds the dialog and leaves its parts in the members that the OK handler, the reset and the
// language change work on. Without the device logic it returns DEVMGR_NO_MEMORY before anything is
// created. The labels, entry, buttons and layouts start without a parent; Qt gives them one when
// their layout is set on a widget.
int CDeviceMgrService::createVerifyPINDlg()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_WARN(", Widget creation error occured");
        return DEVMGR_NO_MEMORY;
    }
    auto* dialog = new SimDlg(m_pParentWidget, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    m_pdialogVerifyPINDlg = dialog;
    m_playoutVerifyVBox = new QVBoxLayout;
    m_playoutVerifyHBox = new QHBoxLayout;
    m_plabelVerifyPINTimes = new QLabel;
    m_pwidgetVerifyPINDlg = new QWidget(dialog);
    m_plabelVerifyPIN = new QLabel(tr(QStringLiteral("IDS_MAINFRM_INPUT_PIN_PROMPT")));
    m_pVerifyeditPINText = new LineEdit;
    m_pbuttonVerifyOK = new QPushButton(tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")));
    m_pbuttonVerifyCancel = new QPushButton(tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")));

    dialog->m_bShowErrPopup = true;
    dialog->m_bErrPopupShown = false;
    dialog->m_bOkCancelPopup = false;
    watchCloseRequests(dialog);
    // A code must not stay in a hidden dialog until the next rebuild.
    QPointer<LineEdit> entry = m_pVerifyeditPINText;
    // The lambda keeps its own QPointer to this entry instead of reading the member, so a rebuild
    // that points the member at a new entry cannot make the old dialog clear that one. With the
    // dialog as context, the connection ends with it.
    connect(dialog, &ExtendDialogBase::dlgCloseEvent, dialog, [entry]() {
        if (entry)
            entry->clear();
    });

    // May be -1 when the status could not be read three times over, or 0 when the card already
    // wants its PUK, so attemptsText has to cope with both.
    const int count = logic->GetPINRetryTimes();

    dialog->setObjectName(QStringLiteral("DeviceMgrUI_VerifyPINDlg"));
    m_pwidgetVerifyPINDlg->setObjectName(QStringLiteral("DeviceMgrUI_widgetVerifyPINDlg"));
    m_plabelVerifyPIN->setObjectName(QStringLiteral("DeviceMgrUI_VerifyPIN"));
    m_pVerifyeditPINText->setObjectName(QStringLiteral("DeviceMgrUI_VerifyeditPINText"));
    m_plabelVerifyPINTimes->setObjectName(QStringLiteral("DeviceMgrUI_VerifyPINTimes"));
    m_pbuttonVerifyOK->setObjectName(QStringLiteral("DeviceMgrUI_VerifyPINO"));
    m_pbuttonVerifyCancel->setObjectName(QStringLiteral("DeviceMgrUI_VerifyPINCancel"));
    dialog->setWindowTitle(tr(QStringLiteral("IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT")));
    m_pwidgetVerifyPINDlg->setContentsMargins(30, 0, 30, 0);
    m_plabelVerifyPINTimes->setText(attemptsText(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT"), count));

    setUpCodeEntry(m_pVerifyeditPINText, &CDeviceMgrService::showVerifyPinContextMenu);
    fitFixed(m_pVerifyeditPINText, QSize(230, 20));
    m_plabelVerifyPIN->setBuddy(m_pVerifyeditPINText);
    describeByLabel(m_pVerifyeditPINText, m_plabelVerifyPINTimes);

    fitFixed(m_pbuttonVerifyOK, QSize(75, 22));
    m_pbuttonVerifyOK->setDefault(true);
    // The entry is still empty here, and processVerifyPIN refuses fewer than 4 characters.
    m_pbuttonVerifyOK->setEnabled(false);
    fitFixed(m_pbuttonVerifyCancel, QSize(75, 22));
    connect(m_pbuttonVerifyOK, &QPushButton::clicked, this, &CDeviceMgrService::onVerifyPINOkButtonClicked);
    connect(m_pbuttonVerifyCancel, &QPushButton::clicked, this, &CDeviceMgrService::onCancelButtonClicked);

    m_playoutVerifyHBox->setSpacing(15);
    m_playoutVerifyHBox->addStretch();
    m_playoutVerifyHBox->addWidget(m_pbuttonVerifyOK);
    m_playoutVerifyHBox->addWidget(m_pbuttonVerifyCancel);
    m_playoutVerifyVBox->addWidget(m_plabelVerifyPIN);
    m_playoutVerifyVBox->addWidget(m_pVerifyeditPINText);
    m_playoutVerifyVBox->addWidget(m_plabelVerifyPINTimes);
    m_playoutVerifyVBox->addLayout(m_playoutVerifyHBox);
    placeMainWidget(dialog, m_pwidgetVerifyPINDlg, m_playoutVerifyVBox, QSize(320, 170));
    chainTabOrder({m_pVerifyeditPINText, m_pbuttonVerifyOK, m_pbuttonVerifyCancel});
    nameByTexts(dialog);
    return DEVMGR_OK;
}

void CDeviceMgrService::onVerifyPINOkButtonClicked()
{
    DEVMGR_TRACE("Entered");
    initMainMenuObj();
    QPointer<SimDlg> dialog = m_pdialogVerifyPINDlg;
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!dialog || !logic || !m_pVerifyeditPINText || !m_pbuttonVerifyOK) {
        DEVMGR_TRACE("Arg is NULL: %d", __LINE__);
        return;
    }
    const quint64 epoch = m_uDeviceEpoch;
    // The posted events and the box below may see the host stop the service.
    const QPointer<CDeviceMgrService> self(this);

    if (closedForCall(dialog.data()))
        return;

    // The dialog is the verify-PIN dialog whatever m_enPinState says now:
    // its OK sends the PIN it shows.
    int attempts = 0;
    m_pbuttonVerifyOK->setEnabled(false);
    const int result = logic->ProcessPIN(m_pVerifyeditPINText->text(), attempts, DEVMGR_PIN_VERIFY);

    if (result == DEVMGR_OK) {
        DEVMGR_TRACE("m_bValidPinState = true");
        m_bValidPinState = true;
        dialog->closeWithoutQuestion();
        QCoreApplication::sendPostedEvents();
        if (!self)
            return;
        // What the posted events did may have taken the card away.
        if (m_uDeviceEpoch != epoch || !(logic = m_pUILogic.load())) {
            DEVMGR_TRACE("card went while the PIN was accepted");
            return;
        }
        announceSimAfterCode(logic);
        updatePinMenu();
        return;
    }

    // A card that counts no attempts says so in its answer: the PIN was
    // wrong, and the user may try again while the card asks for it.
    const bool countUnknown = attempts == -1;
    // The logic presets the attempts byte to 0: a call that failed without
    // the card's answer reads as "no attempts left". Only the card may say so.
    if (attempts == 0)
        attempts = confirmedPinAttempts(logic);

    if (attempts < 0 && !countUnknown) {
        dialog->closeWithoutQuestion();
    } else {
        showServiceMessage(QMessageBox::Information, nullptr, QStringLiteral("IDS_PIN_CHECK_FAILED"));
        if (!self || !pinDlgSurvived(dialog, epoch))
            return;
    }

    if ((attempts > 0 || countUnknown) && setDlgToInitialStateVerifyPin())
        return;

    if (attempts == -1 && !countUnknown) {
        m_pVerifyeditPINText->clear();
        updatePinMenu();
        if (m_plabelVerifyPINTimes) {
            m_plabelVerifyPINTimes->setText(tr(QStringLiteral("IDS_MAINFRM_UNKNOWN")));
            m_plabelVerifyPINTimes->setAccessibleName(nameOfText(m_plabelVerifyPINTimes->text()));
        }
        return;
    }

    dialog->closeWithoutQuestion();
    if (switchToPukDlg())
        updatePinMenu();
}

// Readies the open dialog for another try and tells whether it may stay. A fresh count of 0 gives
// false; -1, an unreadable status, gives true, so a failed read alone never leads to the PUK
// dialog. Missing widgets or logic also give true, which makes the OK handler stop there.
bool CDeviceMgrService::setDlgToInitialStateVerifyPin()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!m_pdialogVerifyPINDlg || !logic || !m_plabelVerifyPIN || !m_pVerifyeditPINText ||
        !m_pbuttonVerifyOK || !m_plabelVerifyPINTimes) {
        DEVMGR_TRACE(", pre - conditionals are  NULL");
        return true;
    }
    m_plabelVerifyPIN->setText(tr(QStringLiteral("IDS_MAINFRM_INPUT_PIN_PROMPT")));
    m_pVerifyeditPINText->setFocus(Qt::OtherFocusReason);
    m_pVerifyeditPINText->clear();
    m_pbuttonVerifyOK->setEnabled(false);

    const int count = logic->GetPINRetryTimes();
    m_plabelVerifyPINTimes->setText(
        resetAttemptsText(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT"), count));
    return count != 0;
}

// Changes the texts of the existing dialog instead of building it anew, and does nothing while
// there is none. The keys must stay the same as in createVerifyPINDlg.
void CDeviceMgrService::changeLangVerifyPinDlg()
{
    if (!m_pdialogVerifyPINDlg || !m_plabelVerifyPIN || !m_pbuttonVerifyOK || !m_pbuttonVerifyCancel)
        return;
    m_pdialogVerifyPINDlg->setWindowTitle(tr(QStringLiteral("IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT")));
    m_plabelVerifyPIN->setText(tr(QStringLiteral("IDS_MAINFRM_INPUT_PIN_PROMPT")));
    m_pbuttonVerifyOK->setText(tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")));
    m_pbuttonVerifyCancel->setText(tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")));
    // The button size repeats the one given at creation; change both together.
    retextDialog(m_pdialogVerifyPINDlg, {m_pbuttonVerifyOK, m_pbuttonVerifyCancel}, QSize(75, 22));
}
