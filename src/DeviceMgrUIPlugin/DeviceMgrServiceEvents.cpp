// The service's event intake: the SDK callbacks that hand events over from
// the SDK's threads, the two GUI-thread dispatchers, and the notifications
// between the service and the host.
#include "DeviceMgrService.h"

#include "CommonUtils.h"
#include "DevCheckFPThread.h"
#include "DeviceMgrChooseDevice.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "DeviceMgrWin7Thread.h"
#include "HostServiceLookup.h"
#include "HostServices.h"
#include "Startup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaMethod>

#include <cstring>

using namespace DeviceMgr;

namespace {

// First 32-bit word of an event's data.
qint32 firstWord(const void* data)
{
    qint32 word = 0;
    std::memcpy(&word, data, sizeof word);
    return word;
}

} // namespace

// ---------------------------------------------------------------------------
// SDK threads

int CDeviceMgrService::OnDeviceMgrInitEvent(int event, void* /*data*/)
{
    CDeviceMgrService* service = s_pDeviceMgrService.load();
    if (!service)
        return 1;

    if (event == ORVA_EVENT_DEV_FP_LOCK) {
        if (DevCheckFPThread* thread = service->m_pDevCheckFPThread.load()) {
            thread->FPLock();
            if (!thread->IsHolding()) {
                // A loop that has decided to end takes no more events: let
                // it finish, then hold this start-up in a fresh run.
                thread->wait();
                thread->Begin();
            }
        } else {
            thread = new DevCheckFPThread;
            // Created here, on the SDK's thread; it belongs to the GUI
            // thread, which receives its signals and deletes it.
            thread->moveToThread(service->thread());
            service->m_pDevCheckFPThread = thread;
            thread->FPLock();
            thread->Begin();
        }
    }

    if (DevCheckFPThread* thread = service->m_pDevCheckFPThread.load()) {
        // The removal ends the device's start-up: it must not wait behind a
        // lock nobody can lift any more, and goes out after what is held.
        if (event == ORVA_EVENT_DEV_DEVICE_INVALID)
            thread->FPUnLock();
        if (thread->Push(event))
            return 1;
        thread->SendAllNotifies();
    }
    emit service->signalDeviceMgrInitEventHandler(event);
    return 1;
}

int CDeviceMgrService::OnDevMgrEventsCB(int event, void* data)
{
    CDeviceMgrService* service = s_pDeviceMgrService.load();
    if (!service)
        return 1;
    if (service->m_bAppQuit) {
        DEVMGR_TRACE("Events ignored: App Shutting down ");
        return 1;
    }

    // The signals an event raises reach the GUI thread in one hand-over:
    // the record of what it raised, and one queued call that emits them
    // there, in the order they are raised here (the automatic connections
    // make them direct calls on that thread). A service deleted meanwhile
    // takes the call with it.
    DevMgrEventSignals raised;
    raised.event = event;

    if (event == ORVA_EVENT_DEV_RF_SWITCH && data) {
        quint32 words[2] = {0, 0};
        std::memcpy(words, data, sizeof words);
        raised.hwState = words[1];
        raised.swState = words[0];
        raised.raised |= DevMgrEventSignals::RFSwitch;
    }

    if (event == ORVA_EVENT_DEV_LIST_UPDATE || event == ORVA_EVENT_DEV_DETECTED ||
        event == ORVA_EVENT_DEV_REJECT) {
        if (DeviceMgrUILogic* logic = service->m_pUILogic.load()) {
            logic->ClearDeviceInfo();
            logic->SetDeviceInfo(static_cast<const ORVA_ST_MULTI_DEVICE_INFO*>(data));
            raised.raised |= DevMgrEventSignals::ChooseDevice;
        }
    }

    if (event == ORVA_EVENT_DEV_SIM_STATE_CHANGE || event == ORVA_EVENT_DEV_FP_VERIFY_IND) {
        const qint32 word = data ? firstWord(data) : 0;
        if (data) {
            if (event == ORVA_EVENT_DEV_SIM_STATE_CHANGE)
                service->m_ensimState = word;
            else
                service->m_enVerifyIndState = word;
        }
        service->pushEventWord(event, data != nullptr, word);
    } else if (event == ORVA_EVENT_DEV_POWER_MGR && data) {
        raised.power = firstWord(data);
        raised.raised |= DevMgrEventSignals::Power;
    }

    {
        std::lock_guard<std::mutex> lock(service->m_devMgrEventMutex);
        service->m_devMgrEvents.push_back(raised);
    }
    // Looked up once; the queued call itself is made inside Qt.
    static const QMetaMethod emitSignals =
        staticMetaObject.method(staticMetaObject.indexOfMethod("emitDevMgrEventSignals()"));
    emitSignals.invoke(service, Qt::QueuedConnection);

    // The device that went takes its fingerprint lock along. Lifted here, in
    // the SDK's order, so that a lock the next device reports afterwards
    // stays; and after the hand-over above, so that the start-up events the
    // lock held still reach the GUI thread behind the change.
    if (event == ORVA_EVENT_DEV_REJECT || event == ORVA_EVENT_DEV_SWITCH) {
        if (DevCheckFPThread* thread = service->m_pDevCheckFPThread.load())
            thread->FPUnLock();
    }
    return 1;
}

