// The plugin's service meeting a modem of the real ModemManager daemon
// through the SDK's ModemManager backend, as a user does: the PIN dialog of a
// PIN-locked modem with the daemon's attempt count, a wrong PIN, the right
// one, the PUK dialog after the last wrong PIN, a modem that counts no
// attempts, the chooser with a long model name not in ASCII, the daemon going away while
// the dialog is open, the menu's PIN commands, the network lock's dialog,
// the operator's plugins by IMSI and SIM group, the radio, and what the host
// costs while it idles with the dialog up. Codes are typed into the real
// entries and boxes answered once open.
#include "ModemManagerHarness.h"

#include "DeviceMgrService.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/IdleCpu.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

namespace {

// Upper bound for waits on the daemon finding and starting a modem. The waits end as soon as their
// condition holds, so a high value costs time only when a test fails.
constexpr int kProbeMs = 30000;

using HostFixture::boxTexts;
using HostFixture::translationsFile;

} // namespace

// Each test runs between init() and cleanup(), with a daemon, a host and a service of its own. The
// private bus, the temporary directory and the SDK backend inside this process last for the whole
// run, so what a test leaves in them can reach the next one.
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
    void modemThatCountsNoAttemptsAsksForItsPinWithAnUnknownCount();
    void chooserKeepsTheCurrentModemByItsLongNonAsciiName();
    void modemThereBeforeTheHostStartedAsksForItsPin();
    void daemonGoneWhileThePinDialogIsOpenIsRemoval();
    void menuEnablesChangesAndDisablesTheModemsPin();
    void networkLockedModemOpensTheUnlockDialog();
    void initSuccessReloadsByTheModemsImsiAndGidGroup_data();
    void initSuccessReloadsByTheModemsImsiAndGidGroup();
    void radioCommandsEnableAndDisableTheModem();
    void idleWithThePinDialogOfTheDaemonsModem();

private:
    // Logs the harness's error and returns false on failure. Callers wrap it in QVERIFY, since a
    // QVERIFY in here could not end the test.
    bool addModem(const QStringList& options);
    QDialog* visibleDialog(const char* name) const;
    // Null when the dialog is not visible or has no child of that type and name, so a dialog that
    // exists but is hidden counts as absent.
    template <typename T> T* child(const char* dialog, const char* name) const;
    // Types into the entries in the order given, then clicks the button named by ok. A QVERIFY
    // that fails in here returns from this helper alone; the calling test runs on to its next
    // check, although it is already marked as failed.
    void typeAndConfirm(const char* dialog, const QList<QPair<const char*, QString>>& entries,
                        const char* ok);
    // The codes recorded so far, oldest first. Tests note size() before a step and search
    // mid(before) afterwards: with 4 codes noted, mid(4) starts at the fifth, so an older code
    // cannot satisfy the check.
    QList<unsigned int> notifications() const { return m_host.notify->codes(); }
    bool startPlainModem(const QStringList& options = {});
    QPushButton* pinDialogButton(const char* key) const;
    int pinProtection() const;

    ModemManagerHarness m_harness;
    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
    // Numbers the modem names across the whole run and is not reset between tests, so no two
    // modems share a name, not even those of one test before and after a daemon restart.
    int m_modems = 0;
};

void tst_ModemManagerPlugin::initTestCase()
{
    const QString missing = ModemManagerHarness::missingTools();
    // A skip here skips every test, but cleanupTestCase() still runs, so the harness's stop() is
    // then reached without a bus having been started.
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("ModemManager tests skipped: ") + missing));
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    // Before the first SDK call, which reads them: also when run by hand.
    qputenv("ORVA_SDK_BACKEND", "modemmanager");
    // The address is that of the bus started above, so startBus() has to come first.
    qputenv("ORVA_MM_BUS", m_harness.busAddress().toUtf8());
    qputenv("ORVA_SDK_USER_DATA_DIR", m_dir.path().toUtf8());
}

