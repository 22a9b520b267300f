// The service's SIM and PIN gatekeeping: after initialisation it decides
// whether the card needs nothing, its PIN, its PUK or a network unlock code,
// and it refuses invalid SIM cards.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::checkPINWithWin7()
{
    DEVMGR_TRACE("SIM check not built yet");
}

void CDeviceMgrService::checkPIN()
{
    DEVMGR_TRACE("SIM check not built yet");
}

void CDeviceMgrService::launchPinDlg(E_DEVMGR_PIN_STATE state)
{
    DEVMGR_TRACE("PIN state %d: PIN dialogs not built yet", state);
}

void CDeviceMgrService::launchSpecificPinDlg(E_DEVMGR_PIN_STATE state)
{
    DEVMGR_TRACE("PIN state %d: PIN dialogs not built yet", state);
}

void CDeviceMgrService::handleSIMStateChangeEvent(int simState)
{
    DEVMGR_TRACE("SIM state %d: SIM check not built yet", simState);
}

void CDeviceMgrService::handleSIMOnFramelaunchedEvent(ORVA_EN_PRODUCT_TYPE type)
{
    DEVMGR_TRACE("invalid card of product type %d", type);
}

void CDeviceMgrService::showInvalidSimMsg(ORVA_EN_PRODUCT_TYPE type)
{
    DEVMGR_TRACE("invalid card of product type %d: message not built yet", type);
}