void CDeviceMgrService::emitDevMgrEventSignals()
{
    DevMgrEventSignals raised;
    {
        std::lock_guard<std::mutex> lock(m_devMgrEventMutex);
        if (m_devMgrEvents.empty())
            return;
        raised = m_devMgrEvents.front();
        m_devMgrEvents.pop_front();
    }
    if (raised.raised & DevMgrEventSignals::RFSwitch)
        emit signalRFSwitch(raised.hwState, raised.swState);
    if (raised.raised & DevMgrEventSignals::ChooseDevice)
        emit signalUpdateChooseDevice();
    if (raised.raised & DevMgrEventSignals::Power)
        emit PowerMgrEvent(raised.power);
    emit signalDeviceMgrEventHandler(raised.event);
}

void CDeviceMgrService::OnMyDeviceMgrInitEventHandler(int event)
{
    emit signalDeviceMgrInitEventHandler(event);
}

void CDeviceMgrService::pushEventWord(qint32 event, bool hasData, qint32 word)
{
    std::lock_guard<std::mutex> lock(m_eventWordMutex);
    m_eventWords.push_back({event, hasData, word});
}

qint32 CDeviceMgrService::takeEventWord(qint32 event, qint32 fallback)
{
    std::lock_guard<std::mutex> lock(m_eventWordMutex);
    for (auto it = m_eventWords.begin(); it != m_eventWords.end(); ++it) {
        if (it->event != event)
            continue;
        const qint32 word = it->hasData ? it->word : fallback;
        m_eventWords.erase(it);
        return word;
    }
    return fallback;
}

// ---------------------------------------------------------------------------
// GUI thread: initialisation events

bool CDeviceMgrService::droppedAtShutdown(const char* what)
{
    if (!CommonUtils::IsShuttingDown())
        return false;
    DEVMGR_TRACE("%s ignored: App Shutting down ", what);
    return true;
}

