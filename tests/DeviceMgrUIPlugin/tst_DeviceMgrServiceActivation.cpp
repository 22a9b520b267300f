// When the service opens the activation wizard: the host's command, the
// automatic launch once a CDMA card that is not activated has started, its
// retry while the information window is up, once per card, and what a
// removal does to an open wizard.
#include "DeviceMgrService.h"

#include "ActivationConfigParse.h"
#include "ActivationWizard.h"
#include "DeviceMgrWin7Thread.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"
#include "../support/TraceCapture.h"

#include "CommonUtils.h"
#include "ExtendDialog.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

using CardChange = std::function<void(OrvaSim::DeviceModel&)>;
using ServiceChange = std::function<void(CDeviceMgrService*)>;

// Environment variable through which a parent run tells its child process the data row to play.
// When it is not set, this is an ordinary run.
const char kChildRow[] = "DEVMGR_ACTIVATION_SETTINGS_ROW";

// A QVERIFY that fails in here marks the running test as failed but returns from this helper
// alone; the caller goes on.
void writeSettings(const QString& root, const QString& activeType)
{
    const QString dir = root + QStringLiteral("/plugins/DeviceMgrUIPlugin");
    QVERIFY(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/active.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\"?>\n<doc><main>\n<activetype>" + activeType.toLatin1() +
               "</activetype>\n<autonum>*228</autonum>\n</main></doc>\n");
}

// Gives the card that the launch is meant for unless the caller says otherwise. Its name is the
// one the removal tests later pass to unplugDevice().
OrvaSim::DeviceModel cdmaCard(bool activated = false)
{
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("CDMA card"), 8, PRODUCT_TYPE_CDMA);
    model.otaActStatus = activated ? OTA_ACT_STATUS_ACTIVATED : OTA_ACT_STATUS_NOT_ACTIVATED;
    return model;
}

} // namespace

// CardChange and ServiceChange are aliases of std::function types, so the declarations can stand
// out here although the aliases were made in the unnamed namespace.
Q_DECLARE_METATYPE(CardChange)
Q_DECLARE_METATYPE(ServiceChange)

class tst_DeviceMgrServiceActivation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void launchRulesDecideWhetherTheWizardOpens_data();
    void launchRulesDecideWhetherTheWizardOpens();
    void launchIsOncePerCardUntilTheCardGoes();
    void informationWindowHoldsTheLaunchOnOneTimer();
    void startedCardOpensTheWizardOnceTheInformationWindowHasGone();
    void hostCommandShowsTheOpenDialogOnItsPage();
    void removalClosesTheWizardWithoutAReset();
    void settingsAreReadOncePerProcess_data();
    void settingsAreReadOncePerProcess();
    // Run by settingsAreReadOncePerProcess in a process of its own.
    void settingsOfAFreshProcess();

private:
    CDeviceMgrService* startWithCard(const OrvaSim::DeviceModel& model);
    // The launch's own checks, with the start-up's information window gone.
    void launchNow();
    QDialog* wizardWindow() const;

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
};

void tst_DeviceMgrServiceActivation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qRegisterMetaType<CardChange>();
    qRegisterMetaType<ServiceChange>();
    HostFixture::useDirectory(m_dir);
    // The settings file has to be in its final state before any launch, because the first launch
    // in a process fixes what later launches use. A child therefore prepares its row's file here
    // and not in the test.
    const QByteArray childRow = qgetenv(kChildRow);
    if (childRow == "missing file")
        return;
    if (childRow == "truncated file") {
        const QString dir = m_dir.path() + QStringLiteral("/plugins/DeviceMgrUIPlugin");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::copy(QStringLiteral(DEVMGR_TEST_DATA "/activation/truncated.xml"),
                            dir + QStringLiteral("/active.xml")));
        return;
    }
    // Type 0 lets the launch open the wizard and serves ordinary runs as well as the row that
    // edits the file later. Type 3 leaves the choice to the user and stops the automatic launch.
    writeSettings(m_dir.path(), childRow == "type the user chooses" ? QStringLiteral("3")
                                                                     : QStringLiteral("0"));
}

