// A resident plugin costs nothing while the user looks at one of its windows
// or after closing it: each window as a user opens it, then a second of idle
// time with it up and a second after it closed, in which the whole process
// may use only a few percent of a core (its CPU time, not the wall time, so
// a busy machine cannot make it pass or fail).
#include "ActivationWizard.h"
#include "DeviceMgrService.h"

#include "../support/HostFixture.h"
#include "../support/IdleCpu.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

namespace {

// Picks the path through open(). The second data column, the code dialog, matters only for Code.
enum class Window { Code, Information, Chooser, Fingerprint, Wizard };

using IdleCpu::idleCpuMs;
using IdleCpu::kBudgetMs;
using IdleCpu::kWallMs;

} // namespace

// Needed for Window to travel through the test table's columns, and placed outside the unnamed
// namespace because the macro must stand at global scope.
Q_DECLARE_METATYPE(Window)

class tst_DialogIdle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void idleWithWindowUpAndAfter_data();
    void idleWithWindowUpAndAfter();

private:
    // Returns nullptr when the service does not start or the window does not show. What it creates
    // goes into the members, so cleanup() can still take it down after a failed check.
    QWidget* open(Window window, HostFixture::CodeDialog code);
    void writeActivationSettings();

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
    // Set only by the wizard row; in the other rows cleanup() passes null to Destroy.
    ActivationWizard* m_wizard = nullptr;
};

void tst_DialogIdle::initTestCase()
{
    // A failure here makes Qt Test skip every row, so none runs without its directory.
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_DialogIdle::init()
{
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"),
                             QStringLiteral("SIM/USIM"));
    m_host.create(QSize(640, 480));
}

void tst_DialogIdle::cleanup()
{
    // Runs after each row, failed ones included. The wizard was shown on the host's frame, so it
    // goes before the host is cleaned up.
    ActivationWizard::Destroy(m_wizard);
    m_wizard = nullptr;
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
}

// Stays a void function because QVERIFY leaves by a plain return, which open() with its pointer
// result could not compile.
void tst_DialogIdle::writeActivationSettings()
{
    const QString folder = m_dir.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin"));
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/active.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The local QFile flushes and closes as the function returns, so the text is written out
    // before open() creates the wizard.
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<orvadoc><main><activetype>2</activetype><autonum>*228</autonum>"
               "<displaycode>1</displaycode><showtype>0</showtype>"
               "<min length=\"10\">1</min><mdn length=\"10\">1</mdn>"
               "<sid length=\"5\">1</sid><prl>1</prl></main></orvadoc>\n");
}

QWidget* tst_DialogIdle::open(Window window, HostFixture::CodeDialog code)
{
    using HostFixture::visibleWindow;
    switch (window) {
    case Window::Code:
        return HostFixture::openCodeDialog(m_service, m_host.frame, code, QStringLiteral("Orva E160"));
    case Window::Information:
        m_service = HostFixture::startService(m_host.frame);
        if (!m_service)
            return nullptr;
        m_service->showInfoDlg(m_service->tr("IDS_INIT_DEV_UNDERWAY"), 60000);
        return visibleWindow("DeviceMgrUI_dialogInfoDlg");
    case Window::Chooser:
        m_service = HostFixture::startService(m_host.frame);
        if (!m_service)
            return nullptr;
        // Two different models, so that there is something to choose between, both plugged before
        // the chooser is asked for.
        OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Orva E160"), 3));
        OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Orva K3765"), 4));
        HostFixture::settle();
        m_service->ShowChooseDevice();
        return visibleWindow("ChooseDevice_ExtendedDlg");
    case Window::Fingerprint: {
        m_service = HostFixture::startService(m_host.frame);
        if (!m_service)
            return nullptr;
        OrvaSim::DeviceModel card = HostFixture::card(QStringLiteral("Secure F10"), 9);
        card.fpLocked = true;
        OrvaSim::plugDevice(card);
        // No call opens this window: it comes up in answer to the locked card, so the event loop
        // runs until it is visible or the wait times out. The lambda yields only a bool, hence the
        // second lookup for the pointer.
        if (!QTest::qWaitFor([] { return visibleWindow("DeviceMgrUI_fplockInfoDlg"); }))
            return nullptr;
        return visibleWindow("DeviceMgrUI_fplockInfoDlg");
    }
    case Window::Wizard: {
        // The settings file and the card's two status fields are in place before the wizard is
        // created and shown.
        writeActivationSettings();
        OrvaSim::DeviceModel card = HostFixture::card(QStringLiteral("Orva C300"), 4, PRODUCT_TYPE_CDMA);
        card.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
        card.otkslStatus = OTKSL_STATUS_LOCKED;
        OrvaSim::plugDevice(card);
        OrvaSim::waitForEvents();
        m_wizard = ActivationWizard::Instance();
        m_wizard->showActivationDlg(m_host.frame);
        return HostFixture::visibleDialog(m_host.frame, "DeviceMgrUIPlugin_ActivationDlg");
    }
    }
    return nullptr;
}

