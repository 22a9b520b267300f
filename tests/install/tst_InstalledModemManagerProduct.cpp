// A product on ModemManager as a shipper installs it: only the plugin, the
// host framework and the ModemManager backend, from their install
// components, without the simulated-card SDK. The installed plugin is loaded
// through QPluginLoader from that prefix, with the installed data files and
// translations, and meets a PIN-locked modem of the real ModemManager
// daemon: the daemon's attempt count in the PIN dialog, the PIN typed into
// its entry, the modem ready after it.
#include "ModemManagerHarness.h"

#include "HostControl.h"
#include "PluginInterfaces.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPluginLoader>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Upper bound in milliseconds for each wait on the daemon and the plugin. The QTRY macros return
// as soon as their condition holds, so a quick run does not spend the 30 seconds.
constexpr int kProbeMs = 30000;

// Set by the test's registration: the scratch prefix the components went
// to, and the library folder below it.
QString installedPrefix()
{
    return QString::fromLocal8Bit(qgetenv("DEVMGR_INSTALLED_PREFIX"));
}

QString installedRoot()
{
    // With a prefix of /tmp/p and a library folder of lib this gives /tmp/p/lib/devicemgr. If both
    // variables are unset the result is //devicemgr, which initTestCase() reports as not there.
    return installedPrefix() + QLatin1Char('/') + QString::fromLocal8Bit(qgetenv("DEVMGR_INSTALLED_LIBDIR")) +
           QStringLiteral("/devicemgr");
}

// The files this process has mapped whose name holds `part`.
QStringList mappedFiles(const QString& part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    // A library is mapped in several segments, each with its own line, so a path is taken once
    // only. The path is everything from the first slash on; lines without one, such as the heap
    // and the stack, name no file.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString file = QString::fromLocal8Bit(line.mid(slash));
        if (file.contains(part) && !files.contains(file))
            files << file;
    }
    return files;
}

} // namespace

// QtTest runs the private slots in the order they are declared, between initTestCase() and
// cleanupTestCase(). The bus, the host services and the daemon are set up once and shared; the
// plugin is loaded only in the last test, after all of them.
class tst_InstalledModemManagerProduct : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void productHoldsNoSimulatedCardSdk();
    void installedPluginAsksForTheModemsPinAndUnlocksIt();

private:
    QDialog* visibleDialog(const char* name) const;
    template <typename T> T* child(const char* dialog, const char* name) const;

    ModemManagerHarness m_harness;
    QTemporaryDir m_dir;
    // Kept as a member because cleanupTestCase() needs the same plugin instance that the unlock
    // test started.
    QPluginLoader m_loader;
    // The frame and the four services stay null when initTestCase() skips or fails early.
    // cleanupTestCase() still runs then, and deleting a null pointer does nothing.
    QWidget* m_frame = nullptr;
    HostStub::NotifyService* m_notify = nullptr;
    HostStub::MainMenuService* m_menu = nullptr;
    HostStub::MainFrameService* m_frameService = nullptr;
    HostStub::MiniFrameService* m_miniFrame = nullptr;
};

void tst_InstalledModemManagerProduct::initTestCase()
{
    // Checked before the tools, so a missing installation fails the test even on a machine where
    // the ModemManager part would be skipped.
    QVERIFY2(QFileInfo(installedRoot()).isDir(),
             qPrintable(installedRoot() + QStringLiteral(" is not there")));
    const QString missing = ModemManagerHarness::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("ModemManager tests skipped: ") + missing));
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    // The bus must be running before its address can be read. Both variables are set before the
    // plugin is loaded, so its code and the SDK find them from their first call.
    qputenv("ORVA_MM_BUS", m_harness.busAddress().toUtf8());
    qputenv("ORVA_SDK_USER_DATA_DIR", m_dir.path().toUtf8());

    HostStub::setSettingsFile(m_dir.filePath(QStringLiteral("settings.ini")));
    HostStub::setPluginLibraryPath(installedRoot());
    HostStub::reset();
    // The unlock test compares a label with its English text, so that check depends on this
    // translation being installed.
    QVERIFY(HostStub::installTranslations(
        installedPrefix() + QStringLiteral("/share/devicemgr/translations/DeviceMgrUIPlugin_en.qm")));
    m_frame = new QWidget;
    m_frame->resize(640, 480);
    m_frame->show();
    m_notify = new HostStub::NotifyService;
    m_menu = new HostStub::MainMenuService;
    m_frameService = new HostStub::MainFrameService(m_frame);
    m_miniFrame = new HostStub::MiniFrameService;
    HostStub::registerPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY, m_notify);
    HostStub::registerPlugin(QStringLiteral(CLSID_MAINMENU), NUM_MAINMENU, m_menu);
    HostStub::registerPlugin(QStringLiteral(CLSID_MAINFRAME), NUM_MAINFRAME, m_frameService);
    HostStub::registerPlugin(QStringLiteral(CLSID_MINIFRAME), NUM_MINIFRAME, m_miniFrame);
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
}

