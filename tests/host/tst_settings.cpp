// The host stand-in's settings store: writes kept in memory and written to
// the INI file shortly after, at the host's flush points and at exit; files
// changed by someone else read again; several threads at once.
#include "CommonUtils.h"
#include "HostControl.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <sys/time.h>

namespace {

// A file that can't be opened reads as empty, so a retrying check can poll for a file that doesn't
// exist yet.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// False if the file can't be opened or takes fewer bytes than given. Former contents are dropped.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Sets a file's or folder's modification time well into the past, so that
// any later write shows as a new time.
bool backdate(const QString& path)
{
    // utimes takes two entries, the access time first and then the modification time, each as
    // seconds and microseconds.
    const struct timeval past[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    return ::utimes(QFile::encodeName(path).constData(), past) == 0;
}

// Builds a new QFileInfo for each call, because an existing one may answer from its cache and miss
// a later write.
QDateTime modified(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

} // namespace

// Each test works on a settings file in a temporary folder of its own, so nothing on disk carries
// over. What the store holds in memory is shared by the process and is dealt with by the reset in
// cleanup().
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writeIsReadBackAndReachesTheFileSoon();
    void pendingWritesReachTheFileAt_data();
    void pendingWritesReachTheFileAt();
    void applicationExitWritesPendingSettings_data();
    void applicationExitWritesPendingSettings();
    void unchangedValueLeavesTheFileAlone();
    void fileChangedOnDiskIsReadAgain_data();
    void fileChangedOnDiskIsReadAgain();
    void writesFromTwoThreadsAtOnce();
    void refusedWriteWarnsAndIsKeptForTheNextFlush();

private:
    // Removes the folder with its contents when it is replaced in the next init() or destroyed
    // with the test object.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_file;
};

// The file itself is not created, so a test starts with no settings until it writes some or puts a
// file there.
void tst_Settings::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("settings.ini"));
    HostStub::setSettingsFile(m_file);
}

// A reset also writes pending settings, so it has to run while the temporary folder still exists;
// the folder stays until the next init().
void tst_Settings::cleanup()
{
    HostStub::reset();
}

void tst_Settings::writeIsReadBackAndReachesTheFileSoon()
{
    // Two writes to one key before the file is written: the later value counts, both in memory and
    // on disk.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("3"));
    // Slashes around a group name make no difference: "/Device/" and "Device" are the same group,
    // as the read below shows.
    CommonUtils::SetSettings(QStringLiteral("/Device/"), QStringLiteral("IsMultiMode"),
                             QStringLiteral("true"));
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
             QStringLiteral("3"));
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("IsMultiMode")),
             QStringLiteral("true"));

    // Without anyone asking for a flush.
    QTRY_VERIFY(fileText(m_file).contains("IsMultiMode=true"));
    // The retry runs the event loop while it polls, which gives a delayed write the chance to
    // happen. Both keys are checked separately, so they needn't arrive in one write.
    QTRY_VERIFY(fileText(m_file).contains("ProductType=3"));
}

void tst_Settings::pendingWritesReachTheFileAt_data()
{
    QTest::addColumn<int>("when");
    QTest::newRow("flushSettings") << 0;
    QTest::newRow("reset") << 1;
    QTest::newRow("setSettingsFile") << 2;
}

// The file is read directly after the flush point and without retrying, so each of the three calls
// must have finished writing by the time it returns.
void tst_Settings::pendingWritesReachTheFileAt()
{
    QFETCH(int, when);
    // One written on a worker thread, as the plugin's workers may.
    std::thread worker([] {
        CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"),
                                 QStringLiteral("2"));
    });
    // The worker's write is complete before the next one starts; this test is about where a value
    // was written from and not about simultaneous access.
    worker.join();
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("IsMultiMode"), QStringLiteral("true"));

    const QString other = m_dir->filePath(QStringLiteral("other.ini"));
    switch (when) {
    case 0:
        QVERIFY(HostStub::flushSettings());
        break;
    case 1:
        HostStub::reset();
        break;
    case 2:
        // Switching files has to write pending values to the old file first; otherwise they would
        // be lost or land in the new one.
        HostStub::setSettingsFile(other);
        break;
    }
    const QByteArray text = fileText(m_file);
    QVERIFY2(text.contains("ProductType=2") && text.contains("IsMultiMode=true"), text.constData());

    // The new file has no ProductType, so the value 2 must not leak over from memory. The 7
    // written there is flushed by switching back, after which the first file's 2 is read again.
    if (when == 2) {
        QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
                 QString());
        CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"),
                                 QStringLiteral("7"));
        HostStub::setSettingsFile(m_file);
        QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
                 QStringLiteral("2"));
        QVERIFY(fileText(other).contains("ProductType=7"));
    }
}

