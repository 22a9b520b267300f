// The static helpers of the host stand-in besides message boxes: settings in
// an INI file, bounded thread waits, the plugin library path, centring and
// the host flags.
#include "CommonUtils.h"
#include "HostControl.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QScopedPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

// Drives the static helpers of CommonUtils and compares what they return with the state set
// through HostStub. That state belongs to the whole process, so cleanup() resets it after each
// test and no test may count on what another one set. initTestCase() has to look at the default
// settings file first, because the settings tests then name INI files of their own inside m_dir.
class tst_CommonUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void settingsRoundTripInIniFile();
    void handWrittenSettingsAreRead();
    void waitForThreadToStopIsBounded();
    void waitForThreadToStopOnItselfRefuses();
    void pluginLibraryPathPrefersSetThenEnvironment();
    void moveCentre_data();
    void moveCentre();
    void flagsStartAndResetClean();
    void threadCountsAreKeptPerFile();

private:
    QTemporaryDir m_dir;
};

void tst_CommonUtils::initTestCase()
{
    // Before any test names a file: the default must be private and temporary.
    const QString defaultFile = HostStub::settingsFile();
    QVERIFY(defaultFile.startsWith(QDir::tempPath() + QLatin1Char('/')));
    // The second half lets a machine pass whose temporary folder itself lies under the home
    // folder, such as /home/u/tmp.
    QVERIFY(!defaultFile.startsWith(QDir::homePath() + QLatin1Char('/')) ||
            QDir::tempPath().startsWith(QDir::homePath()));
    // A key that was not written reads as an empty string, which also shows that the default file
    // starts without leftovers.
    QCOMPARE(CommonUtils::GetSettings("Device", "ProductType"), QString());

    // A failure in initTestCase() makes Qt Test skip all the test functions, so none runs without
    // its folder.
    QVERIFY(m_dir.isValid());
}

void tst_CommonUtils::cleanup()
{
    HostStub::reset();
    // Runs the event loop while it waits, so widgets due for a deferred delete can go. A window
    // that a test leaves behind fails here and not in a later test.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_CommonUtils::settingsRoundTripInIniFile()
{
    const QString path = m_dir.filePath("roundtrip.ini");
    HostStub::setSettingsFile(path);
    QCOMPARE(HostStub::settingsFile(), path);

    CommonUtils::SetSettings("Device", "ProductType", "2");
    // The comma and the non-ASCII letter are the hard part: INI readers such as QSettings take a
    // bare comma as a list separator, yet the value must come back as one string.
    CommonUtils::SetSettings("Device", "Name", "Card, model ü");
    CommonUtils::SetSettings("customize", "simtype", "USIM");

    QCOMPARE(CommonUtils::GetSettings("Device", "ProductType"), QStringLiteral("2"));
    QCOMPARE(CommonUtils::GetSettings("Device", "Name"), QStringLiteral("Card, model ü"));
    QCOMPARE(CommonUtils::GetSettings("customize", "simtype"), QStringLiteral("USIM"));
    // The key exists, but under Device: the group is part of the lookup, so the same key elsewhere
    // stays empty.
    QCOMPARE(CommonUtils::GetSettings("customize", "ProductType"), QString());
    QCOMPARE(CommonUtils::GetSettings("nogroup", "nokey"), QString());

    // The file is read below with a plain QFile, past the settings code, so values still held in
    // memory must be written out first.
    QVERIFY(HostStub::flushSettings());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("[Device]"));
    QVERIFY(text.contains("ProductType=2"));
}

