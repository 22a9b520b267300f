#include "DeviceMgrService.h"

#include "ActivationWizard.h"
#include "Change.h"
#include "CommonUtils.h"
#include "DevCheckFPThread.h"
#include "DeviceMgrChooseDevice.h"
#include "DeviceMgrTrace.h"
#include "DeviceMgrWin7Thread.h"
#include "ExtendDialog.h"
#include "GIDConfigParse.h"
#include "HostServices.h"
#include "SdCardExistThread.h"
#include "SimDlg.h"
#include "Startup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace {

// Notifications the service sends to the host.
enum : unsigned int {
    NTF_DEVMGR_RF_OFF = 576,
    NTF_DEVMGR_RF_ON = 577,
    NTF_DEVMGR_RF_SWITCH_OFF = 580,
    NTF_DEVMGR_DEVICE_INVALID = 582,
    NTF_DEVMGR_POWER_STATE = 854
};

// Notifications the service receives from the host.
enum : unsigned int {
    NTF_FRAME_SHOWN = 258,
    NTF_CALL_STARTED_FIRST = 784,
    NTF_CALL_STARTED_LAST = 786,
    NTF_CALL_ENDED = 787
};

const char* const kCallNotificationClsid = "8772F2BF-3227-4203-AFDD-DBAD1E9D1F98";

// The service the SDK callbacks hand their events to. Set by Init, cleared
// when the service is destroyed; read on the SDK's threads.
std::atomic<CDeviceMgrService*> s_pDeviceMgrService{nullptr};

void registerMetaTypes()
{
    // Queued signals find their argument types by the names the signals
    // use; an unregistered name silently drops the event.
    qRegisterMetaType<qint32>("qint32");
    qRegisterMetaType<uint>("uint");
    qRegisterMetaType<ORVA_EN_PRODUCT_TYPE>("ORVA_EN_PRODUCT_TYPE");
    qRegisterMetaType<E_DEVMGR_PIN_STATE>("E_DEVMGR_PIN_STATE");
}

} // namespace

CDeviceMgrService* CDeviceMgrService::m_pInstance = nullptr;

CDeviceMgrService* CDeviceMgrService::instance()
{
    if (!m_pInstance) {
        try {
            m_pInstance = new CDeviceMgrService;
        } catch (...) {
            m_pInstance = nullptr;
        }
    }
    return m_pInstance;
}

void CDeviceMgrService::Destroy()
{
    if (!m_pInstance)
        return;
    m_pInstance->OnDestroy();
    delete m_pInstance;
    m_pInstance = nullptr;
}

CDeviceMgrService::CDeviceMgrService() : QObject(nullptr)
{
    registerMetaTypes();
    m_pGIDConfig = GIDConfigParse::GetInstance();
    connect(QCoreApplication::instance(), SIGNAL(aboutToQuit()), this, SLOT(appQuitStop()));
    connect(this, SIGNAL(PowerMgrEvent(int)), this, SLOT(OnPowerMgr(int)));
}

CDeviceMgrService::~CDeviceMgrService()
{
    // A host that skipped UnSDKRegisterEvent must not leave the SDK calling
    // into a deleted object; the SDK makes no call after unregistering.
    if (s_pDeviceMgrService.load() == this) {
        unSDKRegisterEvent();
        s_pDeviceMgrService = nullptr;
    }

    m_pActivationWizard = nullptr;
    m_pDlgChooseDev = nullptr;
    m_pMainMenu = nullptr;
    m_pUILogic = nullptr;
    m_pPluginContainer = nullptr;
    m_pWin7Thread = nullptr;
    m_pDevCheckFPThread = nullptr;
    m_pSdCardThread = nullptr;

    GIDConfigParse::DestroyConfigInstance();
    m_pGIDConfig = nullptr;
}

