// The service's SIM and PIN gatekeeping, its PIN dialogs, the CDMA
// activation start and the fingerprint lock window. These come with their
// own features; until then each entry point only traces, so that the
// device events already call them where they belong and nothing pretends
// to check a SIM.
#include "DeviceMgrService.h"

#include "ActivationWizard.h"
#include "DevCheckFPThread.h"
#include "DeviceMgrTrace.h"

// Gives the service's SIM, PIN, activation and fingerprint calls bodies that write a trace line
// and return. None of them reads or changes a member or calls another method of the service, so
// they depend on no order of calls and can be repeated freely. Arguments go into the trace text
// and nowhere else.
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

// The state is not compared with anything, so an unexpected value takes the same path as a known
// one.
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

// Does not look at any dialog pointer, so calling it with no dialog open is fine.
void CDeviceMgrService::closePinDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::handleCardLockState()
{
    DEVMGR_TRACE("network lock check not built yet");
}

void CDeviceMgrService::changeLangPinDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::changeLangVerifyPinDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::changeLangModifyPinDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::changeLangPukDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::VerifyPIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::EnablePIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::DisablePIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::UnlockPIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::ModifyPIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::ActivateDevice()
{
    DEVMGR_TRACE("activation not built yet");
}

void CDeviceMgrService::AutolaunchActivation()
{
    DEVMGR_TRACE("activation not built yet");
}

// The fixed false matters to showInfoDlg, which drops the device detection text only when a wizard
// exists and this returns true; with false that text goes on to be shown.
bool CDeviceMgrService::IsActivationWindowShown()
{
    DEVMGR_TRACE("activation not built yet");
    return false;
}

void CDeviceMgrService::handleFPLockOnFramelaunchedEvent()
{
    DEVMGR_TRACE("fingerprint lock while the main frame is shown: lock window not built yet");
}

// The indication is only printed: a good image and a failed one leave the lock state alike.
void CDeviceMgrService::handleFPVerifyEvent(int indication)
{
    DEVMGR_TRACE("fingerprint report %d: lock window not built yet", indication);
}

void CDeviceMgrService::FPLockOnDialogClose()
{
    DEVMGR_TRACE("fingerprint lock window not built yet");
}