// The word is handed to the child program as its second argument and selects how that program
// ends.
void tst_Settings::applicationExitWritesPendingSettings_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("main returns") << QStringLiteral("return");
    QTest::newRow("event loop quits") << QStringLiteral("quit");
    QTest::newRow("written on a worker thread") << QStringLiteral("thread");
}

// Needs a process of its own, since the test program can't exit to see what is written then.
// Nothing is flushed from this side, so the values in the file come from the child.
void tst_Settings::applicationExitWritesPendingSettings()
{
    QFETCH(QString, how);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(SETTINGS_EXIT_CHILD), {m_file, how});
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    // Checked before the exit code, which means nothing if the child crashed.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QByteArray text = fileText(m_file);
    QVERIFY2(text.contains("ProductType=2") && text.contains("IsMultiMode=true"), text.constData());
}

// The store must compare with what is already there and skip a write that changes nothing. The
// file and its folder are given old times first, so even a rewrite with identical contents would
// show.
void tst_Settings::unchangedValueLeavesTheFileAlone()
{
    // QSettings reads an unquoted comma in an INI value as a list. Setting the plain string "UIM,
    // R-UIM" must still count as the same value, which the second write below checks.
    QVERIFY(writeFile(m_file, "[customize]\nuimtype=UIM, R-UIM\n"));
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    QVERIFY(HostStub::flushSettings());
    QVERIFY(backdate(m_file));
    QVERIFY(backdate(m_dir->path()));
    const QDateTime fileTime = modified(m_file);
    const QDateTime dirTime = modified(m_dir->path());
    QVERIFY(fileTime.isValid() && fileTime.date().year() == 2001);

    // The folder's time would show a lock file or a replaced file as well.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("uimtype"),
                             QStringLiteral("UIM, R-UIM"));
    QVERIFY(HostStub::flushSettings());
    QCOMPARE(modified(m_file), fileTime);
    QCOMPARE(modified(m_dir->path()), dirTime);

    // A value set back before it was written is no change either.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("3"));
    // The value goes from 2 to 3 and back before a flush, so what is read afterwards and what is
    // in the file are both 2.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    QVERIFY(HostStub::flushSettings());
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
             QStringLiteral("2"));
    QVERIFY(fileText(m_file).contains("ProductType=2"));

    // An empty value for a key that is not there is a change.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("Name"), QString());
    QVERIFY(HostStub::flushSettings());
    // GetSettings gives an empty string for a missing key too, so comparing the values alone would
    // take this write for no change and never create the key.
    QVERIFY(fileText(m_file).contains("Name="));
    QVERIFY(modified(m_file) != fileTime);
}

// Each row gives the file before and after an outside change and the two values to be read then;
// an empty expected value stands for a missing key.
void tst_Settings::fileChangedOnDiskIsReadAgain_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::addColumn<QByteArray>("after");  // empty: file removed
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("simtype");

    QTest::newRow("rewritten") << QByteArray("[support]\ntype=1\n")
                               << QByteArray("[support]\ntype=0\n[customize]\nsimtype=USIM\n")
                               << QStringLiteral("0") << QStringLiteral("USIM");
    QTest::newRow("removed") << QByteArray("[support]\ntype=1\n[customize]\nsimtype=USIM\n") << QByteArray()
                             << QString() << QString();
    QTest::newRow("created") << QByteArray() << QByteArray("[support]\ntype=2\n") << QStringLiteral("2")
                             << QString();
    // Renaming another file over the path puts a different file there, unlike the "rewritten" row,
    // where the same file gets new contents.
    QTest::newRow("replaced by a rename")
        << QByteArray("[support]\ntype=1\n") << QByteArray("[support]\ntype=3\n[customize]\nsimtype=SIM\n")
        << QStringLiteral("3") << QStringLiteral("SIM");
}