bool CDeviceMgrService::Init()
{
    DEVMGR_TRACE("Entered");
    s_pDeviceMgrService = this;

    m_pUILogic = DeviceMgrUILogic::GetInstance();
    DeviceMgrUILogic* logic = m_pUILogic;
    if (!logic) {
        DEVMGR_WARN("DeviceMgrUILogic init failed");
        return false;
    }
    connect(logic, SIGNAL(PinStateChanged(E_DEVMGR_PIN_STATE)), this,
            SLOT(onPinStateChanged(E_DEVMGR_PIN_STATE)), Qt::UniqueConnection);
    logic->init();

    if (ORVA_DevSrv_RegisterDevInitEventCallback(OnDeviceMgrInitEvent) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_RegisterDevInitEventCallback failed");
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

    const Qt::ConnectionType type = static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection);
    connect(this, SIGNAL(signalDeviceMgrInitEventHandler(qint32)), this,
            SLOT(deviceMgrInitEventHandler(qint32)), type);
    connect(this, SIGNAL(signalDeviceMgrEventHandler(qint32)), this, SLOT(deviceMgrEventHandler(qint32)),
            type);
    connect(this, SIGNAL(signalRFSwitch(uint, uint)), this, SLOT(onSignalRFSwitch(uint, uint)), type);
    connect(this, SIGNAL(signalUpdateChooseDevice()), this, SLOT(onUpdateChooseDevice()), type);
    connect(this, SIGNAL(signalFplockOnmainframelaunched()), this, SLOT(handleFPLockOnFramelaunchedEvent()),
            type);
    connect(this, SIGNAL(signalSIMframelaunched(ORVA_EN_PRODUCT_TYPE)), this,
            SLOT(handleSIMOnFramelaunchedEvent(ORVA_EN_PRODUCT_TYPE)), type);

    DEVMGR_TRACE("Exit");
    return result;
}

bool CDeviceMgrService::ShowWindow(QWidget* parent, QRect& /*rect*/)
{
    if (!parent) {
        DEVMGR_TRACE("NULL Input Parameter");
        return false;
    }
    m_pParentWidget = parent;
    return true;
}

int CDeviceMgrService::Notify(unsigned int msg, unsigned int /*wParam*/, unsigned int /*lParam*/)
{
    DEVMGR_TRACE("notification %u", msg);
    if (msg == NTF_FRAME_SHOWN) {
        m_bFrameShown = true;
        getParentWidget();
        initMainMenuObj();
        if (!m_pDlgChooseDev)
            m_pDlgChooseDev = new ChooseDevice;
    } else if (msg >= NTF_CALL_STARTED_FIRST && msg <= NTF_CALL_STARTED_LAST) {
        m_bCalling = true;
    } else if (msg == NTF_CALL_ENDED) {
        m_bCalling = false;
    }
    return 0;
}

void CDeviceMgrService::getParentWidget()
{
    PluginContainer* container = Startup::GetPluginContainer();
    if (!container) {
        DEVMGR_TRACE("GetPluginContainer failed");
        DEVMGR_TRACE("GetPlugin failed");
        return;
    }
    IMainFrameUIService* frame = qobject_cast<IMainFrameUIService*>(
        container->GetPlugin(QStringLiteral(CLSID_MAINFRAME), NUM_MAINFRAME));
    if (!frame) {
        DEVMGR_TRACE("GetPlugin failed");
        return;
    }
    m_pParentWidget = frame->GetMainFrameWidget();
}

void CDeviceMgrService::initMainMenuObj()
{
    if (m_pMainMenu)
        return;
    PluginContainer* container = Startup::GetPluginContainer();
    if (!container) {
        DEVMGR_WARN("Startup::GetPluginContainer failed");
        return;
    }
    m_pMainMenu = qobject_cast<IMainMenuUI*>(container->GetPlugin(QStringLiteral(CLSID_MAINMENU), NUM_MAINMENU));
    if (!m_pMainMenu)
        DEVMGR_TRACE("MainMenuBar::GetInstance() failed");
}

