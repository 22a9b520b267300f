/*
 * Builds and tears down the single service object and connects the SDK's events to it. The
 * constructor sets up what does not depend on the device. Init then obtains the device logic,
 * connects the event signals and registers the SDK callbacks, in that order. InitOnMainFrameShow
 * takes over the current device and then runs the PIN check. Teardown goes through releaseData,
 * which first cuts off the SDK, then closes open boxes, stops the worker threads and frees the
 * dialogs and the logic. Host services are looked up on demand, and the methods using them return
 * quietly when a lookup fails.
 */
#include "DeviceMgrService.h"

#include "ActivationWizard.h"
#include "Change.h"
#include "CommonUtils.h"
#include "DevCheckFPThread.h"
#include "DeviceMgrChooseDevice.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "DeviceMgrWin7Thread.h"
#include "ExtendDialog.h"
#include "GIDConfigParse.h"
#include "HostServiceLookup.h"
#include "HostServices.h"
#include "SdCardExistThread.h"
#include "SimDlg.h"
#include "Startup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <utility>

namespace DeviceMgr {
// Set by Init and cleared by releaseData or the destructor, whichever comes first. Both compare it
// with this before unregistering, so the callbacks are not unregistered twice.
std::atomic<CDeviceMgrService*> s_pDeviceMgrService{nullptr};
}

using namespace DeviceMgr;

namespace {

const char* const kCallNotificationClsid = "8772F2BF-3227-4203-AFDD-DBAD1E9D1F98";

void registerMetaTypes()
{
    // Queued signals find their argument types by the names the signals
    // use; an unregistered name silently drops the event.
    qRegisterMetaType<qint32>("qint32");
    qRegisterMetaType<uint>("uint");
    qRegisterMetaType<ORVA_EN_PRODUCT_TYPE>("ORVA_EN_PRODUCT_TYPE");
    qRegisterMetaType<E_DEVMGR_PIN_STATE>("E_DEVMGR_PIN_STATE");
}

// Deleting a QThread that still runs aborts the process: one that did not
// stop in time deletes itself once it has finished.
void retireThread(QThread* thread, bool stopped)
{
    if (stopped) {
        delete thread;
        return;
    }
    DEVMGR_WARN("a worker thread did not stop in time; it is released when it ends");
    // Connect first, then test: a thread that ends between the timed-out stop and this connect has
    // already emitted finished, and only the isFinished check catches it. When both paths fire,
    // the second deleteLater does no harm.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished())
        thread->deleteLater();
}

} // namespace

CDeviceMgrService* CDeviceMgrService::m_pInstance = nullptr;

CDeviceMgrService* CDeviceMgrService::instance()
{
    // A constructor that throws leaves the pointer null, so callers must expect null here, and the
    // next call tries again.
    if (!m_pInstance) {
        try {
            m_pInstance = new CDeviceMgrService;
        } catch (...) {
            m_pInstance = nullptr;
        }
    }
    return m_pInstance;
}

CDeviceMgrService* CDeviceMgrService::existing()
{
    return m_pInstance;
}

void CDeviceMgrService::Destroy()
{
    if (!m_pInstance)
        return;
    // The pointer stays set while OnDestroy runs. Cleared earlier, an instance() call made during
    // the teardown would build a second service.
    m_pInstance->OnDestroy();
    delete m_pInstance;
    m_pInstance = nullptr;
}

CDeviceMgrService::CDeviceMgrService() : QObject(nullptr)
{
    registerMetaTypes();
    m_pGIDConfig = GIDConfigParse::GetInstance();
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &CDeviceMgrService::appQuitStop);
    // Connected here and not in connectEventSignals, so a failed Init leaves this one in place.
    connect(this, &CDeviceMgrService::PowerMgrEvent, this, &CDeviceMgrService::OnPowerMgr);
}

CDeviceMgrService::~CDeviceMgrService()
{
    // A service destroyed without OnDestroy must not leave the SDK calling
    // into a deleted object; the SDK makes no call after unregistering.
    if (s_pDeviceMgrService.load() == this) {
        unSDKRegisterEvent();
        s_pDeviceMgrService = nullptr;
    }
    GIDConfigParse::DestroyConfigInstance();
}

