// The plugin's service meeting a modem of the real ModemManager daemon
// through the SDK's ModemManager backend, as a user does: the PIN dialog of a
// PIN-locked modem with the daemon's attempt count, a wrong PIN, the right
// one, the PUK dialog after the last wrong PIN, and the daemon going away
// while the dialog is open. Codes are typed into the real entries and boxes
// answered once open.
#include "ModemManagerHarness.h"

#include "DeviceMgrService.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

constexpr int kProbeMs = 30000;

using HostFixture::boxTexts;
using HostFixture::translationsFile;

} // namespace

class tst_ModemManagerPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pinLockedModemAsksForItsPinWithTheDaemonsCount();
    void lastWrongPinOpensThePukDialogAndThePukUnlocks();
    void daemonGoneWhileThePinDialogIsOpenIsRemoval();

private:
    bool addModem(const QStringList& options);
    QDialog* visibleDialog(const char* name) const;
    template <typename T> T* child(const char* dialog, const char* name) const;
    void typeAndConfirm(const char* dialog, const QList<QPair<const char*, QString>>& entries, const char* ok);
    QList<unsigned int> notifications() const { return m_host.notify->codes(); }

    ModemManagerHarness m_harness;
    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
    int m_modems = 0;
};

void tst_ModemManagerPlugin::initTestCase()
{
    const QString missing = ModemManagerHarness::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("ModemManager tests skipped: ") + missing));
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    qputenv("ORVA_MM_BUS", m_harness.busAddress().toUtf8());
    qputenv("ORVA_SDK_USER_DATA_DIR", m_dir.path().toUtf8());
}

void tst_ModemManagerPlugin::init()
{
    HostStub::reset();
    QFile::remove(HostStub::settingsFile());
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    QVERIFY(HostStub::installTranslations(translationsFile()));
    m_host.create(QSize(640, 480));
    QString error;
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
    m_service = HostFixture::startService(m_host.frame);
    QVERIFY(m_service);
}

void tst_ModemManagerPlugin::cleanup()
{
    CDeviceMgrService::Destroy();
    m_service = nullptr;
    m_harness.stopDaemon();
    ORVA_ST_MULTI_DEVICE_INFO list;
    QTRY_VERIFY_WITH_TIMEOUT(ORVA_DevSrv_GetAvailableDeviceList(&list) == 0 && list.nDevNum == 0, 10000);
    SERVICEFIXTURE_RELEASE_HOST(m_host);
}

void tst_ModemManagerPlugin::cleanupTestCase()
{
    m_harness.stop();
}

bool tst_ModemManagerPlugin::addModem(const QStringList& options)
{
    QString error;
    const bool added = m_harness.addModem(QStringLiteral("modem%1").arg(m_modems++), options, &error);
    if (!added)
        qWarning() << error;
    return added;
}

QDialog* tst_ModemManagerPlugin::visibleDialog(const char* name) const
{
    return HostFixture::visibleDialog(m_host.frame, name);
}

template <typename T> T* tst_ModemManagerPlugin::child(const char* dialog, const char* name) const
{
    QDialog* shown = visibleDialog(dialog);
    return shown ? shown->findChild<T*>(QLatin1String(name)) : nullptr;
}

void tst_ModemManagerPlugin::typeAndConfirm(const char* dialog, const QList<QPair<const char*, QString>>& entries,
                                            const char* ok)
{
    for (const auto& entry : entries) {
        LineEdit* edit = child<LineEdit>(dialog, entry.first);
        QVERIFY2(edit, entry.first);
        QTest::keyClicks(edit, entry.second);
    }
    QPushButton* button = child<QPushButton>(dialog, ok);
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

void tst_ModemManagerPlugin::pinLockedModemAsksForItsPinWithTheDaemonsCount()
{
    QVERIFY(addModem({}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 3"));
    QCOMPARE(m_service->m_enPinState, DEVMGR_PIN_VERIFY);
    QVERIFY(notifications().contains(579u));

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("9999")}},
                   "DeviceMgrUI_VerifyPINO");
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 2"));

    const int before = notifications().size();
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("1234")}},
                   "DeviceMgrUI_VerifyPINO");
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(m_service->m_bValidPinState);
    QVERIFY(notifications().mid(before).contains(578u));
    // The start-up ends once the daemon has the modem ready: 581 follows.
    QTRY_VERIFY_WITH_TIMEOUT(notifications().mid(before).contains(581u), kProbeMs);
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    QCOMPARE(status, DEVICE_STATUS_AVAILABLE);
}

void tst_ModemManagerPlugin::lastWrongPinOpensThePukDialogAndThePukUnlocks()
{
    QVERIFY(addModem({QStringLiteral("--pin-attempts"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 1"));

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("9999")}},
                   "DeviceMgrUI_VerifyPINO");
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_dialogPUKDlg"), kProbeMs);
    QVERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(child<QLabel>("DeviceMgrUI_dialogPUKDlg", "DeviceMgrUI_labelPUKTimes")->text(),
             QStringLiteral("Remaining PUK attempts: 10"));
    QCOMPARE(m_service->m_enPinState, DEVMGR_UNLOCK_PIN);

    const int before = notifications().size();
    typeAndConfirm("DeviceMgrUI_dialogPUKDlg",
                   {{"DeviceMgrUI_editPUKText", QStringLiteral("12345678")},
                    {"DeviceMgrUI_editPUKPINText", QStringLiteral("4321")},
                    {"DeviceMgrUI_editConfirmPUKPINText", QStringLiteral("4321")}},
                   "DeviceMgrUI_buttonPUKOK");
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_dialogPUKDlg"));
    QVERIFY(notifications().mid(before).contains(578u));
    QTRY_VERIFY_WITH_TIMEOUT(notifications().mid(before).contains(581u), kProbeMs);
    // The daemon took the new PIN: it is the one the SIM asks for now.
    QCOMPARE(ORVA_DevSrv_ChangePin(0, "4321", "2468"), 0);
}

void tst_ModemManagerPlugin::daemonGoneWhileThePinDialogIsOpenIsRemoval()
{
    QVERIFY(addModem({}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    m_harness.stopDaemon();
    QTRY_VERIFY_WITH_TIMEOUT(!visibleDialog("DeviceMgrUI_VerifyPINDlg"), 10000);
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_AVAILABLE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    QCOMPARE(status, DEVICE_STATUS_NONE);

    // Back again: the modem starts as a new one and asks again.
    QString error;
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
    QVERIFY(addModem({}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 3"));
}

QTEST_MAIN(tst_ModemManagerPlugin)
#include "tst_ModemManagerPlugin.moc"
