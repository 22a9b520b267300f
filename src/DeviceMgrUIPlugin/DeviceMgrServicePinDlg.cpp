// What the service's PIN dialogs share: the handlers every code entry,
// Cancel button and close request reaches, the code entry's set-up, the
// attempts text, the service's own message boxes, and closing the
// verify-PIN dialog from outside.
//
// The shared handlers act on the dialog whose widget sent the signal, in
// the mode that dialog was opened for: m_enPinState names the operation
// last started, and a device event or a second dialog may have moved it on
// while this dialog was open.
#include "DeviceMgrService.h"

#include "CommonUtils.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "DialogFit.h"

#include <QtCore/QRegExp>
#include <QtGui/QCloseEvent>
#include <QtGui/QRegExpValidator>
#include <QtWidgets/QApplication>

namespace {

// The dynamic property that holds the PIN dialog's mode.
const char kPinDlgMode[] = "devmgrPinDlgMode";

// Whether `widget` is a widget that still exists, without touching it: a box
// stored by the host may have gone with its parent.
bool isLiveWidget(const QWidget* widget)
{
    if (!widget)
        return false;
    const QWidgetList all = QApplication::allWidgets();
    for (const QWidget* w : all) {
        if (w == widget)
            return true;
    }
    return false;
}

// The card takes one code at a time: a code dialog about to open replaces
// whichever is open, and that one closes without its question. The boxes
// over it stay; what waits on them finds its dialog closed.
void closeCodeDialogs(CDeviceMgrService* service)
{
    for (SimDlg* dialog : {service->m_pdialogVerifyPINDlg.data(), service->m_pdialogPUKDlg.data()}) {
        if (dialog && !dialog->isHidden())
            dialog->closeWithoutQuestion();
    }
    for (ExtendDialog* dialog : {service->m_pdialogPINDlg.data(), service->m_pdialogModifyDlg.data()}) {
        if (dialog && !dialog->isHidden())
            dialog->close();
    }
}

template <class Dialog>
int rebuild(CDeviceMgrService* service, QPointer<Dialog>& slot, int (CDeviceMgrService::*create)())
{
    closeCodeDialogs(service);
    // Deleted later: this may run from one of the old dialog's own handlers.
    // Off the screen at once, though: the deletion waits for the event loop.
    if (slot) {
        slot->hide();
        slot->deleteLater();
        slot = nullptr;
    }
    return (service->*create)();
}

void refresh(CDeviceMgrService::ServiceMessage* message)
{
    if (!message->box && message->slot && isLiveWidget(message->slot))
        message->box = message->slot;
}

} // namespace

// --- the shared pieces every dialog uses ---------------------------------

QValidator* CDeviceMgrService::pinValidator()
{
    if (!m_pPINValidator) {
        // Owned by the service so that it goes with it; every entry of
        // every dialog shares it.
        m_pPINValidator = new QRegExpValidator(
            QRegExp(QStringLiteral("[0-9]{1,8}"), Qt::CaseSensitive, QRegExp::RegExp), this);
    }
    return m_pPINValidator;
}

QString CDeviceMgrService::remainingAttemptsPrefix(const QString& key)
{
    const QString text = tr(key);
    const int at = text.indexOf(QLatin1String("%d"), 0, Qt::CaseSensitive);
    return at < 0 ? QString() : text.left(at);
}

QString CDeviceMgrService::attemptsText(const QString& key, int count)
{
    return remainingAttemptsPrefix(key) +
           (count == -1 ? tr(QStringLiteral("IDS_MAINFRM_UNKNOWN")) : QString::number(count));
}

QString CDeviceMgrService::resetAttemptsText(const QString& key, int count)
{
    return count == -1 ? tr(QStringLiteral("IDS_MAINFRM_UNKNOWN"))
                       : remainingAttemptsPrefix(key) + QString::number(count);
}

void CDeviceMgrService::setUpCodeEntry(LineEdit* edit, void (CDeviceMgrService::*menuSlot)(const QPoint&))
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(8);
    edit->setValidator(pinValidator());
    connect(edit, &QLineEdit::textEdited, this, &CDeviceMgrService::onTextEdited, Qt::UniqueConnection);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    if (!edit->m_pActionUndo)
        edit->RightClickActions();
    connect(edit, &QWidget::customContextMenuRequested, this, menuSlot, Qt::UniqueConnection);
}

