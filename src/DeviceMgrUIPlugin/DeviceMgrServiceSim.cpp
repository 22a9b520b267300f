// The service's SIM and PIN gatekeeping: after initialisation it decides
// whether the card needs nothing, its PIN, its PUK or a network unlock code,
// and it refuses invalid SIM cards. Event 6011, the frame's start-up and
// initialisation success ask for the check; on platforms with a WWAN
// service of their own the check waits for that service (DeviceMgrWin7Thread).
#include "DeviceMgrService.h"

#include "CommonUtils.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "DeviceMgrWin7Thread.h"
#include "HostServiceLookup.h"
#include "HostServices.h"
#include "PluginInterfaces.h"
#include "Startup.h"

#include <QtWidgets/QMessageBox>

using namespace DeviceMgr;

namespace {

// The error-handling plugin's code for an unusable card.
constexpr int kInvalidSimErrorCode = 11001;

const char kInvalidSimFallback[] = "The %s card is invalid. Please insert a valid card.";

bool isShown(QWidget* widget)
{
    return widget && widget->isVisible();
}

QString customizeSetting(const char* key)
{
    return CommonUtils::GetSettings(QStringLiteral("customize"), QLatin1String(key));
}

} // namespace

void CDeviceMgrService::checkPINWithWin7()
{
    DEVMGR_TRACE("Entered");
    if (!m_bValidSim) {
        ORVA_DevSrv_GetProductType(&m_enProductType);
        sendNotification(NTF_DEVMGR_SIM_NOT_READY);
        // The box runs a loop of its own, in which the host may stop the
        // service.
        const QPointer<CDeviceMgrService> self(this);
        showInvalidSimMsg(m_enProductType);
        if (!self)
            return;
        m_bSimInvalidWhenSysmodeChange = false;
        return;
    }

    if (ORVA_DevSrv_IsWin7() != ORVA_ERROR_SUCCESS) {
        checkPIN();
        return;
    }

    if (!m_pWin7Thread) {
        m_pWin7Thread = DeviceMgrWin7Thread::Instance();
        if (m_pWin7Thread)
            connect(m_pWin7Thread, &DeviceMgrWin7Thread::deviceInitFinished, this,
                    &CDeviceMgrService::onDeviceInitFinishHandler, Qt::UniqueConnection);
    }
    if (!m_pWin7Thread) {
        DEVMGR_WARN("no WWAN readiness thread: the PIN check cannot wait for the WWAN service");
        return;
    }

    if (m_pWin7Thread->m_bInitFinished) {
        checkPIN();
        return;
    }
    // The thread's signal runs the check once the WWAN service is ready. The
    // ready flag may already be set by the time start() returns, and the
    // signal is then on its way: checking here as well would check twice and
    // rebuild a dialog the user is typing into.
    m_pWin7Thread->start();
    DEVMGR_TRACE("waiting for the WWAN service: the PIN check follows its readiness");
}

void CDeviceMgrService::checkPIN()
{
    DEVMGR_TRACE("Entered");
    // A PIN, PUK or unlock code may be half typed: leave the dialog alone.
    if (isShown(m_pdialogVerifyPINDlg) || isShown(m_pdialogPUKDlg) ||
        (isShown(m_pdialogPINDlg) && pinDlgMode() == DEVMGR_CARD_VERIFY)) {
        DEVMGR_TRACE("Either PIN window or PUK window is active");
        return;
    }

    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_TRACE("Pre-conditions  failed");
        return;
    }

    E_DEVMGR_PIN_STATE state = DEVMGR_PIN_UNKNOWN;
    if (logic->GetPinStatus(&state) != DEVMGR_OK) {
        DEVMGR_TRACE("GetPinStatus failed");
        AutolaunchActivation();
        logic = m_pUILogic.load();
        if (logic && logic->GetSimStatus() == ROMSIM) {
            DEVMGR_TRACE("ROM SIM: checking the network lock");
            handleCardLockState();
        }
        return;
    }
    m_enPinState = state;
    DEVMGR_TRACE("PIN state %d", state);
    // The host's plugin reload and menus may run event loops of their own,
    // in which the card can go or the host stop the service.
    const quint64 epoch = m_uDeviceEpoch;
    const QPointer<CDeviceMgrService> self(this);

    if (state == DEVMGR_PIN_READY && m_bFrameShown) {
        reloadSimPlugins();
        if (!self)
            return;
    }

    initMainMenuObj();
    updateDeviceMenus();

    if (!self)
        return;
    if (epoch != m_uDeviceEpoch) {
        DEVMGR_TRACE("the card went during the check: nothing to launch");
        return;
    }
    if (m_bFrameShown && !m_bFPLocked)
        launchPinDlg(state);
}

void CDeviceMgrService::launchPinDlg(E_DEVMGR_PIN_STATE state)
{
    launchSpecificPinDlg(state);
}