void tst_DeviceMgrServiceActivation::init()
{
    HostStub::reset();
    OrvaSim::reset();
    // The stored settings live in a file that outlasts a test, so it is removed to keep one test's
    // values from the next.
    QFile::remove(HostStub::settingsFile());
    HostFixture::useDirectory(m_dir);
    // The translations are needed for real texts: one test compares the wizard's message with a
    // translated string.
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
    m_host.create(QSize(640, 480));
}

void tst_DeviceMgrServiceActivation::cleanup()
{
    CDeviceMgrService::Destroy();
    // The pointer would dangle once the service is destroyed, so it is cleared until the next
    // startWithCard().
    m_service = nullptr;
    delete DeviceMgrWin7Thread::Instance();
    // The SDK is stopped before the host is released, so that no late event finds the host's
    // services gone.
    SERVICEFIXTURE_STOP_SDK();
    SERVICEFIXTURE_RELEASE_HOST(m_host);
}

// The service runs before the card is plugged in, so the card comes as an arrival and goes through
// the whole start-up. On return the information window is up, and m_service is null if the service
// did not start.
CDeviceMgrService* tst_DeviceMgrServiceActivation::startWithCard(const OrvaSim::DeviceModel& model)
{
    m_service = HostFixture::startService(m_host.frame);
    if (!m_service)
        return nullptr;
    OrvaSim::plugDevice(model);
    HostFixture::settle();
    return m_service;
}

void tst_DeviceMgrServiceActivation::launchNow()
{
    m_service->hideInfoDlg();
    // Clearing the flag lifts the rule of one launch per card. Tests of that rule call
    // AutolaunchActivation() directly instead.
    m_service->m_bActivationLaunched = false;
    m_service->AutolaunchActivation();
}

QDialog* tst_DeviceMgrServiceActivation::wizardWindow() const
{
    // A dialog that exists but is hidden counts as no wizard, so null means that the user sees
    // none.
    return HostFixture::visibleDialog(m_host.frame, "DeviceMgrUIPlugin_ActivationDlg");
}

void tst_DeviceMgrServiceActivation::launchRulesDecideWhetherTheWizardOpens_data()
{
    // cardChange is applied before the card is plugged in, serviceChange after the start-up has
    // settled, so that the start-up cannot overwrite the state a row sets.
    QTest::addColumn<CardChange>("cardChange");
    QTest::addColumn<ServiceChange>("serviceChange");
    QTest::addColumn<bool>("opens");

    const CardChange sameCard = [](OrvaSim::DeviceModel&) {};
    const ServiceChange sameService = [](CDeviceMgrService*) {};
    QTest::newRow("CDMA card not activated") << sameCard << sameService << true;
    QTest::newRow("CDMA card activated")
        << CardChange([](OrvaSim::DeviceModel& m) { m.otaActStatus = OTA_ACT_STATUS_ACTIVATED; })
        << sameService << false;
    QTest::newRow("not a CDMA card")
        << CardChange([](OrvaSim::DeviceModel& m) { m.productType = PRODUCT_TYPE_WCDMA; })
        << sameService << false;
    // This row leaves the model alone and uses the hook for its timing: the status call has to be
    // scripted to fail before the card's start-up runs.
    QTest::newRow("activation status unreadable")
        << CardChange([](OrvaSim::DeviceModel&) { OrvaSim::scriptCall("ORVA_DevSrv_GetOTAActStatus", 1, -1); })
        << sameService << false;
    QTest::newRow("a message box is up")
        << sameCard << ServiceChange([](CDeviceMgrService* s) { s->m_bMsgBoxShown = true; }) << false;
    QTest::newRow("the host's frame is not shown")
        << sameCard << ServiceChange([](CDeviceMgrService* s) { s->m_bFrameShown = false; }) << false;
    QTest::newRow("no device")
        << sameCard << ServiceChange([](CDeviceMgrService* s) { s->m_bDeviceAvialable = false; }) << false;
}