bool CDeviceMgrService::isCurrentPinDlg(const QObject* dialog) const
{
    return dialog && (dialog == m_pdialogVerifyPINDlg.data() || dialog == m_pdialogPINDlg.data() ||
                      dialog == m_pdialogModifyDlg.data() || dialog == m_pdialogPUKDlg.data());
}

int CDeviceMgrService::rebuildPinDlg(QPointer<ExtendDialog>& slot, int (CDeviceMgrService::*create)())
{
    return rebuild(this, slot, create);
}

int CDeviceMgrService::rebuildPinDlg(QPointer<SimDlg>& slot, int (CDeviceMgrService::*create)())
{
    return rebuild(this, slot, create);
}

void CDeviceMgrService::watchCloseRequests(ExtendDialog* dialog)
{
    // The host dialog's signal shares its name with the protected
    // closeEvent handler, which makes the pointer form ambiguous: it is
    // connected by name.
    connect(dialog, SIGNAL(closeEvent(QCloseEvent*)), this, SLOT(onCloseDialog(QCloseEvent*)));
}

void CDeviceMgrService::placeMainWidget(ExtendDialog* dialog, QWidget* main, QLayout* layout,
                                        const QSize& design)
{
    main->setLayout(layout);
    dialog->AddMainWidget(main);
    dialog->setWindowModality(Qt::WindowModal);
    DeviceMgr::fitDialog(dialog, design);
    CommonUtils::MoveCentre(dialog);
}

void CDeviceMgrService::announceSimAfterCode(DeviceMgrUILogic* logic)
{
    if (logic->GetCardLockedState() == CARDLOCK_NOT_LOCKED) {
        m_enCardState = CARDLOCK_NOT_LOCKED;
        sendNotification(DeviceMgr::NTF_DEVMGR_SIM_READY);
        AutolaunchActivation();
    } else {
        sendNotification(DeviceMgr::NTF_DEVMGR_SIM_NOT_READY);
    }
}

bool CDeviceMgrService::closedForCall(QPointer<ExtendDialog> dialog)
{
    if (!m_bCalling)
        return false;
    const QPointer<CDeviceMgrService> self(this);
    showServiceMessage(QMessageBox::Warning, dialog, QStringLiteral("IDS_PROMPT_CALLING_DISABLE"));
    if (!self || !dialog)
        return true;
    if (auto* simDialog = qobject_cast<SimDlg*>(dialog.data()))
        simDialog->closeWithoutQuestion();
    else
        dialog->close();
    return true;
}

E_DEVMGR_PIN_STATE CDeviceMgrService::dlgMode(const QObject* dialog) const
{
    if (!dialog)
        return DEVMGR_PIN_UNKNOWN;
    if (dialog == m_pdialogVerifyPINDlg.data())
        return DEVMGR_PIN_VERIFY;
    if (dialog == m_pdialogPUKDlg.data())
        return DEVMGR_UNLOCK_PIN;
    if (dialog == m_pdialogModifyDlg.data())
        return DEVMGR_PIN_MODIFY;
    if (dialog == m_pdialogPINDlg.data()) {
        bool ok = false;
        const int mode = dialog->property(kPinDlgMode).toInt(&ok);
        return ok ? E_DEVMGR_PIN_STATE(mode) : DEVMGR_PIN_UNKNOWN;
    }
    return DEVMGR_PIN_UNKNOWN;
}

E_DEVMGR_PIN_STATE CDeviceMgrService::pinDlgMode() const
{
    return dlgMode(m_pdialogPINDlg.data());
}

void CDeviceMgrService::setPinDlgMode(E_DEVMGR_PIN_STATE mode)
{
    if (!m_pdialogPINDlg) {
        DEVMGR_TRACE(", PIN Dlg is NULL");
        return;
    }
    m_pdialogPINDlg->setProperty(kPinDlgMode, int(mode));
}

QWidget* CDeviceMgrService::senderPinDlg() const
{
    QWidget* widget = qobject_cast<QWidget*>(sender());
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    return isCurrentPinDlg(window) ? window : nullptr;
}

namespace {

// The dialog m_enPinState names, for calls that come from no dialog.
QWidget* dialogOfState(const CDeviceMgrService* service, E_DEVMGR_PIN_STATE state)
{
    switch (state) {
    case DEVMGR_PIN_VERIFY:
        return service->m_pdialogVerifyPINDlg;
    case DEVMGR_PIN_ENABLE:
    case DEVMGR_PIN_DISABLE:
    case DEVMGR_CARD_VERIFY:
        return service->m_pdialogPINDlg;
    case DEVMGR_UNLOCK_PIN:
        return service->m_pdialogPUKDlg;
    case DEVMGR_PIN_MODIFY:
        return service->m_pdialogModifyDlg;
    default:
        return nullptr;
    }
}

} // namespace