void CDeviceMgrService::subscribeCallNotification()
{
    PluginContainer* container = Startup::GetPluginContainer();
    if (!container) {
        DEVMGR_TRACE("Plugin container is null ");
        return;
    }
    INotifyService* notify =
        qobject_cast<INotifyService*>(container->GetPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY));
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
    if (m_enPinState == DEVMGR_PIN_UNKNOWN && logic->GetSimStatus() == ROMSIM)
        m_enPinState = DEVMGR_PIN_READY;

    m_strDeviceName = logic->GetCurrentDeviceName();
    ORVA_DevSrv_GetProductType(&m_enProductType);
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"),
                             QString::number(m_enProductType));

    if (m_strDeviceName != m_strLastDeviceName && m_pDlgChooseDev) {
        const bool typeChanged = m_enProductType != m_enLastProductType
                                 && m_enProductType != PRODUCT_TYPE_UNKNOWN
                                 && m_enLastProductType != PRODUCT_TYPE_UNKNOWN;
        m_pDlgChooseDev->ReloadPlugins(m_strDeviceName, typeChanged);
    }

    checkPINWithWin7();
    subscribeCallNotification();
}

void CDeviceMgrService::sendNotification(unsigned int code)
{
    if (!m_pPluginContainer)
        m_pPluginContainer = Startup::GetPluginContainer();
    if (!m_pPluginContainer) {
        DEVMGR_TRACE("Startup::GetPluginContainer() returned null ");
        return;
    }
    QObject* plugin = m_pPluginContainer->GetPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY);
    if (!plugin) {
        DEVMGR_TRACE("GetPlugin (NOTIFY_PLUGIN) returned NULL");
        return;
    }
    INotifyService* notify = qobject_cast<INotifyService*>(plugin);
    if (!notify) {
        DEVMGR_TRACE("Notify object is null");
        return;
    }
    if (code == NTF_DEVMGR_DEVICE_INVALID)
        notify->SendNotification(QStringLiteral(CLSID_MINIFRAME), code, 0, 0);
    else
        notify->BroadcastNotification(code, 0, 0);
}

void CDeviceMgrService::unSDKRegisterEvent()
{
    try {
        ORVA_DevSrv_UnRegisterDevInitEventCallback(OnDeviceMgrInitEvent);
        ORVA_DevSrv_UnRegisterDevMgrCallback(OnDevMgrEventsCB);
        ORVA_DevSrv_UnRegisterMultiDeviceEventCallback(OnDevMgrEventsCB);
    } catch (...) {
        DEVMGR_WARN("unregistering the SDK callbacks failed");
    }
}

void CDeviceMgrService::appQuitStop()
{
    m_bAppQuit = true;
    CommonUtils::SetShutDownFlag();
}

void CDeviceMgrService::OnDestroy()
{
    releaseData();
}

void CDeviceMgrService::releaseData()
{
    DEVMGR_TRACE("destructor called");

    delete m_pDlgChooseDev;
    m_pDlgChooseDev = nullptr;

    disconnect();

    if (m_pWin7Thread) {
        m_pWin7Thread->Stop();
        delete m_pWin7Thread;
        m_pWin7Thread = nullptr;
    }
    if (DevCheckFPThread* thread = m_pDevCheckFPThread.exchange(nullptr)) {
        thread->Stop();
        delete thread;
    }
    if (m_pSdCardThread) {
        m_pSdCardThread->stop();
        delete m_pSdCardThread;
        m_pSdCardThread = nullptr;
    }

    delete m_pInfoDlg.data();
    delete m_pFPLockDlg.data();
    delete m_pdialogVerifyPINDlg.data();
    delete m_pdialogPINDlg.data();
    delete m_pdialogModifyDlg.data();
    delete m_pdialogPUKDlg.data();

    delete m_pUILogic.exchange(nullptr);

    ActivationWizard::Destroy(m_pActivationWizard);
    m_pActivationWizard = nullptr;

    DEVMGR_TRACE("destructor exit");
}

QString CDeviceMgrService::tr(const QString& key)
{
    return Change::tr(key, QStringLiteral("DeviceMgrUIPlugin"));
}

int CDeviceMgrService::OnDeviceMgrInitEvent(int event, void* /*data*/)
{
    if (CDeviceMgrService* service = s_pDeviceMgrService.load())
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
    if (event == ORVA_EVENT_DEV_RF_SWITCH && data) {
        const quint32* words = static_cast<const quint32*>(data);
        emit service->signalRFSwitch(words[1], words[0]);
    }
    if (data) {
        const quint32 word = *static_cast<const quint32*>(data);
        if (event == ORVA_EVENT_DEV_SIM_STATE_CHANGE)
            service->m_ensimState = static_cast<int>(word);
        else if (event == ORVA_EVENT_DEV_FP_VERIFY_IND)
            service->m_enVerifyIndState = static_cast<int>(word);
        else if (event == ORVA_EVENT_DEV_POWER_MGR)
            emit service->PowerMgrEvent(static_cast<int>(word));
    }
    emit service->signalDeviceMgrEventHandler(event);
    return 1;
}