void tst_InstalledModemManagerProduct::cleanupTestCase()
{
    // The plugin is shut down first, while the daemon, the services and the frame it was given
    // still exist. After a skipped setup the loader has no file name, instance() returns null and
    // this block is passed over.
    if (auto* ui = qobject_cast<IUIPlugin*>(m_loader.instance())) {
        ui->UnSDKRegisterEvent();
        ui->OnDestroy();
    }
    m_harness.stop();
    HostStub::installTranslations(QString());
    delete m_notify;
    delete m_menu;
    delete m_frameService;
    delete m_miniFrame;
    delete m_frame;
}

QDialog* tst_InstalledModemManagerProduct::visibleDialog(const char* name) const
{
    // The search covers the whole widget tree below the frame. A hidden dialog of the same name is
    // passed over, so null means that none is on screen.
    for (QDialog* dialog : m_frame->findChildren<QDialog*>(QLatin1String(name))) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

template <typename T> T* tst_InstalledModemManagerProduct::child(const char* dialog, const char* name) const
{
    QDialog* shown = visibleDialog(dialog);
    // Null stands for two cases: the dialog is not visible, or it has no child of that type and
    // name.
    return shown ? shown->findChild<T*>(QLatin1String(name)) : nullptr;
}

void tst_InstalledModemManagerProduct::productHoldsNoSimulatedCardSdk()
{
    const QDir root(installedRoot());
    // The files that must exist are checked first, so the two absence checks at the end cannot
    // pass just because the folder is empty.
    QVERIFY(root.exists(QStringLiteral("plugins/libDeviceMgrUIPlugin.so")));
    QVERIFY(root.exists(QStringLiteral("plugins/DeviceMgrUIPlugin/GIDConfig.xml")));
    QVERIFY(root.exists(QStringLiteral("libhostfw.so")));
    QVERIFY(root.exists(QStringLiteral("modemmanager/liborvasdk.so")));
    QVERIFY(!root.exists(QStringLiteral("liborvasdk.so")));
    QVERIFY(!QFileInfo::exists(installedPrefix() + QStringLiteral("/share/devicemgr/presets")));
}

void tst_InstalledModemManagerProduct::installedPluginAsksForTheModemsPinAndUnlocksIt()
{
    const QString pluginFile = installedRoot() + QStringLiteral("/plugins/libDeviceMgrUIPlugin.so");
    m_loader.setFileName(pluginFile);
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
    // The SDK the installed plugin runs on is the installed backend, and the
    // host framework the installed one: nothing from the build tree.
    const QStringList sdk = mappedFiles(QStringLiteral("liborvasdk"));
    // The kernel lists a mapped file by its resolved path, hence canonicalFilePath() on the
    // expected side. Comparing whole lists also catches a second copy of the library, which would
    // add an entry.
    QCOMPARE(
        sdk,
        QStringList{
            QFileInfo(installedRoot() + QStringLiteral("/liborvasdk-modemmanager.so")).canonicalFilePath()});
    const QStringList host = mappedFiles(QStringLiteral("libhostfw"));
    QCOMPARE(host,
             QStringList{QFileInfo(installedRoot() + QStringLiteral("/libhostfw.so")).canonicalFilePath()});

    auto* ui = qobject_cast<IUIPlugin*>(m_loader.instance());
    QVERIFY(ui);
    QVERIFY(ui->Init());
    QRect rect;
    QVERIFY(ui->ShowWindow(m_frame, rect));
    qobject_cast<INotify*>(m_loader.instance())->Notify(258, 0, 0);

    QString error;
    // The modem is added only once the plugin is initialised and its window shown, so the dialog
    // has to come from a modem that arrives while the plugin runs.
    QVERIFY2(m_harness.addModem(QStringLiteral("modem0"), {}, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    QCOMPARE(child<QLabel>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINTimes")->text(),
             QStringLiteral("Remaining attempts: 3"));
    QVERIFY(m_notify->codes().contains(579u));

    auto* entry = child<QLineEdit>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyeditPINText");
    QVERIFY(entry);
    // Key events reach the entry as typing does, through its validator and input limits, which
    // setText() would not fully exercise.
    QTest::keyClicks(entry, QStringLiteral("1234"));
    auto* ok = child<QPushButton>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINO");
    QVERIFY(ok);
    QVERIFY(ok->isEnabled());
    // Marks where the click begins in the recorded codes. With 5 codes so far, mid(5) starts at
    // the sixth, so a code sent earlier cannot satisfy the checks below.
    const int before = m_notify->codes().size();
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!visibleDialog("DeviceMgrUI_VerifyPINDlg"), kProbeMs);
    // Tested without a wait: this code must have been recorded by the time the dialog is gone,
    // while the next one may still take up to kProbeMs.
    QVERIFY(m_notify->codes().mid(before).contains(578u));
    QTRY_VERIFY_WITH_TIMEOUT(m_notify->codes().mid(before).contains(581u), kProbeMs);
    QVERIFY(HostStub::messageBoxes().isEmpty());
}

// The test creates widgets, so it needs the application object this main function sets up. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_InstalledModemManagerProduct)
#include "tst_InstalledModemManagerProduct.moc"