void tst_CommonUtils::handWrittenSettingsAreRead()
{
    const QString path = m_dir.filePath("hand.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The two escaped bytes are ü in UTF-8, and the comma is unquoted as a person would type it.
    // The reader must decode the first and must not split or cut the second.
    file.write("[customize]\nsimtype=SIM card \xc3\xbc\nuimtype=UIM, R-UIM\n[support]\ntype=1\n");
    // Closing writes out QFile's buffer; without it the reader could find an empty file.
    file.close();
    HostStub::setSettingsFile(path);

    QCOMPARE(CommonUtils::GetSettings("customize", "simtype"), QStringLiteral("SIM card ü"));
    QCOMPARE(CommonUtils::GetSettings("customize", "uimtype"), QStringLiteral("UIM, R-UIM"));
    QCOMPARE(CommonUtils::GetSettings("support", "type"), QStringLiteral("1"));
}

void tst_CommonUtils::waitForThreadToStopIsBounded()
{
    // No thread counts as a stopped one: the answer is true.
    QVERIFY(CommonUtils::WaitForThreadToStop(nullptr, 1));

    QAtomicInt stop;
    // The loop ends only when stop is set, so the first wait below is certain to run out.
    QScopedPointer<QThread> stuck(QThread::create([&stop] {
        while (!stop.loadAcquire())
            QThread::msleep(5);
    }));
    stuck->start();

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!CommonUtils::WaitForThreadToStop(stuck.data(), 1));
    const qint64 waited = timer.elapsed();
    // The limit is in seconds: 1 must take about 1000 ms. The lower bound allows for coarse
    // timers, the upper one for a busy machine.
    QVERIFY2(waited >= 900 && waited < 5000, QByteArray::number(waited).constData());

    stop.storeRelease(1);
    QVERIFY(CommonUtils::WaitForThreadToStop(stuck.data(), 5));
    // A limit of 0 still gives true, since the thread has already finished.
    QVERIFY(CommonUtils::WaitForThreadToStop(stuck.data(), 0));
}

void tst_CommonUtils::waitForThreadToStopOnItselfRefuses()
{
    // Both start values fail the checks at the end, so a lambda that never ran cannot pass.
    bool answer = true;
    qint64 waited = -1;
    QScopedPointer<QThread> self(QThread::create([&answer, &waited] {
        QElapsedTimer timer;
        timer.start();
        answer = CommonUtils::WaitForThreadToStop(QThread::currentThread(), 5);
        waited = timer.elapsed();
    }));
    self->start();
    // Once wait() returns, the thread's writes to answer and waited can be read without a lock.
    // Its 10 s exceed the helper's 5 s, so a helper that did wait is caught by the time check.
    QVERIFY(self->wait(10000));

    QVERIFY(!answer);
    QVERIFY(waited >= 0 && waited < 1000);
}

void tst_CommonUtils::pluginLibraryPathPrefersSetThenEnvironment()
{
    // The variable is the process's own, so its value is kept and put back at the end.
    const QByteArray saved = qgetenv("DEVMGR_PLUGIN_ROOT");

    qunsetenv("DEVMGR_PLUGIN_ROOT");
    // With neither a set path nor the variable, the parent of the program's folder counts:
    // /build/tests gives /build.
    QCOMPARE(CommonUtils::GetPluginLibraryPath(),
             QDir::cleanPath(QCoreApplication::applicationDirPath() + "/.."));

    // The trailing slash is there on purpose: the answer must come back without it.
    qputenv("DEVMGR_PLUGIN_ROOT", m_dir.path().toUtf8() + "/root/");
    QCOMPARE(CommonUtils::GetPluginLibraryPath(), m_dir.filePath("root"));

    HostStub::setPluginLibraryPath(m_dir.filePath("chosen"));
    QCOMPARE(CommonUtils::GetPluginLibraryPath(), m_dir.filePath("chosen"));
    // An empty path takes the choice back, and the variable counts again.
    HostStub::setPluginLibraryPath(QString());
    QCOMPARE(CommonUtils::GetPluginLibraryPath(), m_dir.filePath("root"));

    // isNull() tells a variable that was not set from one set to an empty value.
    if (saved.isNull())
        qunsetenv("DEVMGR_PLUGIN_ROOT");
    else
        qputenv("DEVMGR_PLUGIN_ROOT", saved);
}

void tst_CommonUtils::moveCentre_data()
{
    QTest::addColumn<bool>("withParent");
    QTest::newRow("on the parent's window") << true;
    QTest::newRow("on the screen") << false;
}