void tst_ModemManagerPlugin::init()
{
    // The stub's state outlives a test. Boxes, calls and settings left over would upset the exact
    // counts and lists the tests compare, so they go before the service starts.
    HostStub::reset();
    QFile::remove(HostStub::settingsFile());
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    // Needed before any dialog opens: tests compare labels with English text such as "Remaining
    // attempts: 3" as well as with the translations of IDS_ keys.
    QVERIFY(HostStub::installTranslations(translationsFile()));
    m_host.create(QSize(640, 480));
    QString error;
    // The daemon is up before the service but has no modem yet. The tests add their own, so that
    // each decides what the service meets and when.
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
    m_service = HostFixture::startService(m_host.frame);
    QVERIFY(m_service);
}

void tst_ModemManagerPlugin::cleanup()
{
    // The service goes before the daemon, so that it does not handle the modem's disappearance as
    // a removal during clean-up. The host's frame, on which the service was started, is released
    // last.
    CDeviceMgrService::Destroy();
    m_service = nullptr;
    m_harness.stopDaemon();
    ORVA_ST_MULTI_DEVICE_INFO list;
    // The SDK backend stays in the process and learns of the daemon's end with a delay. Without
    // this wait the next test's service could still find the old modem. The && reads nDevNum only
    // after a successful call, as list is not initialised.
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
    // The number goes up even when adding fails, so a name that was tried is not used again:
    // modem0, modem1 and so on.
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

void tst_ModemManagerPlugin::typeAndConfirm(const char* dialog,
                                            const QList<QPair<const char*, QString>>& entries, const char* ok)
{
    for (const auto& entry : entries) {
        LineEdit* edit = child<LineEdit>(dialog, entry.first);
        QVERIFY2(edit, entry.first);
        // The keys go in at the cursor, as a user's would. When a test types 1234 after a refused
        // 9999, it works only if the dialog has emptied or selected the entry in between;
        // otherwise the digits would run together.
        QTest::keyClicks(edit, entry.second);
    }
    QPushButton* button = child<QPushButton>(dialog, ok);
    QVERIFY(button);
    // A disabled button swallows the click without a sign, and the test would fail later on a wait
    // that says nothing of the cause. This also checks that the dialog accepts the entries as
    // complete.
    QVERIFY(button->isEnabled());
    // The handler runs inside this call, including a message box it raises. Callers therefore
    // queue the box's answer beforehand and can check the boxes right after, without waiting.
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

    // Queued before the wrong PIN is confirmed, as the box about it opens while the click is still
    // being handled.
    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("9999")}},
                   "DeviceMgrUI_VerifyPINO");
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 2"));

    // Taken before the right PIN is sent, so that 578 and 581 below must come from this attempt
    // and not from the start-up so far.
    const int before = notifications().size();
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("1234")}},
                   "DeviceMgrUI_VerifyPINO");
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    // The count runs on from the wrong PIN, whose box is the one counted here. Still 1 means that
    // the right PIN raised no box.
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(m_service->m_bValidPinState);
    QVERIFY(notifications().mid(before).contains(578u));
    // The start-up ends once the daemon has the modem ready: 581 follows.
    QTRY_VERIFY_WITH_TIMEOUT(notifications().mid(before).contains(581u), kProbeMs);
    // Starts from a value other than the expected one, so that a call which leaves it untouched
    // cannot pass.
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    QCOMPARE(status, DEVICE_STATUS_AVAILABLE);
}