void CDeviceMgrService::deviceMgrInitEventHandler(qint32 event)
{
    if (droppedAtShutdown("signals"))
        return;
    DEVMGR_TRACE("initialisation event %d", event);

    switch (event) {
    case ORVA_EVENT_DEV_INIT_START:
        break;
    case ORVA_EVENT_DEV_SIM_INVALID:
    case ORVA_EVENT_DEV_UIM_INVALID:
        if (m_bSimInvalidWhenSysmodeChange || !m_bValidSim) {
            DEVMGR_TRACE("m_bSimInvalidWhenSysmodeChange: %d m_bValidSim: %d, not handle",
                         m_bSimInvalidWhenSysmodeChange, m_bValidSim);
            break;
        }
        m_bValidSim = false;
        if (m_bFrameShown && !m_bFPLocked)
            emit signalSIMframelaunched(event == ORVA_EVENT_DEV_SIM_INVALID ? PRODUCT_TYPE_WCDMA
                                                                            : PRODUCT_TYPE_CDMA);
        break;
    case ORVA_EVENT_DEV_INIT_SUCCESS:
        handleInitSuccessEvent();
        break;
    case ORVA_EVENT_DEV_DEVICE_CHECK_PIN:
        if (m_bSysmodeChanging)
            DEVMGR_TRACE("system mode is changing: PIN check event ignored");
        else
            checkPINWithWin7();
        break;
    case ORVA_EVENT_DEV_DEVICE_NO_PIN:
        if (DeviceMgrUILogic* logic = m_pUILogic.load()) {
            E_DEVMGR_PIN_STATE state = DEVMGR_PIN_UNKNOWN;
            if (logic->GetPinStatus(&state) == DEVMGR_OK)
                m_enPinState = state;
            m_enCardState = logic->GetCardLockedState();
        }
        break;
    case ORVA_EVENT_DEV_DEVICE_CARDLOCK:
        if (m_bSysmodeChanging)
            DEVMGR_TRACE("system mode is changing: network lock event ignored");
        else
            handleCardLockState();
        break;
    case ORVA_EVENT_DEV_DEVICE_INIT_FINISH:
        m_bSysmodeChanging = false;
        caseDeviceInitFinish();
        break;
    case ORVA_EVENT_DEV_DEVICE_INVALID:
        handleDeviceInvalidEvent();
        break;
    case ORVA_EVENT_DEV_FP_LOCK:
        m_bFPLocked = true;
        if (m_bFrameShown)
            emit signalFplockOnmainframelaunched();
        break;
    default:
        break;
    }
}

void CDeviceMgrService::handleInitSuccessEvent()
{
    if (m_bFrameShown)
        reloadSimPlugins();
    caseDeviceInitSuccess();
}

void CDeviceMgrService::reloadSimPlugins()
{
    char imsi[ORVA_IMSI_BUFFER];
    std::memset(imsi, 0, sizeof imsi);
    if (ORVA_DevSrv_GetImsiInfo(imsi) == ORVA_ERROR_SUCCESS) {
        // The SDK promises a terminated text; read no further than the
        // buffer all the same.
        const QString text = QString::fromLatin1(imsi, static_cast<int>(qstrnlen(imsi, sizeof imsi)));
        if (!text.isEmpty())
            chooser()->ReloadPlugins(QStringLiteral("IMSI") + text, false);
    } else {
        DEVMGR_TRACE("ORVA_DevSrv_GetImsiInfo failed");
    }

    PluginContainer* container = cachedPluginContainer();
    if (!container)
        return;
    const QList<QString> groups = container->GetGIDGroupNames();
    for (const QString& name : groups) {
        if (IsGIDMatched(name)) {
            chooser()->ReloadPlugins(QStringLiteral("GID") + name, false);
            break;
        }
    }
}

void CDeviceMgrService::forgetCard()
{
    ++m_uDeviceEpoch;
    m_ensimState = 0;
    m_enCardState = CARDLOCK_UNKNOWN;
    m_enPinState = DEVMGR_PIN_UNKNOWN;
    m_bValidPinState = false;
    // The next card's SIM is valid until it reports otherwise; left false
    // after an invalid card was pulled, every later card would be refused.
    m_bValidSim = true;
}

void CDeviceMgrService::leaveGoneCard()
{
    // A card that goes takes its fingerprint lock with it.
    FPLockOnDialogClose();
    m_bFPLocked = false;
    m_bFPDeferredInit = false;
    forgetCard();
    // The next card plugged is offered activation in its turn.
    m_bActivationLaunched = false;
    m_bSysmodeChanging = false;
    m_bSimInvalidWhenSysmodeChange = false;
    if (m_bFrameShown) {
        closeAllPopups(false);
        initMainMenuObj();
        updateDeviceMenus();
    }
}

void CDeviceMgrService::handleDeviceInvalidEvent()
{
    leaveGoneCard();
    if (DeviceMgrUILogic* logic = m_pUILogic.load())
        logic->ClearDeviceInfo();
    const QString group = QStringLiteral("Device");
    const QString key = QStringLiteral("IsMultiMode");
    if (CommonUtils::GetSettings(group, key) == QLatin1String("true"))
        CommonUtils::SetSettings(group, key, QStringLiteral("false"));
    sendNotification(NTF_DEVMGR_DEVICE_INVALID);
}