// False has two meanings. Without the logic or the initialisation-event callback, Init stops
// early. If one of the two later registrations fails, the other is still tried and everything that
// succeeded stays active: with the device-manager callback refused, for example, initialisation
// events still arrive although the result is false.
bool CDeviceMgrService::Init()
{
    DEVMGR_TRACE("Entered");
    // Stored before any step that can fail, so that the teardown unregisters the callbacks even
    // after an Init that returned false.
    s_pDeviceMgrService = this;

    m_pUILogic = DeviceMgrUILogic::GetInstance();
    DeviceMgrUILogic* logic = m_pUILogic;
    if (!logic) {
        DEVMGR_WARN("DeviceMgrUILogic init failed");
        return false;
    }
    // Connected before init(), so that a PIN state reported from inside it is not lost. The unique
    // connection keeps a repeated Init from delivering each change twice.
    connect(logic, &DeviceMgrUILogic::PinStateChanged, this, &CDeviceMgrService::onPinStateChanged,
            Qt::UniqueConnection);
    logic->init();

    // An SDK may deliver from inside the registration (a modem already
    // there): the queued signals that carry its events must be connected by
    // then. A failed initialisation-event registration takes them away again,
    // so that the service stays as it was before Init.
    connectEventSignals(true);
    if (ORVA_DevSrv_RegisterDevInitEventCallback(OnDeviceMgrInitEvent) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_RegisterDevInitEventCallback failed");
        connectEventSignals(false);
        return false;
    }

    bool result = true;
    if (ORVA_DevSrv_RegisterDevMgrCallback(OnDevMgrEventsCB) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_RegisterDevMgrCallback failed");
        result = false;
    }
    if (ORVA_DevSrv_RegisterMultiDeviceEventCallback(OnDevMgrEventsCB) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_RegisterMultiDeviceEventCallback failed");
        result = false;
    }

    DEVMGR_TRACE("Exit");
    return result;
}

void CDeviceMgrService::connectEventSignals(bool on)
{
    // The lambda is generic because each signal and slot pair has its own type. An automatic
    // connection is chosen at emission: queued when the signal comes from a thread other than the
    // service's, direct otherwise. Combining the two flags yields an integer, hence the cast.
    const auto wire = [this, on](auto signal, auto slot) {
        if (on)
            connect(this, signal, this, slot,
                    static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection));
        else
            disconnect(this, signal, this, slot);
    };
    wire(&CDeviceMgrService::signalDeviceMgrInitEventHandler, &CDeviceMgrService::deviceMgrInitEventHandler);
    wire(&CDeviceMgrService::signalDeviceMgrEventHandler, &CDeviceMgrService::deviceMgrEventHandler);
    wire(&CDeviceMgrService::signalRFSwitch, &CDeviceMgrService::onSignalRFSwitch);
    wire(&CDeviceMgrService::signalUpdateChooseDevice, &CDeviceMgrService::onUpdateChooseDevice);
    wire(&CDeviceMgrService::signalFplockOnmainframelaunched,
         &CDeviceMgrService::handleFPLockOnFramelaunchedEvent);
    wire(&CDeviceMgrService::signalSIMframelaunched, &CDeviceMgrService::handleSIMOnFramelaunchedEvent);
}

bool CDeviceMgrService::ShowWindow(QWidget* parent, QRect& /*rect*/)
{
    if (!parent) {
        DEVMGR_TRACE("NULL Input Parameter");
        return false;
    }
    // Nothing is shown here; the parent is only remembered for later dialogs.
    m_pParentWidget = parent;
    return true;
}

void CDeviceMgrService::getParentWidget()
{
    HostLookupFailure failure = HostLookupFailure::None;
    IMainFrameUIService* frame =
        hostService<IMainFrameUIService>(CLSID_MAINFRAME, NUM_MAINFRAME, nullptr, &failure);
    if (!frame) {
        if (failure == HostLookupFailure::NoContainer)
            DEVMGR_TRACE("GetPluginContainer failed");
        DEVMGR_TRACE("GetPlugin failed");
        // The parent known so far is kept when the lookup fails.
        return;
    }
    m_pParentWidget = frame->GetMainFrameWidget();
}

void CDeviceMgrService::initMainMenuObj()
{
    if (m_pMainMenu)
        return;
    HostLookupFailure failure = HostLookupFailure::None;
    // A failed lookup leaves the pointer null, so the next call asks again; a found menu is kept.
    m_pMainMenu = hostService<IMainMenuUI>(CLSID_MAINMENU, NUM_MAINMENU, nullptr, &failure);
    if (failure == HostLookupFailure::NoContainer)
        DEVMGR_WARN("Startup::GetPluginContainer failed");
    else if (!m_pMainMenu)
        DEVMGR_TRACE("MainMenuBar::GetInstance() failed");
}

void CDeviceMgrService::updatePinMenu()
{
    if (m_pMainMenu)
        m_pMainMenu->UpdatePINMenu();
}

void CDeviceMgrService::updateRfMenu()
{
    if (m_pMainMenu)
        m_pMainMenu->UpdateRFMenu();
}

void CDeviceMgrService::updateDeviceMenus()
{
    if (!m_pMainMenu)
        return;
    m_pMainMenu->UpdatePINMenu();
    m_pMainMenu->UpdateRFMenu();
    m_pMainMenu->UpdateDeviceMenu(true);
}