void tst_ModemManagerPlugin::lastWrongPinOpensThePukDialogAndThePukUnlocks()
{
    // With a single attempt left, one wrong PIN is enough to block the SIM's PIN and bring up the
    // PUK.
    QVERIFY(addModem({QStringLiteral("--pin-attempts"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 1"));

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("9999")}},
                   "DeviceMgrUI_VerifyPINO");
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_dialogPUKDlg"), kProbeMs);
    // The PUK dialog must replace the PIN dialog, not open on top of it.
    QVERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(child<QLabel>("DeviceMgrUI_dialogPUKDlg", "DeviceMgrUI_labelPUKTimes")->text(),
             QStringLiteral("Remaining PUK attempts: 10"));
    QCOMPARE(m_service->m_enPinState, DEVMGR_UNLOCK_PIN);

    const int before = notifications().size();
    // The PUK, then the new PIN twice. 4321 differs from the modem's old PIN, 1234, so the
    // ChangePin call at the end can tell whether the new one took effect.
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

// Many AT modems refuse AT+CSIM, and the daemon then reports the PIN lock
// without any count: the dialog opens all the same, its count unknown, and
// a wrong PIN leaves it open for the next try.
void tst_ModemManagerPlugin::modemThatCountsNoAttemptsAsksForItsPinWithAnUnknownCount()
{
    QVERIFY(addModem({QStringLiteral("--no-attempt-counts")}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: Unknown"));
    QCOMPARE(m_service->m_enPinState, DEVMGR_PIN_VERIFY);

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("9999")}},
                   "DeviceMgrUI_VerifyPINO");
    // Compares the whole list of boxes, so it also fails if the wrong PIN raised a second one.
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_CHECK_FAILED"))});
    QVERIFY(visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    // After the refusal the label must be exactly the translated IDS_MAINFRM_UNKNOWN text: an
    // attempt was used, but there is still no number to show.
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             m_service->tr(QStringLiteral("IDS_MAINFRM_UNKNOWN")));

    const int before = notifications().size();
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("1234")}},
                   "DeviceMgrUI_VerifyPINO");
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(notifications().mid(before).contains(581u), kProbeMs);
}

// The daemon's model names are UTF-8 and may be longer than the SDK reports
// the current device's name: the chooser shows the name as listed and knows
// the current modem by it, so choosing it again asks nothing.
void tst_ModemManagerPlugin::chooserKeepsTheCurrentModemByItsLongNonAsciiName()
{
    // In UTF-8 the part up to and including the second space takes 11 bytes, as ä and Ü take two
    // each. Every Chinese character takes 3, so four of them end at byte 23 and the fifth would
    // need bytes 24 to 26. Cut back to whole characters, four remain, as in the listed name below.
    const QString model = QStringLiteral("Gerät Ü1 移动宽带调制解调器");
    // GetDeviceName's 24 bytes end inside the fifth Chinese character.
    const QString listed = QStringLiteral("Gerät Ü1 移动宽带");
    // The chooser's marker of the current device.
    const QString marker = m_dir.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin/DeviceSelect"));
    QVERIFY(QDir().mkpath(QFileInfo(marker).absolutePath()));
    // QFile::copy() does not overwrite and returns false when the target exists, which would fail
    // the test although the marker is there.
    if (!QFile::exists(marker))
        QVERIFY(QFile::copy(QStringLiteral(DEVMGR_TEST_DATA "/../../plugins/DeviceMgrUIPlugin/DeviceSelect"),
                            marker));
    // This modem's start-up is finished before the second one is added, so it is the current
    // device when the chooser opens. Adding both at once would leave open which one that is.
    QVERIFY(startPlainModem({QStringLiteral("--model"), model}));
    QVERIFY(addModem(
        {QStringLiteral("--pin-disabled"), QStringLiteral("--model"), QStringLiteral("Zweites Gerät")}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("ChooseDevice_ExtendedDlg"), kProbeMs);
    // The pointer turns null when the dialog is deleted, so the wait for !chooser below sees the
    // deletion itself and no dangling pointer is read.
    QPointer<QDialog> chooser = visibleDialog("ChooseDevice_ExtendedDlg");
    auto* table = chooser->findChild<QTableWidget*>(QStringLiteral("ChooseDevice_TableWidget"));
    QVERIFY(table);
    QTRY_COMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), listed);
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Zweites Gerät"));
    // Column 0 holds the marker icon. It must be on the first row alone, which shows that the
    // chooser matched the shortened name to the right modem.
    QVERIFY(!table->item(0, 0)->icon().isNull());
    QVERIFY(table->item(1, 0)->icon().isNull());
    // The port identifies the device in use. It is read before and after the choice, and an
    // unchanged value shows that the SDK did not switch to another modem.
    int32_t port = -1;
    QCOMPARE(ORVA_DevSrv_GetDevicePort(&port), 0);

    HostStub::clearMessageBoxes();
    // Answered should a question come, so that it cannot hang the test.
    HostStub::queueMessageBoxAnswer(0);
    // A table gets its mouse events through its viewport, and visualItemRect() gives viewport
    // coordinates, so the click goes there and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(0, 1)).center());
    QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("ChooseDevice_buttonOk")),
                      Qt::LeftButton);
    QTRY_VERIFY(!chooser);
    QVERIFY(HostStub::messageBoxes().isEmpty());
    int32_t after = -1;
    QCOMPARE(ORVA_DevSrv_GetDevicePort(&after), 0);
    QCOMPARE(after, port);
}