void tst_CommonUtils::moveCentre()
{
    QFETCH(bool, withParent);

    QWidget frame;
    frame.setGeometry(50, 60, 500, 400);
    // The dialog's parent is a child of the frame: the window counts.
    auto* inner = new QWidget(&frame);
    // Keeps the parent's centre far from the window's: without borders they are near (99,109) and
    // (299,259), so centring on the wrong one fails.
    inner->setGeometry(0, 0, 100, 100);
    frame.show();
    // The frame's borders are known only once the window is on screen, and frameGeometry() is used
    // below.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    QDialog dialog(withParent ? inner : nullptr);
    // The dialog is never shown, so a fixed size gives the helper and the check the same 200 by
    // 100.
    dialog.setFixedSize(200, 100);
    CommonUtils::MoveCentre(&dialog);

    const QRect area =
        withParent ? frame.frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centre = QRect(dialog.pos(), QSize(200, 100)).center();
    // Halving whole numbers may shift the centre, so one pixel is allowed over both axes together.
    QVERIFY2((centre - area.center()).manhattanLength() <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

void tst_CommonUtils::flagsStartAndResetClean()
{
    QVERIFY(!CommonUtils::IsShuttingDown());
    QCOMPARE(CommonUtils::GetFrameStyle(), 0);
    QVERIFY(!CommonUtils::IsMiniMode());

    CommonUtils::SetShutDownFlag();
    HostStub::setFrameStyle(CommonUtils::FRAME_STYLE_MINI);
    HostStub::setMiniMode(true);
    QVERIFY(CommonUtils::IsShuttingDown());
    QCOMPARE(CommonUtils::GetFrameStyle(), int(CommonUtils::FRAME_STYLE_MINI));
    QVERIFY(CommonUtils::IsMiniMode());
    HostStub::clearShutDownFlag();
    QVERIFY(!CommonUtils::IsShuttingDown());

    // Raised again so that reset() has all three to clear; the frame style and mini mode are still
    // set from above.
    CommonUtils::SetShutDownFlag();
    HostStub::reset();
    QVERIFY(!CommonUtils::IsShuttingDown());
    QCOMPARE(CommonUtils::GetFrameStyle(), 0);
    QVERIFY(!CommonUtils::IsMiniMode());
}

void tst_CommonUtils::threadCountsAreKeptPerFile()
{
    // The total may already hold threads counted elsewhere, so it is compared relative to this.
    // The per-file counts are absolute, as the file names are made up here.
    const int before = HostStub::threadCount();
    CommonUtils::ThreadCountInc(QStringLiteral("A.cpp"), QStringLiteral("run"));
    CommonUtils::ThreadCountInc(QStringLiteral("A.cpp"), QStringLiteral("run"));
    CommonUtils::ThreadCountInc(QStringLiteral("B.cpp"), QStringLiteral("run"));
    QCOMPARE(HostStub::threadCount(), before + 3);
    QCOMPARE(HostStub::threadCount(QStringLiteral("A.cpp")), 2);
    QCOMPARE(HostStub::threadCount(QStringLiteral("B.cpp")), 1);
    QCOMPARE(HostStub::threadCount(QStringLiteral("C.cpp")), 0);

    CommonUtils::ThreadCountDec(QStringLiteral("A.cpp"), QStringLiteral("run"));
    CommonUtils::ThreadCountDec(QStringLiteral("B.cpp"), QStringLiteral("run"));
    QCOMPARE(HostStub::threadCount(QStringLiteral("A.cpp")), 1);
    QCOMPARE(HostStub::threadCount(QStringLiteral("B.cpp")), 0);
    // The second decrement matches the second increment: A.cpp goes 2, 1, 0 and the total returns
    // to its start.
    CommonUtils::ThreadCountDec(QStringLiteral("A.cpp"), QStringLiteral("run"));
    QCOMPARE(HostStub::threadCount(QStringLiteral("A.cpp")), 0);
    QCOMPARE(HostStub::threadCount(), before);
}

QTEST_MAIN(tst_CommonUtils)
#include "tst_commonutils.moc"
