// The SDK's run-time backend choice when the chosen backend cannot answer:
// an unknown ORVA_SDK_BACKEND or a backend library that does not load. Run
// once per case with its environment (see CMakeLists.txt): every call fails,
// and the simulated cards, which were not chosen, answer none of them.
#include "OrvaSdk.h"
#include "SdkControl.h"

#include <QtTest/QtTest>

namespace {

int callback(int, void*)
{
    return 1;
}

} // namespace

class tst_SdkBackendChoice : public QObject
{
    Q_OBJECT

private slots:
    void unusableBackendFailsEveryCallInsteadOfTheSimulatedCard();
};

void tst_SdkBackendChoice::unusableBackendFailsEveryCallInsteadOfTheSimulatedCard()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("ORVA_SDK_BACKEND"));
    OrvaSim::DeviceModel card;
    OrvaSim::plugDevice(card);

    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_AVAILABLE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), ORVA_ERROR_FAILED);
    QCOMPARE(status, DEVICE_STATUS_AVAILABLE);
    ORVA_ST_MULTI_DEVICE_INFO list;
    QCOMPARE(ORVA_DevSrv_GetAvailableDeviceList(&list), ORVA_ERROR_FAILED);
    unsigned char remaining = 0;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, card.pin.toLatin1().constData(), &remaining), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_RegisterDevInitEventCallback(callback), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_UnRegisterDevInitEventCallback(callback), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_IsWWanReady(), ORVA_ERROR_FAILED);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetDevStatus"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyPin"), 0);
    OrvaSim::reset();
}

QTEST_GUILESS_MAIN(tst_SdkBackendChoice)
#include "tst_SdkBackendChoice.moc"