// The store first reads the old state, then the file is changed behind its back. The next read
// must already give the new values: there is no flush, wait or event loop in between.
void tst_Settings::fileChangedOnDiskIsReadAgain()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, type);
    QFETCH(QString, simtype);

    if (!before.isEmpty())
        QVERIFY(writeFile(m_file, before));
    // Read once, so that what is in memory is what was there before.
    CommonUtils::GetSettings(QStringLiteral("support"), QStringLiteral("type"));

    if (after.isEmpty()) {
        QVERIFY(QFile::remove(m_file));
    } else if (QTest::currentDataTag() == QLatin1String("replaced by a rename")) {
        const QString next = m_file + QStringLiteral(".next");
        QVERIFY(writeFile(next, after));
        // rename() replaces an existing target in one step, whereas QFile::rename refuses to
        // overwrite one.
        QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_file).constData()) == 0);
    } else {
        QVERIFY(writeFile(m_file, after));
    }

    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("support"), QStringLiteral("type")), type);
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("customize"), QStringLiteral("simtype")), simtype);

    // A write on top keeps what the other writer put there.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    QVERIFY(HostStub::flushSettings());
    // A separate QSettings object reads the result from disk, independently of the store under
    // test. In the "removed" row support/type must stay empty, so the flush may not bring back old
    // values from memory.
    QSettings onDisk(m_file, QSettings::IniFormat);
    QCOMPARE(onDisk.value(QStringLiteral("support/type")).toString(), type);
    QCOMPARE(onDisk.value(QStringLiteral("Device/ProductType")).toString(), QStringLiteral("2"));
}

// Each thread writes 200 keys to its own group and reads each back at once, where nobody else can
// have changed it. Both also write one shared key, for which any order of the writes is
// acceptable.
void tst_Settings::writesFromTwoThreadsAtOnce()
{
    const int count = 200;
    std::atomic<int> misread{0};
    // Holds both threads at the start until they exist, so that their loops overlap; otherwise the
    // first might finish before the second begins.
    std::atomic<bool> go{false};
    auto writer = [&](const QString& group) {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            const QString value = group + QString::number(i);
            CommonUtils::SetSettings(group, key, value);
            CommonUtils::SetSettings(QStringLiteral("shared"), QStringLiteral("last"), value);
            // The threads only count mismatches and leave the comparison to the main thread after
            // both have been joined.
            if (CommonUtils::GetSettings(group, key) != value)
                ++misread;
        }
    };
    std::thread first(writer, QStringLiteral("first"));
    std::thread second(writer, QStringLiteral("second"));
    go = true;
    // The GUI thread reads meanwhile, and flushes as a host would at a reset.
    for (int i = 0; i < 50; ++i) {
        CommonUtils::GetSettings(QStringLiteral("first"), QStringLiteral("k0"));
        // Flushes at i = 0, 10, 20, 30 and 40, so that writing the file can overlap with the
        // threads' changes.
        if (i % 10 == 0)
            HostStub::flushSettings();
    }
    first.join();
    second.join();
    QCOMPARE(misread.load(), 0);

    QVERIFY(HostStub::flushSettings());
    QSettings onDisk(m_file, QSettings::IniFormat);
    for (const QString& group : {QStringLiteral("first"), QStringLiteral("second")}) {
        for (int i = 0; i < count; ++i) {
            const QString key = group + QStringLiteral("/k%1").arg(i);
            QCOMPARE(onDisk.value(key).toString(), group + QString::number(i));
        }
    }
    // Which thread came last is open, but the last write of all is also the last of its own
    // thread, so the value must be "first199" or "second199".
    const QString last = onDisk.value(QStringLiteral("shared/last")).toString();
    QVERIFY2(last == QStringLiteral("first%1").arg(count - 1) ||
                 last == QStringLiteral("second%1").arg(count - 1),
             qPrintable(last));
    // Memory and file must agree on the winner; a flush that mixed up the order of the writes
    // would show here.
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("shared"), QStringLiteral("last")), last);
}

// A failed flush must report false and keep the value both readable and pending, so that a later
// flush can write it once the obstacle is gone.
void tst_Settings::refusedWriteWarnsAndIsKeptForTheNextFlush()
{
    // A plain file where the settings' folder should be: no one can write
    // there, root neither.
    const QString blocker = m_dir->filePath(QStringLiteral("host"));
    QVERIFY(writeFile(blocker, "not a folder"));
    const QString file = blocker + QStringLiteral("/settings.ini");
    HostStub::setSettingsFile(file);

    // Has to be set up before the flush that warns. It also makes the warning mandatory, since the
    // test fails if no matching message arrives.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^settings not written to .*/host/settings\\.ini")));
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    QVERIFY(!HostStub::flushSettings());
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
             QStringLiteral("2"));

    // Removing the plain file leaves no "host" folder behind, so the next flush has to create it
    // before it can write. The value is not set again; it is the one kept from the failed attempt.
    QVERIFY(QFile::remove(blocker));
    QVERIFY(HostStub::flushSettings());
    QVERIFY(fileText(file).contains("ProductType=2"));
}

// Runs with a QCoreApplication and no display, which is enough for the event loop that the
// retrying checks need.
QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