// ---------------------------------------------------------------------------
// GUI thread: device-manager events

void CDeviceMgrService::deviceMgrEventHandler(qint32 event)
{
    // Taken before the shutdown guard, so that a dropped event does not
    // leave its word for the next one.
    qint32 word = 0;
    if (event == ORVA_EVENT_DEV_SIM_STATE_CHANGE)
        word = takeEventWord(event, m_ensimState);
    else if (event == ORVA_EVENT_DEV_FP_VERIFY_IND)
        word = takeEventWord(event, m_enVerifyIndState);

    if (droppedAtShutdown("Events"))
        return;
    DEVMGR_TRACE("device manager event %d", event);

    switch (event) {
    case ORVA_EVENT_DEV_CHANGE_BEGIN:
        sendNotification(NTF_DEVMGR_CHANGE_BEGIN);
        m_strLastDeviceName = m_strDeviceName;
        m_enLastProductType = m_enProductType;
        break;
    case ORVA_EVENT_DEV_CHANGE_END:
        sendNotification(NTF_DEVMGR_CHANGE_END);
        handleDevChangeEvent();
        break;
    case ORVA_EVENT_DEV_ACTIVE:
        initMainMenuObj();
        updateRfMenu();
        handleDevDetectEvent();
        sendNotification(NTF_DEVMGR_DEVICE_ACTIVE);
        break;
    case ORVA_EVENT_DEV_REJECT:
        deviceMgrEventSwich(true);
        break;
    case ORVA_EVENT_DEV_SWITCH:
        deviceMgrEventSwich(false);
        break;
    case ORVA_EVENT_DEV_DETECTED: {
        ORVA_ST_MULTI_DEVICE_INFO list;
        std::memset(&list, 0, sizeof list);
        if (DeviceMgrUILogic* logic = m_pUILogic.load())
            list = logic->GetDeviceInfo();
        if (m_pDlgChooseDev && list.nDevNum >= 2)
            m_pDlgChooseDev->ShowChooseDlg(m_pParentWidget);
        break;
    }
    case ORVA_EVENT_DEV_SIM_STATE_CHANGE:
        handleSIMStateChangeEvent(word);
        break;
    case ORVA_EVENT_DEV_FP_VERIFY_IND:
        handleFPVerifyEvent(word);
        break;
    case ORVA_EVENT_DEV_SYSMODE_CHANGE:
        handleSysmodeChangeEvent();
        break;
    default:
        DEVMGR_TRACE(",Unknown event occured ");
        break;
    }
}

void CDeviceMgrService::handleSysmodeChangeEvent()
{
    m_bSysmodeChanging = true;
    ORVA_DevSrv_GetProductType(&m_enProductType);

    int32_t state = 255;
    if (ORVA_DevSrv_GetSimStatus(&state) != ORVA_ERROR_SUCCESS) {
        m_bValidSim = false;
        m_bValidPinState = false;
    } else if (state >= 1 && state <= 254) {
        m_bValidSim = true;
        if (state == ROMSIM)
            m_bValidPinState = true;
    } else {
        // 0, 255 and above, and a word that does not fit a state at all.
        m_bValidSim = false;
        m_bValidPinState = false;
        m_bSimInvalidWhenSysmodeChange = true;
        sendNotification(NTF_DEVMGR_SIM_NOT_READY);
    }
    m_ensimState = state;
    sendNotification(NTF_DEVMGR_SYSMODE_CHANGE);
}

void CDeviceMgrService::deviceMgrEventSwich(bool reject)
{
    DEVMGR_TRACE("device %s", reject ? "rejected" : "switched");
    m_strLastDeviceName = m_strDeviceName;
    m_enLastProductType = m_enProductType;
    sendNotification(NTF_DEVMGR_SIM_NOT_READY);

    m_bDeviceAvialable = false;
    leaveGoneCard();
    if (reject && m_bFrameShown)
        showInfoDlg(tr(QStringLiteral("IDS_DEVICE_INVALID")), 3000);
    // The lock the device held was lifted on the SDK's thread when the change
    // came (OnDevMgrEventsCB), before a next device could lock again.

    if (m_pWin7Thread)
        m_pWin7Thread->Stop();
}