void CDeviceMgrService::onPinStateChanged(E_DEVMGR_PIN_STATE state)
{
    m_enChangedPinState = state;
}

void CDeviceMgrService::deviceMgrInitEventHandler(qint32 event)
{
    if (CommonUtils::IsShuttingDown()) {
        DEVMGR_TRACE("signals ignored: App Shutting down ");
        return;
    }
    DEVMGR_TRACE("initialisation event %d", event);
}

void CDeviceMgrService::deviceMgrEventHandler(qint32 event)
{
    if (CommonUtils::IsShuttingDown()) {
        DEVMGR_TRACE("Events ignored: App Shutting down ");
        return;
    }
    DEVMGR_TRACE("device manager event %d", event);
}

void CDeviceMgrService::onSignalRFSwitch(uint hwstate, uint swstate)
{
    DEVMGR_TRACE("radio switch report: hardware %u, software %u", hwstate, swstate);
    if (hwstate && swstate) {
        sendNotification(NTF_DEVMGR_RF_ON);
    } else {
        sendNotification(NTF_DEVMGR_RF_OFF);
        sendNotification(NTF_DEVMGR_RF_SWITCH_OFF);
    }
    if (m_pMainMenu)
        m_pMainMenu->UpdateRFMenu();

    // The device reports the switch twice; with the radio never seen on, the
    // second report of an off radio behind an on hardware switch must reach
    // the host as well.
    if (swstate == 0 && m_iLastRFSwState == -1)
        m_iLastRFSwState = 0;
    if (m_iLastRFSwState == 0 && swstate == 0 && hwstate == 1)
        sendNotification(NTF_DEVMGR_RF_SWITCH_OFF);
    m_iLastRFSwState = static_cast<int>(swstate);
}

void CDeviceMgrService::onUpdateChooseDevice()
{
    DEVMGR_TRACE("device list changed");
}

void CDeviceMgrService::handleFPLockOnFramelaunchedEvent()
{
    DEVMGR_TRACE("fingerprint lock while the main frame is shown");
}

void CDeviceMgrService::handleSIMOnFramelaunchedEvent(ORVA_EN_PRODUCT_TYPE type)
{
    DEVMGR_TRACE("invalid card of product type %d", type);
}

void CDeviceMgrService::OnPowerMgr(int status)
{
    PluginContainer* container = Startup::GetPluginContainer();
    if (!container)
        return;
    INotifyService* notify =
        qobject_cast<INotifyService*>(container->GetPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY));
    if (!notify)
        return;
    notify->BroadcastNotification(NTF_DEVMGR_POWER_STATE, static_cast<quintptr>(status), 0);
}

// The IDeviceMgr commands below are answered by the features that carry them
// out; until then they do nothing and report failure where they report.

void CDeviceMgrService::VerifyPIN() {}
void CDeviceMgrService::EnablePIN() {}
void CDeviceMgrService::DisablePIN() {}
void CDeviceMgrService::UnlockPIN() {}
void CDeviceMgrService::ModifyPIN() {}

int CDeviceMgrService::EnableRF()
{
    return DEVMGR_NO_MEMORY;
}

void CDeviceMgrService::DisableRF() {}
void CDeviceMgrService::SetOffline() {}
void CDeviceMgrService::DetatchGPRS() {}
void CDeviceMgrService::ShowChooseDevice() {}

bool CDeviceMgrService::IsDeviceAvialable()
{
    return false;
}

bool CDeviceMgrService::IsValidSim()
{
    return false;
}

void CDeviceMgrService::ActivateDevice() {}
void CDeviceMgrService::StartDetectDevice() {}

QString CDeviceMgrService::GetLastUsedDeviceName()
{
    return QString();
}

bool CDeviceMgrService::IsGIDMatched(QString /*group*/)
{
    return false;
}

void CDeviceMgrService::checkPINWithWin7() {}