// --- the service's own message boxes --------------------------------------

int CDeviceMgrService::showServiceMessage(QMessageBox::Icon icon, QWidget* parent, const QString& text,
                                          const QString& button1, const QString& button2,
                                          Qt::WindowFlags flags)
{
    const QString shown = text.startsWith(QLatin1String("IDS_")) ? tr(text) : text;
    auto message = std::make_shared<ServiceMessage>();
    m_serviceMessages.push_back(message);
    m_bMsgBoxShown = true;

    // Posted before the box exists, so it runs first inside the box's loop,
    // once ShowMessage has stored the box.
    std::weak_ptr<ServiceMessage> weak = message;
    QMetaObject::invokeMethod(
        this,
        [weak]() {
            if (auto held = weak.lock())
                refresh(held.get());
        },
        Qt::QueuedConnection);

    QPointer<CDeviceMgrService> self = this;
    const int answer = CommonUtils::ShowMessage(icon, parent, tr(QStringLiteral("IDS_MAINFRM_PROMPT")), shown,
                                                button1, button2, QString(), true, flags, &message->slot);
    if (!self)
        return answer;
    for (auto it = m_serviceMessages.begin(); it != m_serviceMessages.end(); ++it) {
        if (*it == message) {
            m_serviceMessages.erase(it);
            break;
        }
    }
    m_bMsgBoxShown = !m_serviceMessages.empty();
    return answer;
}

bool CDeviceMgrService::serviceMessageOpen() const
{
    return !m_serviceMessages.empty();
}

void CDeviceMgrService::closeServiceMessages()
{
    // Copies: closing a box may run code that opens or ends others.
    const std::vector<std::shared_ptr<ServiceMessage>> open = m_serviceMessages;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        refresh(it->get());
        if (QDialog* box = (*it)->box.data())
            box->close();
    }
}

// --- the shared handlers --------------------------------------------------

void CDeviceMgrService::onTextEdited(const QString& text)
{
    // The text is a code: only its length is looked at, and never traced.
    const int length = text.length();
    QWidget* dialog = senderPinDlg();
    if (!dialog && qobject_cast<QWidget*>(sender())) {
        DEVMGR_TRACE("an entry of a dialog that is no longer shown");
        return;
    }
    const E_DEVMGR_PIN_STATE mode = dialog ? dlgMode(dialog) : m_enPinState;

    auto enableOk = [dialog](QPushButton* ok, int needed, int length) {
        if (!ok) {
            DEVMGR_TRACE(", Function pre-conditipon failed, widget not initialized");
            return;
        }
        if (dialog && ok->window() != dialog)
            return;
        const bool enough = length >= needed;
        ok->setEnabled(enough);
        ok->setDefault(enough);
    };

    switch (mode) {
    case DEVMGR_PIN_VERIFY:
        enableOk(m_pbuttonVerifyOK, 4, length);
        break;
    case DEVMGR_PIN_ENABLE:
    case DEVMGR_PIN_DISABLE:
        enableOk(m_pbuttonPINOK, 4, length);
        break;
    case DEVMGR_UNLOCK_PIN:
        processTextEditedUnlockPin();
        break;
    case DEVMGR_PIN_MODIFY:
        processTextEditedModifyPin();
        break;
    case DEVMGR_CARD_VERIFY:
        m_enCardState = CARDLOCK_LOCKED;
        enableOk(m_pbuttonPINOK, 8, length);
        break;
    default:
        break;
    }
}

void CDeviceMgrService::onCancelButtonClicked()
{
    initMainMenuObj();
    QWidget* dialog = senderPinDlg();
    if (!dialog && qobject_cast<QWidget*>(sender())) {
        DEVMGR_TRACE("Cancel of a dialog that is no longer shown");
        return;
    }
    const E_DEVMGR_PIN_STATE mode = dialog ? dlgMode(dialog) : m_enPinState;
    switch (mode) {
    case DEVMGR_PIN_VERIFY:
        if (m_pdialogVerifyPINDlg)
            m_pdialogVerifyPINDlg->close();
        break;
    case DEVMGR_PIN_ENABLE:
    case DEVMGR_PIN_DISABLE:
        if (m_pdialogPINDlg)
            m_pdialogPINDlg->close();
        else
            DEVMGR_TRACE(", PIN Dlg is NULL");
        break;
    case DEVMGR_UNLOCK_PIN:
        if (m_pdialogPUKDlg)
            m_pdialogPUKDlg->close();
        break;
    case DEVMGR_PIN_MODIFY:
        if (m_pdialogModifyDlg)
            m_pdialogModifyDlg->close();
        else
            DEVMGR_TRACE(", Modify Dlg is NULL");
        break;
    case DEVMGR_CARD_VERIFY:
        m_enCardState = CARDLOCK_LOCKED;
        processMsgBoxReply(tr(QStringLiteral("IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT")), DEVMGR_CARD_VERIFY);
        break;
    default:
        break;
    }
}