void tst_DeviceMgrServiceActivation::launchRulesDecideWhetherTheWizardOpens()
{
    QFETCH(CardChange, cardChange);
    QFETCH(ServiceChange, serviceChange);
    QFETCH(bool, opens);

    OrvaSim::DeviceModel model = cdmaCard();
    cardChange(model);
    QVERIFY(startWithCard(model));
    // The start-up's own launch waits behind the information window.
    QVERIFY(!wizardWindow());

    serviceChange(m_service);
    // The start-up may have read the activation status already, so the reads are compared with
    // this count and not with zero.
    const int reads = OrvaSim::callCount("ORVA_DevSrv_GetOTAActStatus");
    launchNow();
    QCOMPARE(bool(wizardWindow()), opens);
    // The service's own answer has to agree with what is on the screen.
    QCOMPARE(m_service->IsActivationWindowShown(), opens);
    // A launch that stopped before the device was asked asked nothing.
    if (!m_service->m_bActivationLaunched || !m_service->m_bDeviceAvialable ||
        m_service->m_enProductType != PRODUCT_TYPE_CDMA)
        QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetOTAActStatus"), reads);
}

void tst_DeviceMgrServiceActivation::launchIsOncePerCardUntilTheCardGoes()
{
    QVERIFY(startWithCard(cdmaCard()));
    launchNow();
    QDialog* wizard = wizardWindow();
    QVERIFY(wizard);
    QPushButton* cancel = wizard->findChild<QPushButton*>(QStringLiteral("DeviceMgrUIplugin_ButtonCancel"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!wizardWindow());

    // The card starts up again without having gone: no second offer.
    m_service->hideInfoDlg();
    // Called directly because launchNow() would clear m_bActivationLaunched, the very flag that
    // has to stop this second launch.
    m_service->AutolaunchActivation();
    QVERIFY(!wizardWindow());

    // The last card goes, and comes back: it is offered activation again.
    OrvaSim::unplugDevice(QStringLiteral("CDMA card"));
    HostFixture::settle();
    // Removing the last card is what clears the flag; plugging it in again then counts as a new
    // card.
    QVERIFY(!m_service->m_bActivationLaunched);
    OrvaSim::plugDevice(cdmaCard());
    HostFixture::settle();
    m_service->hideInfoDlg();
    m_service->AutolaunchActivation();
    QVERIFY(wizardWindow());
}

void tst_DeviceMgrServiceActivation::informationWindowHoldsTheLaunchOnOneTimer()
{
    QVERIFY(startWithCard(cdmaCard()));
    m_service->m_bActivationLaunched = false;
    // Sixty seconds keep the window up for longer than the test runs, so the launch is held
    // throughout.
    m_service->showInfoDlg(QStringLiteral("a text"), 60000);
    QVERIFY(m_service->m_pInfoDlg && m_service->m_pInfoDlg->isVisible());

    for (int i = 0; i < 3; ++i)
        m_service->AutolaunchActivation();
    QVERIFY(!wizardWindow());
    // A launch that is held back does not count as made; otherwise the retry would find the card
    // already served.
    QVERIFY(!m_service->m_bActivationLaunched);
    QVERIFY(m_service->m_pActivationRetryTimer);
    QVERIFY(m_service->m_pActivationRetryTimer->isActive());
    QCOMPARE(m_service->m_pActivationRetryTimer->interval(), 10000);
    int retryTimers = 0;
    // Counts active ten-second timers among the service's children: three held launches must share
    // one timer and not start three.
    for (QTimer* timer : m_service->findChildren<QTimer*>()) {
        if (timer->isActive() && timer->interval() == 10000)
            ++retryTimers;
    }
    QCOMPARE(retryTimers, 1);
}

void tst_DeviceMgrServiceActivation::startedCardOpensTheWizardOnceTheInformationWindowHasGone()
{
    // End to end: the start-up's "detected" window is up for ten seconds
    // and the launch comes back after it.
    QElapsedTimer sincePlug;
    // The clock starts before the card is plugged in, so the time measured covers the whole life
    // of the information window.
    sincePlug.start();
    QVERIFY(startWithCard(cdmaCard()));
    QVERIFY(m_service->m_pInfoDlg && m_service->m_pInfoDlg->isVisible());
    QVERIFY(!wizardWindow());
    // The window takes about ten seconds and the retry timer another ten at most after a missed
    // turn, so 25 seconds leave some room.
    QTRY_VERIFY_WITH_TIMEOUT(wizardWindow(), 25000);
    // The limit is below ten seconds because Qt's coarse timers may fire up to five percent early,
    // which for 10000 ms is 9500 ms.
    QVERIFY2(sincePlug.elapsed() >= 9000, qPrintable(QString::number(sincePlug.elapsed())));
    QVERIFY(!(m_service->m_pInfoDlg && m_service->m_pInfoDlg->isVisible()));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_AutoCHKOTKSLActive"), 1);
}

void tst_DeviceMgrServiceActivation::hostCommandShowsTheOpenDialogOnItsPage()
{
    QVERIFY(startWithCard(cdmaCard()));
    // The information window of the start-up is still up here. It holds back the automatic launch
    // but not the host's command.
    m_service->ActivateDevice();
    QDialog* first = wizardWindow();
    QVERIFY(first);
    QCOMPARE(first->windowModality(), Qt::WindowModal);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_AutoCHKOTKSLActive"), 1);

    m_service->ActivateDevice();
    // The second command has to find the same dialog, and the unchanged call count shows that the
    // activation under way was not started again.
    QCOMPARE(wizardWindow(), first);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_AutoCHKOTKSLActive"), 1);
}

void tst_DeviceMgrServiceActivation::removalClosesTheWizardWithoutAReset()
{
    QVERIFY(startWithCard(cdmaCard()));
    m_service->ActivateDevice();
    QVERIFY(wizardWindow());
    // The stand-in plays the run to its successful end.
    QLabel* message = wizardWindow()->findChild<QLabel*>(QStringLiteral("DeviceMgrUIPlugin_labelMessage"));
    QVERIFY(message);
    // The activation runs on through events, so the message is awaited. Removing the card any
    // earlier would test an unfinished activation instead of a finished one.
    QTRY_COMPARE(message->text(), m_service->tr(QStringLiteral("IDS_ACTIVE_SUCCESS")));
    QVERIFY(m_service->m_pActivationWizard);
    QCOMPARE(m_service->m_pActivationWizard->m_iCurrentPage, int(ActivationWizard::PAGE_SUCCEEDED));

    OrvaSim::unplugDevice(QStringLiteral("CDMA card"));
    HostFixture::settle();
    // The service lets go of the wizard while it handles the removal; the window itself may take
    // another turn of the event loop, hence the retry below.
    QVERIFY(!m_service->m_pActivationWizard);
    QTRY_VERIFY(!wizardWindow());
    // The count covers the whole test, so neither the successful end nor the removal may reset the
    // device.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
}

void tst_DeviceMgrServiceActivation::settingsAreReadOncePerProcess_data()
{
    // The parent passes on the row's name alone, and the child works out both expectations from
    // it. A renamed or changed row therefore needs the matching change in settingsOfAFreshProcess
    // and initTestCase.
    QTest::addColumn<bool>("launchOpens");
    QTest::addColumn<bool>("hostOpensSelection");
    QTest::newRow("missing file") << false << false;
    QTest::newRow("type the user chooses") << false << true;
    // Cut off after activetype 2: the wizard goes by what was read.
    QTest::newRow("truncated file") << false << true;
    QTest::newRow("file edited after the first launch") << true << true;
}

void tst_DeviceMgrServiceActivation::settingsAreReadOncePerProcess()
{
    if (qEnvironmentVariableIsSet(kChildRow))
        QSKIP("the child's own run");
    // The launch keeps the settings of its first read for the rest of the
    // process: each row needs a process of its own.
    QProcess child;
    // The child inherits the full environment, which it may need to find its libraries and
    // platform plugin, with the row's name added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildRow), QString::fromLatin1(QTest::currentDataTag()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("settingsOfAFreshProcess")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // The exit code is not enough: a child that skipped its test would also end with 0, so the
    // PASS line is looked for as well.
    QVERIFY2(output.contains("PASS   : tst_DeviceMgrServiceActivation::settingsOfAFreshProcess()"),
             output.constData());
}

void tst_DeviceMgrServiceActivation::settingsOfAFreshProcess()
{
    const QByteArray row = qgetenv(kChildRow);
    if (row.isEmpty())
        QSKIP("run in a process of its own by settingsAreReadOncePerProcess");
    // Just the row that starts with type 0 lets the launch open the wizard. The host's command
    // shows the selection in every row that has a file.
    const bool launchOpens = row == "file edited after the first launch";
    const bool hostOpensSelection = row != "missing file";
    // A launch that the settings stop is said at warning level, with the
    // place in the file where there is one.
    const QString file = ActivationConfigParse::filePath();
    const QString failed = QStringLiteral("Failed to read Config data from ") + file;
    // These are fragments of the warnings in the order they must appear. The truncated file gives
    // two: how far reading got, then that it failed.
    QStringList expected;
    if (row == "missing file")
        expected = QStringList{failed};
    else if (row == "type the user chooses")
        expected = QStringList{file + QStringLiteral(":3: activetype 3 is none of")};
    else if (row == "truncated file")
        expected = QStringList{QStringLiteral("read only up to ") + file + QStringLiteral(":5:"), failed};

    // The capture begins before the start-up so that a warning from any launch in this process is
    // counted.
    TraceCapture trace;
    QVERIFY(startWithCard(cdmaCard()));
    launchNow();
    QCOMPARE(bool(wizardWindow()), launchOpens);
    QStringList warnings;
    for (const TraceLine& line : trace.lines()) {
        if (line.type == QtWarningMsg && line.category == QLatin1String("devicemgr.plugin") &&
            line.text.contains(file))
            warnings << line.text;
    }
    // Comparing the sizes first keeps warnings.at(i) in range in the loop below.
    QCOMPARE(warnings.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(warnings.at(i).contains(expected.at(i)), qPrintable(warnings.at(i)));
    if (launchOpens) {
        // The first read decided; an edit afterwards does not count for the
        // launch (the wizard itself reads the file each time it opens).
        ActivationWizard::Destroy(m_service->m_pActivationWizard);
        // Destroying the wizard from outside leaves the service's pointer as it was, so the test
        // clears it; otherwise the service would go on using a deleted wizard.
        m_service->m_pActivationWizard = nullptr;
        QTRY_VERIFY(!wizardWindow());
        // Type 3 is the value that stops the launch in another row. If the wizard opens all the
        // same, the launch went by its first read of type 0.
        writeSettings(m_dir.path(), QStringLiteral("3"));
        // The first run activated the card.
        OrvaSim::updateDevice([](OrvaSim::DeviceModel& m) { m.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED; });
        launchNow();
        QVERIFY(wizardWindow());
        ActivationWizard::Destroy(m_service->m_pActivationWizard);
        m_service->m_pActivationWizard = nullptr;
        QTRY_VERIFY(!wizardWindow());
    }

    // The host's command opens the wizard in every row, even without a settings file; what differs
    // is the page. In the edited row the wizard reads the new type 3 and shows the selection.
    m_service->ActivateDevice();
    QVERIFY(wizardWindow());
    QWidget* selection = wizardWindow()->findChild<QWidget*>(QStringLiteral("DeviceMgrUIplugin_m_pRadioAutoActivate"));
    // A missing radio button and a hidden one both count as the selection page not being shown.
    QCOMPARE(bool(selection && selection->isVisible()), hostOpensSelection);
}

QTEST_MAIN(tst_DeviceMgrServiceActivation)
#include "tst_DeviceMgrServiceActivation.moc"
