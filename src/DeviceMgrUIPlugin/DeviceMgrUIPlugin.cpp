#include "DeviceMgrUIPlugin.h"

#include "DeviceMgrService.h"
#include "DeviceMgrTrace.h"

// Build key that a loader of the older plugin format compares with its own.
extern "C" Q_DECL_EXPORT const char* qt_plugin_query_verification_data()
{
    static const char verificationData[] = "pattern=QT_PLUGIN_VERIFICATION_DATA\n"
                                           "version=4.6.2\n"
                                           "debug=false\n"
                                           "buildkey=i386 linux g++-4 full-config";
    return verificationData;
}

CDeviceMgrUI::CDeviceMgrUI() : QObject(nullptr) {}

// The service outlives the shell; only OnDestroy releases it.
CDeviceMgrUI::~CDeviceMgrUI() = default;

void CDeviceMgrUI::Release() {}

int CDeviceMgrUI::GetLastError()
{
    return 0;
}

void CDeviceMgrUI::OnDestroy()
{
    CDeviceMgrService::Destroy();
    m_pDeviceMgrService = nullptr;
}

void CDeviceMgrUI::UnSDKRegisterEvent()
{
    DEVMGR_TRACE("called");
    // After OnDestroy there is nothing registered, and no service to build.
    if (CDeviceMgrService* service = CDeviceMgrService::existing())
        service->unSDKRegisterEvent();
    DEVMGR_TRACE("exit");
}

bool CDeviceMgrUI::Init()
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    if (!service) {
        DEVMGR_WARN("the device manager service could not be created");
        return false;
    }
    return service->Init();
}

int CDeviceMgrUI::GetPluginType()
{
    return 1;
}

QString CDeviceMgrUI::GetCLSID()
{
    return QString();
}

int CDeviceMgrUI::GetVersion()
{
    return 0;
}

QString CDeviceMgrUI::GetPluginName()
{
    return QStringLiteral("DeviceMgrUI");
}

bool CDeviceMgrUI::IsAllowRelease()
{
    return false;
}

bool CDeviceMgrUI::QueryInterface(int iid, QObject** ppObj)
{
    if (iid != IID_DEVICE_MGR)
        return false;
    // A host that passes no place for the answer gets nothing: there is
    // nowhere to store the interface.
    if (!ppObj) {
        DEVMGR_WARN("no output pointer given");
        return false;
    }
    try {
        CDeviceMgrService* service = CDeviceMgrService::instance();
        if (!service)
            return false;
        m_pDeviceMgrService = service;
        *ppObj = service;
        return true;
    } catch (...) {
        DEVMGR_WARN("creating the device manager service failed");
        return false;
    }
}

bool CDeviceMgrUI::ShowWindow(QWidget* parent, QRect& rect)
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    return service ? service->ShowWindow(parent, rect) : false;
}

int CDeviceMgrUI::DoModal()
{
    return 0;
}

void CDeviceMgrUI::Hide() {}

void CDeviceMgrUI::FitSize(QRect& /*rect*/) {}

bool CDeviceMgrUI::IsReady()
{
    return true;
}

bool CDeviceMgrUI::ChangeLang(const QString& lang)
{
    // Language changes reach the service as a host notification.
    return !lang.isEmpty();
}

int CDeviceMgrUI::Notify(unsigned int msg, unsigned int wParam, unsigned int lParam)
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    return service ? service->Notify(msg, wParam, lParam) : 0;
}