void CDeviceMgrService::launchSpecificPinDlg(E_DEVMGR_PIN_STATE state)
{
    DEVMGR_TRACE("PIN state %d", state);
    switch (state) {
    case DEVMGR_PIN_READY: {
        m_bValidPinState = true;
        DeviceMgrUILogic* logic = m_pUILogic.load();
        if (logic && logic->GetCardLockedState() == CARDLOCK_NOT_LOCKED) {
            m_enCardState = CARDLOCK_NOT_LOCKED;
            sendNotification(NTF_DEVMGR_SIM_READY);
            AutolaunchActivation();
        } else {
            sendNotification(NTF_DEVMGR_SIM_NOT_READY);
        }
        DEVMGR_TRACE("checking the network lock");
        handleCardLockState();
        break;
    }
    case DEVMGR_PIN_VERIFY:
    case DEVMGR_UNLOCK_PIN:
        m_bValidPinState = false;
        sendNotification(NTF_DEVMGR_SIM_NOT_READY);
        if (m_pInfoDlg)
            hideInfoDlg();
        if (state == DEVMGR_PIN_VERIFY)
            VerifyPIN();
        else
            UnlockPIN();
        break;
    default:
        DEVMGR_TRACE("no dialog for PIN state %d", state);
        break;
    }
}

void CDeviceMgrService::handleSIMStateChangeEvent(int simState)
{
    DEVMGR_TRACE("SIM state %d", simState);
    initMainMenuObj();
    updatePinMenu();

    if (simState < 1 || simState > 254) {
        sendNotification(NTF_DEVMGR_SIM_NOT_READY);
        m_bValidPinState = false;
        return;
    }

    if (simState == ROMSIM)
        closePinDlg();

    // A card can report a usable SIM while its PIN or PUK is still asked
    // for: only a PIN status that reads ready now makes it usable.
    if (isShown(m_pdialogVerifyPINDlg) || isShown(m_pdialogPUKDlg)) {
        DeviceMgrUILogic* logic = m_pUILogic.load();
        E_DEVMGR_PIN_STATE state = DEVMGR_PIN_UNKNOWN;
        if (!logic || logic->GetPinStatus(&state) != DEVMGR_OK || state != DEVMGR_PIN_READY) {
            DEVMGR_TRACE("a PIN dialog is open and the PIN is still owed: SIM not ready yet");
            return;
        }
    }
    sendNotification(NTF_DEVMGR_SIM_READY);
    m_bValidPinState = true;
}

void CDeviceMgrService::handleSIMOnFramelaunchedEvent(ORVA_EN_PRODUCT_TYPE type)
{
    DEVMGR_TRACE("invalid card of product type %d", type);
    if (!m_bFrameShown)
        return;
    sendNotification(NTF_DEVMGR_SIM_NOT_READY);
    showInvalidSimMsg(type);
}

void CDeviceMgrService::showInvalidSimMsg(ORVA_EN_PRODUCT_TYPE type)
{
    DEVMGR_TRACE("Entered");
    // Before anything is closed: closing the popups would close the box
    // that already tells the user.
    if (m_bInvalidSimMsgShown) {
        DEVMGR_TRACE(",Exit because InvalidSimMsg is already shown.");
        return;
    }

    hideInfoDlg();
    closeAllPopups(false);
    initMainMenuObj();
    updatePinMenu();

    const QString key = QStringLiteral("IDS_SIM_INVALID");
    QString text = tr(key);
    if (text.isEmpty() || text == key)
        text = QString::fromLatin1(kInvalidSimFallback);
    QString cardType;
    if (type == PRODUCT_TYPE_CDMA) {
        cardType = customizeSetting("uimtype");
        if (cardType.isEmpty())
            cardType = QStringLiteral("UIM");
    } else {
        cardType = customizeSetting("simtype");
        if (cardType.isEmpty())
            cardType = QStringLiteral("SIM/USIM");
    }
    text.replace(QLatin1String("%s"), cardType, Qt::CaseSensitive);

    // The nested loops below may run the closing of the popups (a removal)
    // or the host's release of the service.
    QPointer<CDeviceMgrService> self(this);

    m_bMsgBoxShown = true;
    bool handledByHost = false;
    if (PluginContainer* container = Startup::GetPluginContainer()) {
        IUIPlugin* errorPlugin = hostService<IUIPlugin>(CLSID_ERRORHANDLE, NUM_ERRORHANDLE_UI, container);
        IErrorHandleUIService* errorService =
            hostService<IErrorHandleUIService>(CLSID_ERRORHANDLE, NUM_ERRORHANDLE, container);
        if (errorPlugin && errorService && errorService->HandleError(kInvalidSimErrorCode, text)) {
            QRect rect;
            errorPlugin->ShowWindow(m_pParentWidget, rect);
            handledByHost = true;
        }
    }
    if (!self)
        return;
    m_bMsgBoxShown = serviceMessageOpen();
    if (handledByHost) {
        DEVMGR_TRACE("the error handling plugin shows the message");
        return;
    }

    DEVMGR_TRACE("the error handling plugin did not take the message: own box");
    m_bInvalidSimMsgShown = true;
    showServiceMessage(QMessageBox::Information, m_pParentWidget, text, QString(), QString(),
                       Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    if (!self)
        return;
    m_bInvalidSimMsgShown = false;
    DEVMGR_TRACE("Exit");
}