// The usual desktop: the modem was plugged before the host started; its
// start-up events went to no one, and the service finds it waiting.
void tst_ModemManagerPlugin::modemThereBeforeTheHostStartedAsksForItsPin()
{
    // init() has already started a service. It has to go before the modem is added, or it would
    // see the start-up this test wants it to miss.
    CDeviceMgrService::Destroy();
    m_service = nullptr;
    QVERIFY(addModem({}));
    // With no service to open a dialog, the SDK is asked directly until it reports the PIN as
    // enabled but not yet entered. Only then is the modem waiting when the service starts.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            int32_t status = -1;
            // Starts as 1, the opposite of what is waited for, so a value the call did not write
            // cannot end the wait.
            unsigned char satisfied = 1;
            unsigned char reserved = 0;
            unsigned char remaining = 0;
            return ORVA_DevSrv_GetPinStatus(0, &status, &satisfied, &reserved, &remaining) == 0 &&
                   status == PIN_STATUS_PIN_ENABLED && satisfied == 0;
        }(),
        kProbeMs);

    m_service = HostFixture::startService(m_host.frame);
    QVERIFY(m_service);
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 3"));
    const int before = notifications().size();
    typeAndConfirm("DeviceMgrUI_VerifyPINDlg", {{"DeviceMgrUI_VerifyeditPINText", QStringLiteral("1234")}},
                   "DeviceMgrUI_VerifyPINO");
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QTRY_VERIFY_WITH_TIMEOUT(notifications().mid(before).contains(581u), kProbeMs);
}