void tst_DialogIdle::idleWithWindowUpAndAfter_data()
{
    using HostFixture::CodeDialog;
    QTest::addColumn<Window>("window");
    QTest::addColumn<CodeDialog>("code");
    QTest::newRow("verify PIN") << Window::Code << CodeDialog::VerifyPin;
    QTest::newRow("PUK") << Window::Code << CodeDialog::Puk;
    QTest::newRow("PIN protection on") << Window::Code << CodeDialog::EnablePin;
    QTest::newRow("PIN protection off") << Window::Code << CodeDialog::DisablePin;
    QTest::newRow("network unlock") << Window::Code << CodeDialog::NetworkUnlock;
    QTest::newRow("change PIN") << Window::Code << CodeDialog::ChangePin;
    // From here on VerifyPin is only a filler, since a row must give a value for both columns;
    // open() does not read it for these windows.
    QTest::newRow("information") << Window::Information << CodeDialog::VerifyPin;
    QTest::newRow("device chooser") << Window::Chooser << CodeDialog::VerifyPin;
    QTest::newRow("fingerprint lock") << Window::Fingerprint << CodeDialog::VerifyPin;
    QTest::newRow("activation wizard") << Window::Wizard << CodeDialog::VerifyPin;
}

// Opens the row's window, measures one idle stretch, closes the window and measures a second
// stretch against the same budget. A window missing or over budget ends the row before the close.
void tst_DialogIdle::idleWithWindowUpAndAfter()
{
    QFETCH(Window, window);
    QFETCH(HostFixture::CodeDialog, code);
    QWidget* shown = open(window, code);
    QVERIFY(shown);
    QVERIFY(shown->isVisible());

    const double up = idleCpuMs(kWallMs);
    QVERIFY2(up <= kBudgetMs, qPrintable(QStringLiteral("%1 ms of CPU in %2 ms idle with the window up")
                                                 .arg(up)
                                                 .arg(kWallMs)));

    // Closed as a user closes it: Escape, with "yes" to a question where it
    // asks one; a window that Escape does not close by its close button.
    QPointer<QWidget> guard(shown);
    // Queued before the key press because keyClick delivers the event directly, so a question
    // raised by Escape may be asked before that call returns.
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClick(shown, Qt::Key_Escape);
    // The window may have been deleted on closing, which would leave `shown` dangling; the guard
    // turns null instead.
    if (guard && guard->isVisible())
        HostStub::closeByUser(guard);
    // Hidden or deleted both count as closed. The retry keeps events running, so the second
    // measurement starts only once the window is gone.
    QTRY_VERIFY(!guard || !guard->isVisible());

    const double after = idleCpuMs(kWallMs);
    // Printed ahead of the last check so that both figures reach the log even when the second one
    // is over budget.
    qInfo("CPU in %d ms idle: %.1f ms with the window up, %.1f ms after it closed", kWallMs, up, after);
    QVERIFY2(after <= kBudgetMs, qPrintable(QStringLiteral("%1 ms of CPU in %2 ms idle after it closed")
                                                    .arg(after)
                                                    .arg(kWallMs)));
}

QTEST_MAIN(tst_DialogIdle)
#include "tst_DialogIdle.moc"
