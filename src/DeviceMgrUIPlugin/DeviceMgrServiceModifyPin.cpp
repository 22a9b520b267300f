// The service's change-PIN dialog: the current PIN, the new one and its
// confirmation. Opened from the host's menu; when the PIN attempts run out
// the PUK dialog takes its place. GUI thread only.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"
#include "DialogAccessibility.h"
#include "DialogFit.h"
#include "HostServices.h"
#include "LineEdit.h"

#include "CommonUtils.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

// Runs the change-PIN window from opening to outcome. ModifyPIN records the modify state and hands
// showPinDlgAnew the dialog pointer, the builder and the current PIN field. Edits enable OK once
// each field is long enough; OK has the logic compare the new PIN with its confirmation and then
// change it. Success closes the window, a mismatch or a failure with attempts left resets it, and
// a confirmed count of zero leads to the PUK dialog. The steps share guarded widget pointers,
// which can become null, so handlers check them first and again after a message box.
void CDeviceMgrService::ModifyPIN()
{
    m_enPinState = DEVMGR_PIN_MODIFY;
    if (!showPinDlgAnew(m_pdialogModifyDlg, &CDeviceMgrService::createModifyDlg,
                        &CDeviceMgrService::m_peditCurrPINText))
        DEVMGR_TRACE(",entered, Error occured while creating Dialog");
}

