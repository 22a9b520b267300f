// What the host's process costs while it idles on a modem of the real
// ModemManager daemon (its test mode): with the verify-PIN dialog of a
// PIN-locked modem up, and after the dialog was cancelled. A resident
// plugin, its SDK backend and their threads cost only a few percent of a
// core there (the daemon is a process of its own and not counted).
#include "ModemManagerHarness.h"

#include "DeviceMgrService.h"

#include "../support/HostFixture.h"
#include "../support/IdleCpu.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

namespace {

constexpr int kProbeMs = 30000;

QString idleReport(double ms, const char* when)
{
    return QStringLiteral("%1 ms of CPU in %2 ms idle %3").arg(ms).arg(IdleCpu::kWallMs).arg(QLatin1String(when));
}

} // namespace

class tst_ModemManagerIdle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void idleWithThePinDialogOfTheDaemonsModem();

private:
    QDialog* visibleDialog(const char* name) const { return HostFixture::visibleDialog(m_host.frame, name); }

    ModemManagerHarness m_harness;
    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
};

void tst_ModemManagerIdle::initTestCase()
{
    const QString missing = ModemManagerHarness::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("ModemManager tests skipped: ") + missing));
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    qputenv("ORVA_SDK_BACKEND", "modemmanager");
    qputenv("ORVA_MM_BUS", m_harness.busAddress().toUtf8());
    qputenv("ORVA_SDK_USER_DATA_DIR", m_dir.path().toUtf8());
}

void tst_ModemManagerIdle::init()
{
    HostStub::reset();
    QFile::remove(HostStub::settingsFile());
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
    m_host.create(QSize(640, 480));
    QString error;
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
    m_service = HostFixture::startService(m_host.frame);
    QVERIFY(m_service);
}

void tst_ModemManagerIdle::cleanup()
{
    CDeviceMgrService::Destroy();
    m_service = nullptr;
    m_harness.stopDaemon();
    ORVA_ST_MULTI_DEVICE_INFO list;
    QTRY_VERIFY_WITH_TIMEOUT(ORVA_DevSrv_GetAvailableDeviceList(&list) == 0 && list.nDevNum == 0, 10000);
    SERVICEFIXTURE_RELEASE_HOST(m_host);
}

void tst_ModemManagerIdle::cleanupTestCase()
{
    m_harness.stop();
}

void tst_ModemManagerIdle::idleWithThePinDialogOfTheDaemonsModem()
{
    QString error;
    QVERIFY2(m_harness.addModem(QStringLiteral("modem0"), {}, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    // The start-up's own work done: the daemon's modem is read in full.
    QTRY_VERIFY_WITH_TIMEOUT(m_host.notify->codes().contains(579u), kProbeMs);

    double ms = IdleCpu::idleCpuMs();
    QVERIFY2(ms <= IdleCpu::kBudgetMs, qPrintable(idleReport(ms, "with the verify-PIN dialog up")));
    const double pinUp = ms;

    HostStub::queueMessageBoxAnswer(0);
    QPushButton* cancel = visibleDialog("DeviceMgrUI_VerifyPINDlg")->findChild<QPushButton*>(
        QStringLiteral("DeviceMgrUI_VerifyPINCancel"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    ms = IdleCpu::idleCpuMs();
    QVERIFY2(ms <= IdleCpu::kBudgetMs, qPrintable(idleReport(ms, "after the verify-PIN dialog closed")));
    qInfo("CPU in %d ms idle on the daemon's modem: %.1f ms with the verify-PIN dialog up, %.1f ms after it closed",
          IdleCpu::kWallMs, pinUp, ms);
}

QTEST_MAIN(tst_ModemManagerIdle)
#include "tst_ModemManagerIdle.moc"