void CDeviceMgrService::onCloseDialog(QCloseEvent* event)
{
    if (!event)
        return;
    QObject* from = sender();
    const E_DEVMGR_PIN_STATE mode = isCurrentPinDlg(from) ? dlgMode(from) : m_enPinState;
    // The host lets this refuse only the user's own close; the dialog's
    // question has already been asked by then.
    if (mode == DEVMGR_PIN_VERIFY || mode == DEVMGR_UNLOCK_PIN)
        event->ignore();
    else
        event->accept();
}

void CDeviceMgrService::setDlgToInitialState()
{
    QWidget* dialog = senderPinDlg();
    setDlgToInitialState(dialog ? dialog : dialogOfState(this, m_enPinState));
}

void CDeviceMgrService::setDlgToInitialState(QWidget* dialog)
{
    const QPointer<QWidget> shown = dialog;
    switch (dlgMode(dialog)) {
    case DEVMGR_PIN_VERIFY:
        setDlgToInitialStateVerifyPin();
        break;
    case DEVMGR_PIN_ENABLE:
    case DEVMGR_PIN_DISABLE:
        setDlgToInitialStatePinVerify();
        break;
    case DEVMGR_UNLOCK_PIN:
        setDlgToInitialStateUnlockPin();
        break;
    case DEVMGR_PIN_MODIFY:
        setDlgToInitialStateModifyPin();
        break;
    case DEVMGR_CARD_VERIFY:
        m_enCardState = CARDLOCK_LOCKED;
        setDlgToInitialStateCardVerify();
        break;
    default:
        break;
    }
    Notify(DeviceMgr::NTF_LANGUAGE_CHANGED, 0, 0);
    // The prompt and the attempts may have new texts that need more room.
    if (shown && shown->isWindow())
        DeviceMgr::refitDialog(shown);
}

void CDeviceMgrService::closePinDlg()
{
    QPointer<SimDlg> dialog = m_pdialogVerifyPINDlg;
    if (!dialog)
        return;
    if (dialog->m_pErrPopup) {
        dialog->m_pErrPopup->close();
        dialog->m_bErrPopupShown = false;
    }
    if (dialog->m_bErrPopupShown || serviceMessageOpen())
        closeServiceMessages();
    if (!dialog)
        return;
    dialog->closeWithoutQuestion();
}

// --- the context menus ----------------------------------------------------

namespace {

// An entry gone with its dialog shows no menu.
void showEntryMenu(LineEdit* entry, const QPoint& pos)
{
    if (entry)
        entry->ShowContextMenu(pos);
}

} // namespace

void CDeviceMgrService::showVerifyPinContextMenu(const QPoint& pos)
{
    showEntryMenu(m_pVerifyeditPINText, pos);
}

void CDeviceMgrService::showPinContextMenu(const QPoint& pos)
{
    showEntryMenu(m_peditPINText, pos);
}

void CDeviceMgrService::showCurrPinContextMenu(const QPoint& pos)
{
    showEntryMenu(m_peditCurrPINText, pos);
}

void CDeviceMgrService::showNewPinContextMenu(const QPoint& pos)
{
    showEntryMenu(m_peditNewPINText, pos);
}

void CDeviceMgrService::showConfirmPinContextMenu(const QPoint& pos)
{
    showEntryMenu(m_peditConfirmNewPINText, pos);
}

void CDeviceMgrService::showPUKContextMenu(const QPoint& pos)
{
    showEntryMenu(m_peditPUKText, pos);
}

void CDeviceMgrService::showPINPUKContextMenu(const QPoint& pos)
{
    showEntryMenu(m_peditPUKPINText, pos);
}

void CDeviceMgrService::showConfirmPUKContextMenu(const QPoint& pos)
{
    showEntryMenu(m_peditConfirmPUKPINText, pos);
}