// Without the logic nothing is allocated yet, so that return needs no cleanup. The row and button
// layouts are created first because the two helpers fill them, and they join the vertical layout
// only after both helpers have succeeded.
int CDeviceMgrService::createModifyDlg()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_WARN(", widget creation error");
        return DEVMGR_NO_MEMORY;
    }
    m_playoutModCurrPIN = new QHBoxLayout;
    m_playoutModNewPIN = new QHBoxLayout;
    m_playoutModConfirmPIN = new QHBoxLayout;
    m_playoutModVBox = new QVBoxLayout;
    m_playoutModButtons = new QHBoxLayout;

    m_pdialogModifyDlg = new ExtendDialog(m_pParentWidget, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    m_pwidgetModifyDlg = new QWidget(m_pParentWidget);
    m_plabelModTimes = new QLabel;

    const int attempts = logic->GetPINRetryTimes();
    m_pdialogModifyDlg->setObjectName(QStringLiteral("DeviceMgrUI_dialogModifyDlg"));
    m_plabelModTimes->setObjectName(QStringLiteral("DeviceMgrUI_labelModTimes"));
    m_pwidgetModifyDlg->setObjectName(QStringLiteral("DeviceMgrUI_widgetModifyDlg"));
    m_pdialogModifyDlg->setWindowTitle(tr(QStringLiteral("IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT")));
    m_pdialogModifyDlg->setWindowModality(Qt::WindowModal);

    // The dialog owns what is built so far; a failure below leaves no orphan.
    m_pwidgetModifyDlg->setLayout(m_playoutModVBox);
    m_pdialogModifyDlg->AddMainWidget(m_pwidgetModifyDlg);

    if (setTextCreateModifyDlg() != 0)
        return DEVMGR_INVALID_PARAM;
    m_plabelModTimes->setText(attemptsText(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT"), attempts));
    // The current PIN field exists only once setTextCreateModifyDlg has run, so this link to the
    // attempts label cannot move above it.
    DeviceMgr::describeByLabel(m_peditCurrPINText, m_plabelModTimes);
    if (setButtonsCreateModifyDlg() != 0)
        return DEVMGR_INVALID_PARAM;

    // The order here is the order on screen, top to bottom. The vertical layout already belongs to
    // the content widget, so adding the rows also gives their parentless labels, fields and
    // buttons that widget as parent.
    m_playoutModVBox->addLayout(m_playoutModCurrPIN);
    m_playoutModVBox->addLayout(m_playoutModNewPIN);
    m_playoutModVBox->addLayout(m_playoutModConfirmPIN);
    m_playoutModVBox->addWidget(m_plabelModTimes);
    m_playoutModVBox->addLayout(m_playoutModButtons);
    // Qt orders tabs only between widgets of one window, so this waits until the layouts have
    // brought the fields and buttons into the dialog.
    DeviceMgr::chainTabOrder({m_peditCurrPINText, m_peditNewPINText, m_peditConfirmNewPINText, m_pbuttonModOK,
                              m_pbuttonModCancel});
    // Runs before the fitting and centring, so that the size is worked out from the final texts
    // and the centring from the final size.
    changeLangModifyPinDlg();
    DeviceMgr::fitDialog(m_pdialogModifyDlg, QSize(300, 200));
    CommonUtils::MoveCentre(m_pdialogModifyDlg);
    return DEVMGR_OK;
}

int CDeviceMgrService::setTextCreateModifyDlg()
{
    // The label and edit are references to the service's own members, so assigning through a const
    // Row still fills those members. The layout is copied as a plain pointer, so it must exist
    // before the table is built.
    struct Row
    {
        QPointer<QLabel>& label;
        const char* labelName;
        const char* key;
        QPointer<LineEdit>& edit;
        const char* editName;
        void (CDeviceMgrService::*menuSlot)(const QPoint&);
        QHBoxLayout* layout;
    };
    const Row rows[] = {
        {m_plabelCurrPIN, "DeviceMgrUI_labelCurrPIN", "IDS_MAINFRM_INPUT_OLD_PIN_PROMPT", m_peditCurrPINText,
         "DeviceMgrUI_editCurrPINText", &CDeviceMgrService::showCurrPinContextMenu, m_playoutModCurrPIN},
        {m_plabelNewPIN, "DeviceMgrUI_labelNewPIN", "IDS_MAINFRM_INPUT_NEW_PIN_PROMPT", m_peditNewPINText,
         "DeviceMgrUI_editNewPINText", &CDeviceMgrService::showNewPinContextMenu, m_playoutModNewPIN},
        {m_plabelConfirmPIN, "DeviceMgrUI_labelConfirmPIN", "IDS_MAINFRM_INPUT_NEW_PIN_PROMPT2",
         m_peditConfirmNewPINText, "DeviceMgrUI_editConfirmNewPINText",
         &CDeviceMgrService::showConfirmPinContextMenu, m_playoutModConfirmPIN},
    };
    for (const Row& row : rows) {
        row.label = new QLabel(tr(QLatin1String(row.key)));
        row.edit = new LineEdit;
        row.label->setObjectName(QLatin1String(row.labelName));
        row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row.edit->setObjectName(QLatin1String(row.editName));
        setUpCodeEntry(row.edit, row.menuSlot);
        DeviceMgr::fitFixed(row.edit, QSize(105, 20));
        // The buddy lets a mnemonic in the label's text move the focus to its field.
        row.label->setBuddy(row.edit);
        // Label and field are aligned to opposite edges, so prompts of different lengths still
        // leave the three fields lined up on the right.
        row.layout->addWidget(row.label, 0, Qt::AlignLeft);
        row.layout->addSpacing(10);
        row.layout->addWidget(row.edit, 0, Qt::AlignRight);
    }
    return DEVMGR_OK;
}

int CDeviceMgrService::setButtonsCreateModifyDlg()
{
    m_pbuttonModOK = new QPushButton(tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")));
    m_pbuttonModCancel = new QPushButton(tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")));
    m_pbuttonModOK->setObjectName(QStringLiteral("DeviceMgrUI_buttonModOK"));
    m_pbuttonModCancel->setObjectName(QStringLiteral("DeviceMgrUI_buttonModCancel"));
    m_pbuttonModOK->setDefault(true);
    // The fields start empty, so OK stays off until processTextEditedModifyPin finds enough text
    // in all three.
    m_pbuttonModOK->setEnabled(false);
    m_pbuttonModCancel->setDefault(false);
    DeviceMgr::fitFixed(m_pbuttonModOK, QSize(75, 22));
    DeviceMgr::fitFixed(m_pbuttonModCancel, QSize(75, 22));
    connect(m_pbuttonModOK.data(), &QPushButton::clicked, this, &CDeviceMgrService::onModOkButtonClicked);
    connect(m_pbuttonModCancel.data(), &QPushButton::clicked, this,
            &CDeviceMgrService::onCancelButtonClicked);
    m_playoutModButtons->setSpacing(10);
    m_playoutModButtons->setAlignment(Qt::AlignRight);
    m_playoutModButtons->addWidget(m_pbuttonModOK);
    m_playoutModButtons->addWidget(m_pbuttonModCancel);
    return DEVMGR_OK;
}

// Checks lengths only: 4, 4 and 3 characters leave OK off, 4, 4 and 4 turn it on, and there is no
// upper limit here. Whether the two new PINs agree is left to the OK handler. The default mark
// follows the enabled state, so deleting a character takes both away again.
void CDeviceMgrService::processTextEditedModifyPin()
{
    if (!m_pbuttonModOK || !m_peditCurrPINText || !m_peditNewPINText || !m_peditConfirmNewPINText) {
        DEVMGR_TRACE(", textEditedModifyPin failed");
        return;
    }
    const bool enough = m_peditCurrPINText->text().length() >= 4 && m_peditNewPINText->text().length() >= 4 &&
                        m_peditConfirmNewPINText->text().length() >= 4;
    m_pbuttonModOK->setEnabled(enough);
    m_pbuttonModOK->setDefault(enough);
}

void CDeviceMgrService::onModOkButtonClicked()
{
    initMainMenuObj();
    QPointer<ExtendDialog> dialog = m_pdialogModifyDlg;
    if (!m_peditCurrPINText || !m_peditNewPINText || !m_peditConfirmNewPINText || !dialog ||
        !m_plabelModTimes) {
        DEVMGR_TRACE(",Either widget are NUL or Memory allocation failed");
        return;
    }
    // Taken before a box can open, because the member may change while the box runs;
    // pinDlgSurvived is given this earlier value.
    const quint64 epoch = m_uDeviceEpoch;
    // The box below runs a loop of its own, in which the host may stop the
    // service.
    const QPointer<CDeviceMgrService> self(this);
    if (closedForCall(dialog))
        return;

    QString currentPIN = m_peditCurrPINText->text();
    QString newPIN = m_peditNewPINText->text();
    QString confirmation = m_peditConfirmNewPINText->text();
    DeviceMgrUILogic* logic = m_pUILogic.load();
    // A mismatch ends here without ModifyPIN being called. With no logic the test is false and the
    // other branch runs, where modifyPinModOkButtonClicked returns at its own null check.
    if (logic && logic->ValidatePINs(newPIN, confirmation) != 0) {
        confirmation.fill(QLatin1Char('0'));
        showServiceMessage(QMessageBox::Information, dialog, QStringLiteral("IDS_PIN_MSG_PIN_DIFFER"),
                           QStringLiteral("IDS_OK"));
        if (self && pinDlgSurvived(dialog, epoch))
            setDlgToInitialState(dialog);
    } else {
        confirmation.fill(QLatin1Char('0'));
        modifyPinModOkButtonClicked(currentPIN, newPIN);
    }
    // Both branches arrive here, and only locals are touched, so these lines hold even if the
    // service went away during a box.
    currentPIN.fill(QLatin1Char('0'));
    newPIN.fill(QLatin1Char('0'));
}

void CDeviceMgrService::modifyPinModOkButtonClicked(QString& currentPIN, QString& newPIN)
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    QPointer<ExtendDialog> dialog = m_pdialogModifyDlg;
    // The main menu is only refreshed: without one the PIN still changes.
    if (!dialog || !logic) {
        DEVMGR_TRACE(", Memory allocation failed");
        return;
    }
    const quint64 epoch = m_uDeviceEpoch;
    const QPointer<CDeviceMgrService> self(this);
    // Set before the attempt, so the state is the same whether the change succeeds or fails.
    m_enChangedPinState = DEVMGR_PIN_READY;
    int attempts = 0;
    if (logic->ModifyPIN(currentPIN, newPIN, attempts) == DEVMGR_OK) {
        showServiceMessage(QMessageBox::Information, dialog, QStringLiteral("IDS_MAINFRM_CHANGEPIN_SUCCESS"),
                           QStringLiteral("IDS_OK"));
        // After the box only the local guarded pointer is used and no member, so the service
        // itself need not be checked on this path.
        if (dialog)
            dialog->close();
        return;
    }

    // The count may be the logic's last one, from before this attempt: only
    // the card itself may say that no attempt is left.
    if (attempts == 0)
        attempts = confirmedPinAttempts(logic);

    // A count of -1 closes the dialog without the failure message. It is also nonzero, so the
    // branch below returns before the PUK dialog.
    if (attempts == -1) {
        dialog->close();
    } else {
        showServiceMessage(QMessageBox::Information, dialog, QStringLiteral("IDS_PIN_CHANGE_FAILED"),
                           QStringLiteral("IDS_OK"));
        if (!self || !pinDlgSurvived(dialog, epoch))
            return;
    }
    // A reported 0 that confirmedPinAttempts corrects to 2 resets the dialog for another try. Only
    // a count still 0 after that question goes on to the menu update and the PUK dialog.
    if (attempts != 0) {
        setDlgToInitialState(dialog);
        return;
    }

    initMainMenuObj();
    updatePinMenu();
    dialog->close();
    switchToPukDlg();
}

// All or nothing: if one widget or the logic is missing, it returns before changing any field.
void CDeviceMgrService::setDlgToInitialStateModifyPin()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!m_pdialogModifyDlg || !logic || !m_peditCurrPINText || !m_peditNewPINText ||
        !m_peditConfirmNewPINText || !m_pbuttonModOK || !m_plabelModTimes) {
        DEVMGR_TRACE(", pre - conditionals are  NULL");
        return;
    }
    m_peditCurrPINText->clear();
    m_peditNewPINText->clear();
    m_peditConfirmNewPINText->clear();
    // Clearing a line edit from code does not emit textEdited, so OK is turned off here
    // explicitly.
    m_pbuttonModOK->setEnabled(false);
    m_peditCurrPINText->setFocus(Qt::OtherFocusReason);
    m_plabelModTimes->setText(
        resetAttemptsText(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT"), logic->GetPINRetryTimes()));
}

// Serves both the build and a later language change. It sets only the title, prompts and button
// texts, so whatever was typed stays in the fields.
void CDeviceMgrService::changeLangModifyPinDlg()
{
    if (!m_pdialogModifyDlg || !m_plabelCurrPIN || !m_plabelNewPIN || !m_plabelConfirmPIN ||
        !m_pbuttonModOK || !m_pbuttonModCancel)
        return;
    m_pdialogModifyDlg->setWindowTitle(tr(QStringLiteral("IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT")));
    m_plabelCurrPIN->setText(tr(QStringLiteral("IDS_MAINFRM_INPUT_OLD_PIN_PROMPT")));
    m_plabelNewPIN->setText(tr(QStringLiteral("IDS_MAINFRM_INPUT_NEW_PIN_PROMPT")));
    m_plabelConfirmPIN->setText(tr(QStringLiteral("IDS_MAINFRM_INPUT_NEW_PIN_PROMPT2")));
    m_pbuttonModOK->setText(tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")));
    m_pbuttonModCancel->setText(tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")));
    // Comes last, because the buttons must already carry their new texts when they are refitted.
    DeviceMgr::retextDialog(m_pdialogModifyDlg, {m_pbuttonModOK, m_pbuttonModCancel}, QSize(75, 22));
}