void CDeviceMgrService::subscribeCallNotification()
{
    HostLookupFailure failure = HostLookupFailure::None;
    INotifyService* notify = hostService<INotifyService>(CLSID_NOTIFY, NUM_NOTIFY, nullptr, &failure);
    if (failure == HostLookupFailure::NoContainer)
        DEVMGR_TRACE("Plugin container is null ");
    if (!notify)
        return;
    const QString clsid = QString::fromLatin1(kCallNotificationClsid);
    for (unsigned int code : {786u, 784u, 785u, 787u})
        notify->SubscribeNotification(clsid, code);
}

void CDeviceMgrService::InitOnMainFrameShow()
{
    DeviceMgrUILogic* logic = m_pUILogic;
    if (!logic) {
        DEVMGR_TRACE("Arg is NULL: %d", __LINE__);
        return;
    }
    // Only an unknown state is replaced. A state already reported, such as a required PIN, must
    // not be overwritten with ready.
    if (m_enPinState == DEVMGR_PIN_UNKNOWN && logic->GetSimStatus() == ROMSIM)
        m_enPinState = DEVMGR_PIN_READY;

    m_strDeviceName = logic->GetCurrentDeviceName();
    ORVA_DevSrv_GetProductType(&m_enProductType);
    storeProductType(m_enProductType);
    reloadDevicePlugins();

    // The check may open a box whose loop outlives the service.
    const QPointer<CDeviceMgrService> self(this);
    checkPINWithWin7();
    if (!self)
        return;
    subscribeCallNotification();
}

void CDeviceMgrService::unSDKRegisterEvent()
{
    try {
        ORVA_DevSrv_UnRegisterDevInitEventCallback(OnDeviceMgrInitEvent);
        ORVA_DevSrv_UnRegisterDevMgrCallback(OnDevMgrEventsCB);
        // OnDevMgrEventsCB was registered for two kinds of events, so it is taken away from each
        // separately.
        ORVA_DevSrv_UnRegisterMultiDeviceEventCallback(OnDevMgrEventsCB);
    } catch (...) {
        DEVMGR_WARN("unregistering the SDK callbacks failed");
    }
}

void CDeviceMgrService::appQuitStop()
{
    // Only flags are set here; freeing is left to releaseData.
    m_bAppQuit = true;
    CommonUtils::SetShutDownFlag();
}

void CDeviceMgrService::OnDestroy()
{
    releaseData();
}

// The order matters throughout. Raw pointers are reset once their objects are released and guarded
// ones clear themselves, so a second call does not free them again.
void CDeviceMgrService::releaseData()
{
    DEVMGR_TRACE("destructor called");

    // No SDK thread may be inside a callback, or start one, while the
    // objects it reaches are freed below.
    if (s_pDeviceMgrService.load() == this) {
        unSDKRegisterEvent();
        s_pDeviceMgrService = nullptr;
    }

    // A box of no dialog, or over the host's frame, would stay on screen
    // after the service and, once answered, return into it. Closed now, each
    // ends its loop when control gets back there; the code after it finds
    // the service gone.
    closeServiceMessages();

    // The chooser holds a plain pointer to the device logic, so it goes before the logic is
    // deleted below.
    delete m_pDlgChooseDev;
    m_pDlgChooseDev = nullptr;

    // Cuts all connections from the service's own signals. Those in which it is the receiver, such
    // as aboutToQuit, last until the object itself is deleted.
    disconnect();

    if (m_pWin7Thread) {
        retireThread(m_pWin7Thread, m_pWin7Thread->Stop());
        m_pWin7Thread = nullptr;
    }
    // The exchange takes the pointer and clears it in one step, so no other thread can fetch it
    // once the stop has begun.
    if (DevCheckFPThread* thread = m_pDevCheckFPThread.exchange(nullptr))
        retireThread(thread, thread->Stop());
    if (m_pSdCardThread) {
        retireThread(m_pSdCardThread, m_pSdCardThread->stop());
        m_pSdCardThread = nullptr;
    }

    // A dialog that already went with the host's frame reads as null here, and deleting null does
    // nothing.
    delete m_pInfoDlg.data();
    delete m_pFPLockDlg.data();
    delete m_pdialogVerifyPINDlg.data();
    delete m_pdialogPINDlg.data();
    delete m_pdialogModifyDlg.data();
    delete m_pdialogPUKDlg.data();

    // The field is null before the logic's destructor starts, so code that loads it during the
    // deletion gets null and not a half-destroyed object.
    delete m_pUILogic.exchange(nullptr);

    ActivationWizard::Destroy(m_pActivationWizard);
    m_pActivationWizard = nullptr;

    DEVMGR_TRACE("destructor exit");
}

// Overloads the static tr that Q_OBJECT declares. A QString key comes here and is looked up in the
// plugin's context; a plain string literal would pick Qt's own function instead.
QString CDeviceMgrService::tr(const QString& key)
{
    return Change::tr(key, QStringLiteral("DeviceMgrUIPlugin"));
}

void CDeviceMgrService::onPinStateChanged(E_DEVMGR_PIN_STATE state)
{
    // Kept apart from m_enPinState, which this slot leaves untouched.
    m_enChangedPinState = state;
}