// ---------------------------------------------------------------------------
// Host notifications

int CDeviceMgrService::Notify(unsigned int msg, unsigned int /*wParam*/, unsigned int /*lParam*/)
{
    DEVMGR_TRACE("notification %u", msg);
    if (msg == NTF_FRAME_SHOWN) {
        onFrameShown();
    } else if (msg == NTF_LANGUAGE_CHANGED) {
        changeLangPinDlg();
        changeLangVerifyPinDlg();
        changeLangModifyPinDlg();
        changeLangPukDlg();
    } else if (msg >= NTF_CALL_STARTED_FIRST && msg <= NTF_CALL_STARTED_LAST) {
        m_bCalling = true;
    } else if (msg == NTF_CALL_ENDED) {
        m_bCalling = false;
    }
    return 0;
}

void CDeviceMgrService::onFrameShown()
{
    m_bFrameShown = true;
    getParentWidget();
    initMainMenuObj();
    chooser();

    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic)
        return;

    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    if (logic->GetDeviceStatus(status) == DEVMGR_OK && status == DEVICE_STATUS_AVAILABLE)
        m_bDeviceAvialable = true;
    const ORVA_ST_MULTI_DEVICE_INFO list = logic->GetDeviceInfo();

    if (logic->GetSystemDevStatus() == DEVICE_STATUS_AVAILABLE) {
        if (m_bDeviceAvialable)
            showInfoDlg(tr(QStringLiteral("IDS_INIT_DEV_UNDERWAY")), 3000);
        if (m_bFPLocked) {
            m_bFPDeferredInit = true;
            handleFPLockOnFramelaunchedEvent();
        } else {
            InitOnMainFrameShow();
        }
        return;
    }

    if (list.nDevNum >= 2) {
        m_pDlgChooseDev->ShowChooseDlg(m_pParentWidget);
    } else {
        m_strDeviceName = logic->GetCurrentDeviceName();
        ORVA_DevSrv_GetProductType(&m_enProductType);
    }
}

PluginContainer* CDeviceMgrService::cachedPluginContainer()
{
    if (!m_pPluginContainer)
        m_pPluginContainer = Startup::GetPluginContainer();
    return m_pPluginContainer;
}

ChooseDevice* CDeviceMgrService::chooser()
{
    if (!m_pDlgChooseDev)
        m_pDlgChooseDev = new ChooseDevice;
    return m_pDlgChooseDev;
}

void CDeviceMgrService::sendNotification(unsigned int code)
{
    DEVMGR_TRACE("notification %u", code);
    PluginContainer* container = cachedPluginContainer();
    if (!container) {
        DEVMGR_TRACE("Startup::GetPluginContainer() returned null ");
        return;
    }
    HostLookupFailure failure = HostLookupFailure::None;
    INotifyService* notify = hostService<INotifyService>(CLSID_NOTIFY, NUM_NOTIFY, container, &failure);
    if (!notify) {
        if (failure == HostLookupFailure::NoPlugin)
            DEVMGR_TRACE("GetPlugin (NOTIFY_PLUGIN) returned NULL");
        else
            DEVMGR_TRACE("Notify object is null");
        return;
    }
    if (code == NTF_DEVMGR_DEVICE_INVALID)
        notify->SendNotification(QStringLiteral(CLSID_MINIFRAME), code, 0, 0);
    else
        notify->BroadcastNotification(code, 0, 0);
}

void CDeviceMgrService::OnPowerMgr(int status)
{
    // The power report may come while the host has no container yet: ask
    // afresh every time rather than caching.
    if (INotifyService* notify = hostService<INotifyService>(CLSID_NOTIFY, NUM_NOTIFY))
        notify->BroadcastNotification(NTF_DEVMGR_POWER_STATE, static_cast<quintptr>(status), 0);
}