void tst_ModemManagerPlugin::daemonGoneWhileThePinDialogIsOpenIsRemoval()
{
    QVERIFY(addModem({}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    m_harness.stopDaemon();
    // Nobody clicks anything here: the dialog has to close by itself when the modem goes with its
    // daemon.
    QTRY_VERIFY_WITH_TIMEOUT(!visibleDialog("DeviceMgrUI_VerifyPINDlg"), 10000);
    // Starts as AVAILABLE so that NONE must come from the call.
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_AVAILABLE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    QCOMPARE(status, DEVICE_STATUS_NONE);

    // Back again: the modem starts as a new one and asks again.
    QString error;
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
    // The harness gives this modem the next free name, and its count of 3 below is a fresh one.
    QVERIFY(addModem({}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 3"));
}

// A modem without PIN protection, once the plugin saw its start-up end.
bool tst_ModemManagerPlugin::startPlainModem(const QStringList& options)
{
    // Taken before the modem is added, so that a 581 from an earlier modem does not count as this
    // one's.
    const int before = notifications().size();
    if (!addModem(QStringList{QStringLiteral("--pin-disabled")} + options))
        return false;
    QDeadlineTimer deadline(kProbeMs);
    // A loop instead of QTRY_VERIFY, which returns without a value on failure and so does not fit
    // a function returning bool. qWait() runs the event loop, without which no notification would
    // arrive.
    while (!notifications().mid(before).contains(581u) && !deadline.hasExpired())
        QTest::qWait(20);
    // Looks again instead of trusting the deadline: the code may have come in during the last
    // wait.
    return notifications().mid(before).contains(581u);
}

// The enable/disable dialog's entry and buttons share one object name.
QPushButton* tst_ModemManagerPlugin::pinDialogButton(const char* key) const
{
    QDialog* dialog = visibleDialog("DeviceMgrUI_m_pdialogPINDlg");
    if (!dialog)
        return nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"))) {
        // The shared name leaves the translated label as the way to tell the buttons apart. Null
        // when the dialog is hidden or no label matches.
        if (b->text() == m_service->tr(QLatin1String(key)))
            return b;
    }
    return nullptr;
}

int tst_ModemManagerPlugin::pinProtection() const
{
    // The PIN status as the SDK reports it, or -1 when the call fails. The tests read
    // PIN_STATUS_READY as protection off and PIN_STATUS_PIN_ENABLED as on.
    int32_t status = -1;
    unsigned char satisfied = 0;
    unsigned char reserved = 0;
    unsigned char remaining = 0;
    return ORVA_DevSrv_GetPinStatus(0, &status, &satisfied, &reserved, &remaining) == 0 ? status : -1;
}

void tst_ModemManagerPlugin::menuEnablesChangesAndDisablesTheModemsPin()
{
    // The steps build on each other: the PIN is enabled, then changed, then disabled with the
    // changed PIN. A step moved or left out breaks those after it.
    QVERIFY(startPlainModem());
    QCOMPARE(pinProtection(), PIN_STATUS_READY);

    m_service->EnablePIN();
    QTRY_VERIFY(visibleDialog("DeviceMgrUI_m_pdialogPINDlg"));
    QDialog* dialog = visibleDialog("DeviceMgrUI_m_pdialogPINDlg");
    // The type picks the entry out from the buttons of the same object name.
    auto* entry = dialog->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"));
    auto* times = dialog->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_m_plabelPINTimes"));
    QVERIFY(entry && times && pinDialogButton("IDS_MAINFRM_OK_PROMPT"));
    QVERIFY2(times->text().endsWith(QLatin1String("3")), qPrintable(times->text()));
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClicks(entry, QStringLiteral("0000"));
    QTest::mouseClick(pinDialogButton("IDS_MAINFRM_OK_PROMPT"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_ENABLE_FAILED"))});
    // The wrong PIN cost one of the 3 attempts, and the open dialog shows it. The same entry is
    // used again below, so the dialog has to stay open after a refusal.
    QVERIFY2(times->text().endsWith(QLatin1String("2")), qPrintable(times->text()));
    QCOMPARE(pinProtection(), PIN_STATUS_READY);

    // Each step starts with an empty list, because boxTexts() is compared as a whole with the one
    // box that step should raise.
    HostStub::clearMessageBoxes();
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClicks(entry, QStringLiteral("1234"));
    QTest::mouseClick(pinDialogButton("IDS_MAINFRM_OK_PROMPT"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_MAINFRM_ENABLEPIN_SUCCESS"))});
    QCOMPARE(pinProtection(), PIN_STATUS_PIN_ENABLED);

    HostStub::clearMessageBoxes();
    m_service->ModifyPIN();
    QTRY_VERIFY(visibleDialog("DeviceMgrUI_dialogModifyDlg"));
    HostStub::queueMessageBoxAnswer(0);
    // Eight digits is the longest PIN a SIM takes, so this also covers the upper end of what the
    // entries must accept.
    typeAndConfirm("DeviceMgrUI_dialogModifyDlg",
                   {{"DeviceMgrUI_editCurrPINText", QStringLiteral("1234")},
                    {"DeviceMgrUI_editNewPINText", QStringLiteral("86428642")},
                    {"DeviceMgrUI_editConfirmNewPINText", QStringLiteral("86428642")}},
                   "DeviceMgrUI_buttonModOK");
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_MAINFRM_CHANGEPIN_SUCCESS"))});

    HostStub::clearMessageBoxes();
    m_service->DisablePIN();
    QTRY_VERIFY(visibleDialog("DeviceMgrUI_m_pdialogPINDlg"));
    // Fetched anew, as this is another opening of the dialog and the pointer from the enable step
    // may no longer be valid.
    entry = visibleDialog("DeviceMgrUI_m_pdialogPINDlg")
                ->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"));
    HostStub::queueMessageBoxAnswer(0);
    // Uses the changed PIN, so success here also proves that the change reached the SIM.
    QTest::keyClicks(entry, QStringLiteral("86428642"));
    QTest::mouseClick(pinDialogButton("IDS_MAINFRM_OK_PROMPT"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_MAINFRM_DISABLEPIN_SUCCESS"))});
    QCOMPARE(pinProtection(), PIN_STATUS_READY);
}

void tst_ModemManagerPlugin::networkLockedModemOpensTheUnlockDialog()
{
    // PIN protection is off, so the network lock is the one reason for a dialog to open.
    QVERIFY(addModem(
        {QStringLiteral("--pin-disabled"), QStringLiteral("--network-lock"), QStringLiteral("87654321")}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_m_pdialogPINDlg"), kProbeMs);
    // The lock's dialog has the same object name as the one for enabling and disabling the PIN.
    // The state tells which of the two purposes it is open for.
    QCOMPARE(m_service->m_enPinState, DEVMGR_CARD_VERIFY);
    QCOMPARE(m_service->m_enCardState, 1);
    // Initialisation success does not close it.
    QTRY_VERIFY_WITH_TIMEOUT(notifications().contains(581u), kProbeMs);
    QVERIFY(visibleDialog("DeviceMgrUI_m_pdialogPINDlg"));
}

void tst_ModemManagerPlugin::initSuccessReloadsByTheModemsImsiAndGidGroup_data()
{
    QTest::addColumn<QString>("gid2");
    QTest::addColumn<QString>("group");
    // GIDConfig valid.xml: Gamma wants byte 1 of GID2 clear, Alpha bits of
    // GID1 bytes 1 and 2 and of GID2 byte 3.
    QTest::newRow("first group matches") << QStringLiteral("000080") << QStringLiteral("Gamma");
    // Byte 1 is FF, so Gamma no longer matches and Alpha is next. Byte 3 and GID1 are the same in
    // both rows, so the first row satisfies Alpha as well, and Gamma wins there by its place in
    // the order.
    QTest::newRow("second group matches") << QStringLiteral("FF0080") << QStringLiteral("Alpha");
}

void tst_ModemManagerPlugin::initSuccessReloadsByTheModemsImsiAndGidGroup()
{
    QFETCH(QString, gid2);
    QFETCH(QString, group);
    // The rules are read when the service starts: a service of their own.
    CDeviceMgrService::Destroy();
    const QString rules = m_dir.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin/GIDConfig.xml"));
    QVERIFY(QDir().mkpath(QFileInfo(rules).absolutePath()));
    // QFile::copy() fails on an existing target, so a file left there is removed first.
    QFile::remove(rules);
    QVERIFY(QFile::copy(QStringLiteral(DEVMGR_TEST_DATA "/gid/valid.xml"), rules));
    m_service = HostFixture::startService(m_host.frame);
    // Removed once the service has read it, so that no later test's service picks up these rules.
    // It comes before the QVERIFY so that it also happens when the service did not start.
    QFile::remove(rules);
    QVERIFY(m_service);
    HostStub::setGIDGroupNames({QStringLiteral("Gamma"), QStringLiteral("Alpha")});
    HostStub::setReloadAnswer(QStringLiteral("IMSI262011234567890"), true, {}, {QStringLiteral("Op")});
    // Only the expected group gets an answer.
    HostStub::setReloadAnswer(QStringLiteral("GID") + group, true, {}, {});
    // From here on the recorded calls belong to the modem's start-up, not to the service's.
    HostStub::clearCalls();

    QVERIFY(
        startPlainModem({QStringLiteral("--imsi"), QStringLiteral("262011234567890"),
                         QStringLiteral("--gid1"), QStringLiteral("F0F0"), QStringLiteral("--gid2"), gid2}));
    QStringList keys;
    // Keeps the keys of the NeedReloadPlugins calls in call order and leaves out those beginning
    // with "Responder", which are not about the modem's identity.
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("Container"))) {
        if (call.operation == QLatin1String("NeedReloadPlugins") &&
            !call.args.value(0).toString().startsWith(QLatin1String("Responder")))
            keys << call.args.value(0).toString();
    }
    // The order matters as well as the content: the IMSI is asked for first, then the matching
    // group, each exactly once.
    QCOMPARE(keys, QStringList({QStringLiteral("IMSI262011234567890"), QStringLiteral("GID") + group}));
    QVERIFY(m_service->IsGIDMatched(group));
}

void tst_ModemManagerPlugin::radioCommandsEnableAndDisableTheModem()
{
    QVERIFY(startPlainModem());
    ORVA_ST_RF_SWITCH_INFO rf;
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&rf), 0);
    // A modem that has finished its start-up still has its radio off, so the 1 below must come
    // from EnableRF().
    QCOMPARE(rf.nRFState, 0);
    // Drops the menu updates of the start-up, so that those counted below follow from EnableRF().
    HostStub::clearCalls();

    QCOMPARE(m_service->EnableRF(), 0);
    // Read without waiting: EnableRF() must not return before the modem has changed its state.
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&rf), 0);
    QCOMPARE(rf.nRFState, 1);
    const auto rfMenuUpdates = [] {
        int count = 0;
        for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("MainMenu")))
            count += call.operation == QLatin1String("UpdateRFMenu");
        return count;
    };
    // At least one, not exactly one, and with a wait, since the menu update may arrive later
    // through the event loop.
    QTRY_VERIFY(rfMenuUpdates() >= 1);

    m_service->DisableRF();
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&rf), 0);
    QCOMPARE(rf.nRFState, 0);
}

// What the host's process costs while it idles with the daemon's modem's
// verify-PIN dialog up, and after it closed: a resident plugin, its SDK
// backend and their threads take a few percent of a core at most (the
// daemon is a process of its own and not counted).
void tst_ModemManagerPlugin::idleWithThePinDialogOfTheDaemonsModem()
{
    QVERIFY(addModem({}));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    // The dialog may be up before the notification is recorded. Measuring sooner could count
    // start-up work as idle cost.
    QTRY_VERIFY_WITH_TIMEOUT(notifications().contains(579u), kProbeMs);
    const auto report = [](double ms, const char* when) {
        return QStringLiteral("%1 ms of CPU in %2 ms idle %3").arg(ms).arg(IdleCpu::kWallMs).arg(QLatin1String(when));
    };

    const double up = IdleCpu::idleCpuMs();
    QVERIFY2(up <= IdleCpu::kBudgetMs, qPrintable(report(up, "with the verify-PIN dialog up")));

    // Answers a box that cancelling may raise, which would otherwise block inside the click.
    HostStub::queueMessageBoxAnswer(0);
    QPushButton* cancel = child<QPushButton>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINCancel");
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    // Measured a second time because work that goes on after the dialog has closed would not show
    // in the first figure.
    const double after = IdleCpu::idleCpuMs();
    QVERIFY2(after <= IdleCpu::kBudgetMs, qPrintable(report(after, "after the verify-PIN dialog closed")));
    // Printed on success too, so that a slow rise towards the budget can be seen before the test
    // fails.
    qInfo("CPU in %d ms idle: %.1f ms with the verify-PIN dialog up, %.1f ms after it closed", IdleCpu::kWallMs,
          up, after);
}

// Makes a QApplication, which the widgets, dialogs and simulated clicks of these tests need.
QTEST_MAIN(tst_ModemManagerPlugin)
#include "tst_ModemManagerPlugin.moc"
