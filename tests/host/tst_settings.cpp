// The host stand-in's settings store: a write is in the INI file, in the form
// QSettings reads, when SetSettings returns, and survives the process however
// it ends; a refused write is warned once with its reason and written later;
// files changed by someone else read again; several threads at once.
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
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Reads the raw bytes from disk, past both QSettings and the store, so a check on the result shows
// what another process would find. A missing or unreadable file gives an empty array, the same as
// an empty file.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites the file in place, so an existing file keeps its identity and its mode; the rename row
// of fileChangedOnDiskIsReadAgain covers the other way to change a file. A short write counts as
// failure.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Sets a file's or folder's modification time well into the past, so that
// any later write shows as a new time.
bool backdate(const QString& path)
{
    // utimes takes the access time first and the modification time second; both get the same
    // value, with no microseconds.
    const struct timeval past[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    return ::utimes(QFile::encodeName(path).constData(), past) == 0;
}

// Builds a new QFileInfo on each call, because a kept one may answer from its cached stat result
// and hide a later write.
QDateTime modified(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

// The host stand-in's warnings while it lives, as a host's log shows them;
// every message still goes on to the handler before it.
class HostWarnings
{
public:
    // Qt takes a plain function as message handler, with no room for an object pointer, so what is
    // collected is static. Two of these must not live at once: they would share the texts and
    // overwrite s_previous.
    HostWarnings() { s_previous = qInstallMessageHandler(&HostWarnings::handle); }
    ~HostWarnings()
    {
        // The old handler goes back first and the texts are cleared after it, so the next instance
        // starts counting from zero.
        qInstallMessageHandler(s_previous);
        std::lock_guard<std::mutex> lock(s_mutex);
        s_texts.clear();
    }
    // The warnings that contain every one of these texts.
    static int count(const QStringList& parts)
    {
        // Warnings may be added from whichever thread logs them, so the list is read under the
        // same lock that handle() takes.
        std::lock_guard<std::mutex> lock(s_mutex);
        int n = 0;
        for (const QString& text : qAsConst(s_texts)) {
            bool all = true;
            // Every part must occur, in whatever order: with the parts "settings not written to X"
            // and a reason, a text that names X but gives another reason is not counted.
            for (const QString& part : parts)
                all = all && text.contains(part);
            n += all ? 1 : 0;
        }
        return n;
    }
    // All collected warnings, one to a line, for the failure message of a check on their number.
    static QString all()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_texts.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Only warnings of the host's own logging category count, so Qt's warnings and QtTest's
        // output can't disturb the numbers. qstrcmp also copes with a null category.
        if (type == QtWarningMsg && qstrcmp(context.category, "devicemgr.host") == 0) {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_texts.append(text);
        }
        // Passed on after the block above has released the lock, so the previous handler never
        // runs while s_mutex is held.
        s_previous(type, context, text);
    }
    static QtMessageHandler s_previous;
    static std::mutex s_mutex;
    static QStringList s_texts;
};
QtMessageHandler HostWarnings::s_previous = nullptr;
std::mutex HostWarnings::s_mutex;
QStringList HostWarnings::s_texts;

// What QSettings itself writes for one value into a new file.
QByteArray writtenByQSettings(const QString& path, const QString& key, const QString& value)
{
    {
        // The inner scope matters: the destructor of QSettings writes its changes out, and without
        // it fileText could read the file before the value is there.
        QSettings settings(path, QSettings::IniFormat);
        // Without a codec, QSettings in Qt 5 treats INI text as Latin-1 and escapes other
        // characters, so the non-ASCII rows would compare against a different form.
        settings.setIniCodec("UTF-8");
        settings.setValue(key, value);
    }
    return fileText(path);
}

} // namespace

// QtTest runs each private slot as a test, with init() and cleanup() around every data row, so
// each row has its own folder and settings file. A slot ending in _data fills the table for the
// test of the same name. Tests drive the store through CommonUtils and HostStub and then judge it
// by the file on disk.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writeIsInTheFileWhenSetReturns();
    void valueSurvivesTheProcessEndingRightAfterTheWrite_data();
    void valueSurvivesTheProcessEndingRightAfterTheWrite();
    void fileIsWhatQSettingsWrites_data();
    void fileIsWhatQSettingsWrites();
    void writeKeepsWhatTheFileHeld_data();
    void writeKeepsWhatTheFileHeld();
    void pendingWritesReachTheFileAt_data();
    void pendingWritesReachTheFileAt();
    void applicationExitWritesPendingSettings_data();
    void applicationExitWritesPendingSettings();
    void unchangedValueLeavesTheFileAlone();
    void fileChangedOnDiskIsReadAgain_data();
    void fileChangedOnDiskIsReadAgain();
    void writesFromTwoThreadsAtOnce();
    void refusedWriteWarnsOnceWithItsReasonAndIsWrittenLater_data();
    void refusedWriteWarnsOnceWithItsReasonAndIsWrittenLater();

private:
    bool mountTmpfs(const QString& folder, const QByteArray& options);

    // Replaced in init() for each row; replacing it deletes the previous row's folder, so mounts
    // inside that folder must be gone by then.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_file;
    // Mounts of this process's own mount namespace, gone with the process.
    bool m_canMount = false;
    // Set when m_canMount stays false; the rows that need a mount show it as their reason for
    // being skipped.
    QString m_whyNoMount;
    // Folders mounted by the current row, which cleanup() unmounts even if the row failed halfway.
    QStringList m_mounts;
};

void tst_Settings::initTestCase()
{
    // Before the store's writer thread exists, so that it lives in the same
    // namespace as the test's mounts.
    if (::geteuid() != 0) {
        m_whyNoMount = QStringLiteral("mounting a tmpfs needs root");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        // errno is read straight after the call that failed, before another call can change it.
        m_whyNoMount = QStringLiteral("no mount namespace of its own: %1").arg(qt_error_string(errno));
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // A new namespace starts with copies of the old mounts, and those may still share mount
        // events with it. Making the whole tree private keeps the test's tmpfs from showing up on
        // the host system.
        m_whyNoMount = QStringLiteral("mounts not private: %1").arg(qt_error_string(errno));
    } else {
        m_canMount = true;
    }
}

// Creates the folder if needed and mounts an empty tmpfs over it. The options carry the size limit
// that the full-filesystem row depends on. Only a successful mount is recorded for cleanup().
bool tst_Settings::mountTmpfs(const QString& folder, const QByteArray& options)
{
    if (!QDir().mkpath(folder))
        return false;
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        qWarning() << "mount tmpfs on" << folder << "failed:" << qt_error_string(errno);
        return false;
    }
    m_mounts.append(folder);
    return true;
}

void tst_Settings::init()
{
    // The settings file itself is not created here, so a test that writes nothing first starts
    // with a file that doesn't exist.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("settings.ini"));
    HostStub::setSettingsFile(m_file);
}

void tst_Settings::cleanup()
{
    // The store is reset before the unmounting, since the reset may still write to a file that
    // lies on one of these mounts.
    HostStub::reset();
    // MNT_DETACH takes the mount out of the tree at once, even if a file on it is still open; a
    // plain unmount would fail as busy, and the temporary folder could then not be removed.
    for (const QString& folder : qAsConst(m_mounts))
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    m_mounts.clear();
}

void tst_Settings::writeIsInTheFileWhenSetReturns()
{
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    // A second value for the same key must replace the first, both in memory and in the file.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("3"));
    // Slashes around the group name must not make a different group: this value is read back below
    // under plain "Device".
    CommonUtils::SetSettings(QStringLiteral("/Device/"), QStringLiteral("IsMultiMode"),
                             QStringLiteral("true"));
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
             QStringLiteral("3"));
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("IsMultiMode")),
             QStringLiteral("true"));

    // Without anyone asking for a flush, and without waiting.
    const QByteArray text = fileText(m_file);
    // Read directly after the calls above. A store that only queued its writes would pass the
    // GetSettings checks and fail here.
    QVERIFY2(text.contains("ProductType=3") && text.contains("IsMultiMode=true"), text.constData());
}

void tst_Settings::valueSurvivesTheProcessEndingRightAfterTheWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << QStringLiteral("SIGINT") << int(SIGINT);
    QTest::newRow("SIGKILL") << QStringLiteral("SIGKILL") << int(SIGKILL);
    QTest::newRow("abort") << QStringLiteral("abort") << int(SIGABRT);
}

void tst_Settings::valueSurvivesTheProcessEndingRightAfterTheWrite()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QProcess child;
    // The child's output goes straight to the test's own, so its warnings appear in the test log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(SETTINGS_EXIT_CHILD), {m_file, how});
    // Also false if the child could not be started, in which case errorString() says why.
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    // A child that outlives its signal returns 4, which would be a normal exit and fail here.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // After a crash exit on Unix, QProcess gives the signal's number as the exit code, so this
    // tells the intended signal from some other crash.
    QCOMPARE(child.exitCode(), signal);

    const QByteArray text = fileText(m_file);
    QVERIFY2(text.contains("ProductType=2") && text.contains("IsMultiMode=true"), text.constData());
}

void tst_Settings::fileIsWhatQSettingsWrites_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("Device") << QStringLiteral("ProductType")
                           << QStringLiteral("2");
    // A missing key would read back as an empty string too, so for this row it is the comparison
    // of bytes that shows the key was written.
    QTest::newRow("empty") << QStringLiteral("Device") << QStringLiteral("Name") << QString();
    // Unquoted, the comma would make QSettings read a list of two strings, and toString() of such
    // a list is empty; the value has to be written in quotes.
    QTest::newRow("comma") << QStringLiteral("customize") << QStringLiteral("uimtype")
                           << QStringLiteral("UIM, R-UIM");
    // An unquoted semicolon would start a comment and cut the value off after the x.
    QTest::newRow("semicolon and equals")
        << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("x;y=z");
    // The INI reader trims unquoted values, so these spaces last only inside quotes.
    QTest::newRow("outer spaces") << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral(" x ");
    QTest::newRow("quote and backslash")
        << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("say \"C:\\x\"");
    // The escape character is followed by "5f" on purpose: both are hex digits, and written
    // plainly after \x1b they would be read as part of that escape. They have to be escaped as
    // well.
    QTest::newRow("controls") << QStringLiteral("a") << QStringLiteral("b")
                              << QStringLiteral("1\n2\t3\r4\a\b\f\v") + QChar(0x1b) + QStringLiteral("5f");
    // Here the escape for the nul is \0, and a plain 1 after it would be read as a further digit
    // of the same escape.
    QTest::newRow("nul before a hex digit")
        << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("x") + QChar(0) + QStringLiteral("1");
    // A leading @ marks QSettings' typed values, so a string that starts with one is written with
    // the @ doubled; otherwise this text would read back as an invalid variant and not as a
    // string.
    QTest::newRow("at sign") << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("@Invalid()");
    QTest::newRow("non-ASCII") << QStringLiteral("a") << QStringLiteral("b")
                               << QString::fromUtf8(
                                      "Gr\xc3\xbc\xc3\x9f \xe4\xb8\xad\xe6\x96\x87 \xc2\x80\x7f");
    // Keys and section names are escaped differently from values: a space becomes %20, a percent
    // sign %25, and a character above 0xff takes the form %U with four hex digits.
    QTest::newRow("key needs escapes")
        << QStringLiteral("my group") << QString::fromUtf8("k\xc3\xbc%y \xe4\xb8\xad") << QStringLiteral("v");
    // Only the first slash parts section from key; the file has section a with the key b\c.
    QTest::newRow("key with a slash") << QStringLiteral("a") << QStringLiteral("b/c") << QStringLiteral("v");
    // Keys without a group go into the section [General]. The next row's group really has that
    // name, and QSettings writes it as [%General] to keep the two apart.
    QTest::newRow("no group") << QString() << QStringLiteral("top") << QStringLiteral("v");
    QTest::newRow("group named General")
        << QStringLiteral("General") << QStringLiteral("k") << QStringLiteral("v");
}

// A value must read back through QSettings as it was set; the same bytes as
// QSettings' own show that for every form of value at once.
void tst_Settings::fileIsWhatQSettingsWrites()
{
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Without a group there must be no leading slash: the full key of the "no group" row is just
    // "top".
    const QString fullKey = group.isEmpty() ? key : group + QLatin1Char('/') + key;
    // A second key in another section, so that the section order shows too.
    CommonUtils::SetSettings(QStringLiteral("Zeta"), QStringLiteral("last"), QStringLiteral("1"));
    CommonUtils::SetSettings(group, key, value);

    // The reference is built in the same order as the store's file: first Zeta/last, saved when
    // the scope below ends, then the value under test.
    const QString reference = m_dir->filePath(QStringLiteral("reference.ini"));
    {
        QSettings settings(reference, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        settings.setValue(QStringLiteral("Zeta/last"), QStringLiteral("1"));
    }
    QCOMPARE(fileText(m_file), writtenByQSettings(reference, fullKey, value));

    // Reads the store's own file, so that a value both files hold in the same wrong form would
    // still be noticed.
    QSettings onDisk(m_file, QSettings::IniFormat);
    onDisk.setIniCodec("UTF-8");
    QCOMPARE(onDisk.value(fullKey).toString(), value);
}

void tst_Settings::writeKeepsWhatTheFileHeld_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("file") << false;
    QTest::newRow("file named by a link") << true;
}

void tst_Settings::writeKeepsWhatTheFileHeld()
{
    QFETCH(bool, throughLink);
    const QString real = throughLink ? m_dir->filePath(QStringLiteral("real.ini")) : m_file;
    // As a person or another program may have written it.
    QVERIFY(writeFile(real, "; the host's settings\n"
                            "[General]\ntop=1\n"
                            "[%General]\nk=g\n"
                            "[customize]\nuimtype=UIM, R-UIM\nsimtype=\"SIM, USIM\"\n"
                            "[geometry]\nrect=@Rect(1 2 30 40)\nraw=@ByteArray(\\x1\\xff)\n"
                            "sized=@Variant(\\0\\0\\0\\x15\\0\\0\\0\\x3\\0\\0\\0\\x4)\n"
                            "when=\"@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%=\\x8c\\0\\0\\x13\\x88\\0)\"\n"
                            "[Device]\nProductType=1\n"));
    // A mode without access for others, so that a replacement file made with default permissions
    // would usually show in the check below.
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
    if (throughLink)
        QVERIFY(QFile::link(real, m_file));
    // Kept as variants and not as strings, so that a list turned into a string or a size turned
    // into text counts as a difference.
    QHash<QString, QVariant> before;
    {
        QSettings settings(real, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        for (const QString& key : settings.allKeys())
            before.insert(key, settings.value(key));
    }
    // One key in each of [General], [%General] and [Device], two in [customize] and four in
    // [geometry]. This and the next three checks make sure that QSettings understood the sample
    // before it serves as the expectation.
    QCOMPARE(before.size(), 9);
    QCOMPARE(before.value(QStringLiteral("geometry/rect")).toRect(), QRect(1, 2, 30, 40));
    QCOMPARE(before.value(QStringLiteral("geometry/sized")).toSize(), QSize(3, 4));
    QCOMPARE(before.value(QStringLiteral("geometry/when")).toDateTime().time(), QTime(0, 0, 5));

    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));

    // From here on the map is the expected content: the old values with this one replaced.
    before.insert(QStringLiteral("Device/ProductType"), QStringLiteral("2"));
    QSettings after(real, QSettings::IniFormat);
    after.setIniCodec("UTF-8");
    // Equal numbers of keys, together with the loop below, rule out added keys as well as lost
    // ones.
    QCOMPARE(after.allKeys().size(), before.size());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    // Qt keeps one hex digit each for owner, current user, group and others, hence a hex mask.
    // Mode 0640 gives 0x6640 when the owner runs the test.
    QCOMPARE(QFileInfo(real).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                         QFileDevice::ReadGroup);
    // A write that renamed a new file over m_file would replace the link itself and leave real.ini
    // with the old value.
    QCOMPARE(QFileInfo(m_file).isSymLink(), throughLink);
    // No file of the write's own is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::System).size(), throughLink ? 2 : 1);
}

void tst_Settings::pendingWritesReachTheFileAt_data()
{
    QTest::addColumn<int>("when");
    QTest::newRow("flushSettings") << 0;
    QTest::newRow("reset") << 1;
    QTest::newRow("setSettingsFile") << 2;
}

void tst_Settings::pendingWritesReachTheFileAt()
{
    QFETCH(int, when);
    // One written on a worker thread, as the plugin's workers may.
    std::thread worker([] {
        CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"),
                                 QStringLiteral("2"));
    });
    // Joined before the next write, so the two writes come from different threads but never
    // overlap; writesFromTwoThreadsAtOnce covers the overlap.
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
        HostStub::setSettingsFile(other);
        break;
    }
    const QByteArray text = fileText(m_file);
    QVERIFY2(text.contains("ProductType=2") && text.contains("IsMultiMode=true"), text.constData());

    if (when == 2) {
        // The new file doesn't exist yet, so a value here could only be left over in memory from
        // the old file.
        QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
                 QString());
        CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"),
                                 QStringLiteral("7"));
        // Switching back must bring the 2 from m_file, not the 7 just set, while that 7 stays in
        // the other file.
        HostStub::setSettingsFile(m_file);
        QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
                 QStringLiteral("2"));
        QVERIFY(fileText(other).contains("ProductType=7"));
    }
}

void tst_Settings::applicationExitWritesPendingSettings_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("main returns") << QStringLiteral("return");
    QTest::newRow("event loop quits") << QStringLiteral("quit");
    QTest::newRow("written on a worker thread") << QStringLiteral("thread");
}

void tst_Settings::applicationExitWritesPendingSettings()
{
    QFETCH(QString, how);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(SETTINGS_EXIT_CHILD), {m_file, how});
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The child returns 3 if the file lacked the value once its event loop had quit, and 2 for
    // arguments it doesn't know.
    QCOMPARE(child.exitCode(), 0);

    const QByteArray text = fileText(m_file);
    QVERIFY2(text.contains("ProductType=2") && text.contains("IsMultiMode=true"), text.constData());
}

void tst_Settings::unchangedValueLeavesTheFileAlone()
{
    QVERIFY(writeFile(m_file, "[customize]\nuimtype=UIM, R-UIM\n"));
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    QVERIFY(HostStub::flushSettings());
    // With both times far in the past, a later write shows without waiting for the clock to move
    // past the file system's time resolution.
    QVERIFY(backdate(m_file));
    QVERIFY(backdate(m_dir->path()));
    const QDateTime fileTime = modified(m_file);
    const QDateTime dirTime = modified(m_dir->path());
    QVERIFY(fileTime.isValid() && fileTime.date().year() == 2001);

    // The folder's time would show a lock file or a replaced file as well.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    // The file began with this text unquoted, which QSettings takes as a list. Setting the same
    // text must still count as the same value.
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("uimtype"),
                             QStringLiteral("UIM, R-UIM"));
    QVERIFY(HostStub::flushSettings());
    QCOMPARE(modified(m_file), fileTime);
    QCOMPARE(modified(m_dir->path()), dirTime);

    // A value set back before it was written is no change either.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("3"));
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    QVERIFY(HostStub::flushSettings());
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
             QStringLiteral("2"));
    QVERIFY(fileText(m_file).contains("ProductType=2"));

    // An empty value for a key that is not there is a change.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("Name"), QString());
    QVERIFY(HostStub::flushSettings());
    // An empty value still gets its own line; the store has to tell "empty" from "not there",
    // though both read as an empty string.
    QVERIFY(fileText(m_file).contains("Name="));
    QVERIFY(modified(m_file) != fileTime);
}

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
    QTest::newRow("replaced by a rename")
        << QByteArray("[support]\ntype=1\n") << QByteArray("[support]\ntype=3\n[customize]\nsimtype=SIM\n")
        << QStringLiteral("3") << QStringLiteral("SIM");
}

void tst_Settings::fileChangedOnDiskIsReadAgain()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, type);
    QFETCH(QString, simtype);

    // The "created" row has no file at this point, so the store must also remember that there was
    // none.
    if (!before.isEmpty())
        QVERIFY(writeFile(m_file, before));
    // Read once, so that what is in memory is what was there before.
    CommonUtils::GetSettings(QStringLiteral("support"), QStringLiteral("type"));

    if (after.isEmpty()) {
        QVERIFY(QFile::remove(m_file));
    } else if (QTest::currentDataTag() == QLatin1String("replaced by a rename")) {
        // The new file lies in the same folder, so the rename stays within one file system and
        // replaces m_file in a single step.
        const QString next = m_file + QStringLiteral(".next");
        QVERIFY(writeFile(next, after));
        QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_file).constData()) == 0);
    } else {
        QVERIFY(writeFile(m_file, after));
    }

    // For a removed file or a missing key the expected text is a null QString, which compares
    // equal to an empty one.
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("support"), QStringLiteral("type")), type);
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("customize"), QStringLiteral("simtype")), simtype);

    // A write on top keeps what the other writer put there.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    QVERIFY(HostStub::flushSettings());
    QSettings onDisk(m_file, QSettings::IniFormat);
    // In the "removed" row the type is empty, so this also shows that the write did not bring the
    // old value back from memory.
    QCOMPARE(onDisk.value(QStringLiteral("support/type")).toString(), type);
    QCOMPARE(onDisk.value(QStringLiteral("Device/ProductType")).toString(), QStringLiteral("2"));
}

void tst_Settings::writesFromTwoThreadsAtOnce()
{
    const int count = 200;
    // The threads count mismatches and leave the verdict to the main thread, because a failed
    // QCOMPARE inside the lambda would return only from the lambda.
    std::atomic<int> misread{0};
    std::atomic<bool> go{false};
    auto writer = [&](const QString& group) {
        // Both threads wait here until go is set, so that one can't finish before the other has
        // started.
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            const QString value = group + QString::number(i);
            CommonUtils::SetSettings(group, key, value);
            // Both threads write this one key, while the keys k0 to k199 belong to each thread's
            // own group. That is why only the latter can be compared right after the write.
            CommonUtils::SetSettings(QStringLiteral("shared"), QStringLiteral("last"), value);
            if (CommonUtils::GetSettings(group, key) != value)
                ++misread;
        }
    };
    std::thread first(writer, QStringLiteral("first"));
    std::thread second(writer, QStringLiteral("second"));
    go = true;
    // The GUI thread reads meanwhile, and flushes as a host would at a reset.
    for (int i = 0; i < 50; ++i) {
        // The result is not checked, since k0 may or may not be there yet; the read is there to
        // run alongside the writes.
        CommonUtils::GetSettings(QStringLiteral("first"), QStringLiteral("k0"));
        if (i % 10 == 0)
            HostStub::flushSettings();
    }
    // Both threads are joined before the first check: a failing check returns, and destroying a
    // thread that is still joinable ends the program.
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
    const QString last = onDisk.value(QStringLiteral("shared/last")).toString();
    // Either thread may have written last, but each one's final value has i = 199, so only
    // first199 or second199 can remain. An earlier number would mean that an older write had
    // overtaken a newer one.
    QVERIFY2(last == QStringLiteral("first%1").arg(count - 1) ||
                 last == QStringLiteral("second%1").arg(count - 1),
             qPrintable(last));
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("shared"), QStringLiteral("last")), last);
}

void tst_Settings::refusedWriteWarnsOnceWithItsReasonAndIsWrittenLater_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full filesystem") << QStringLiteral("full") << qt_error_string(ENOSPC);
    // Permissions don't stop root, so for root the folder is a file system remounted read-only,
    // and for others a folder without write permission; the system's reason differs accordingly.
    QTest::newRow("read-only folder")
        << QStringLiteral("read-only") << qt_error_string(::geteuid() == 0 ? EROFS : EACCES);
    // No one can write there, root neither.
    QTest::newRow("a file where the folder should be")
        << QStringLiteral("not a folder") << qt_error_string(ENOTDIR);
}

void tst_Settings::refusedWriteWarnsOnceWithItsReasonAndIsWrittenLater()
{
    QFETCH(QString, why);
    QFETCH(QString, reason);

    const QString folder = m_dir->filePath(QStringLiteral("host"));
    const QString file = folder + QStringLiteral("/settings.ini");
    const QByteArray old = "[Device]\nProductType=1\n";
    const QString filler = folder + QStringLiteral("/filler");
    // Each branch below sets up one kind of refusal and stores here how to undo it, so that the
    // checks after them are the same for all rows.
    std::function<bool()> makeWritable;
    if (why == QLatin1String("not a folder")) {
        // A plain file takes the folder's name, so every path below it fails with ENOTDIR.
        QVERIFY(writeFile(folder, "not a folder"));
        makeWritable = [folder] { return QFile::remove(folder); };
    } else if (why == QLatin1String("full")) {
        if (!m_canMount)
            QSKIP(qPrintable(m_whyNoMount));
        // Small on purpose: 64k holds at most 16 blocks of 4096 bytes, so filling it takes no time
        // and leaves the real disk alone.
        QVERIFY(mountTmpfs(folder, "size=64k,mode=0755"));
        // Written before the space runs out, so there is old content that a refused write could
        // damage.
        QVERIFY(writeFile(file, old));
        QFile fill(filler);
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // The flush makes QFile hand each block to the system. Without it the block could sit in
        // the buffer and the lack of space would show late.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
        fill.close();
        makeWritable = [filler] { return QFile::remove(filler); };
    } else if (::geteuid() != 0) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(file, old));
        // This forbids adding or renaming entries in the folder, while the file in it stays
        // writable; the refusal expected here comes from the write needing a new entry.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        makeWritable = [folder] { return ::chmod(QFile::encodeName(folder).constData(), 0755) == 0; };
    } else {
        // Root writes into any folder whose file system lets it.
        if (!m_canMount)
            QSKIP(qPrintable(m_whyNoMount));
        QVERIFY(mountTmpfs(folder, "size=64k,mode=0755"));
        QVERIFY(writeFile(file, old));
        const QByteArray path = QFile::encodeName(folder);
        // The old file is in place before this remount, since nothing can be added afterwards.
        QVERIFY(::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        // The same remount without MS_RDONLY makes the file system writable again.
        makeWritable = [path] {
            return ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT, nullptr) == 0;
        };
    }
    // Empty in the "not a folder" row, where the file can't exist; the comparison below then shows
    // only that it still can't be read.
    const QByteArray before = fileText(file);
    HostStub::setSettingsFile(file);

    HostWarnings warnings;
    const QStringList refused = {QStringLiteral("settings not written to ") + file, reason};
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("IsMultiMode"), QStringLiteral("true"));
    // The flush has to report that the values are not on disk, and the file must hold exactly its
    // old bytes, not a truncated or half-written version.
    QVERIFY(!HostStub::flushSettings());
    QCOMPARE(fileText(file), before);
    // Two writes and a flush have been refused by now, yet there is one warning. The next check
    // makes sure that no differently worded one was added.
    QVERIFY2(HostWarnings::count(refused) == 1, qPrintable(HostWarnings::all()));
    QCOMPARE(HostWarnings::count({QStringLiteral("settings")}), 1);
    // Kept in memory meanwhile.
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
             QStringLiteral("2"));

    QVERIFY(makeWritable());
    // Someone else writes the file meanwhile: the flush keeps that too.
    QVERIFY(QDir().mkpath(folder));
    // This holds the old ProductType=1 and a new section. The flush must merge key by key: its own
    // 2 wins over the 1, and key=1 stays.
    QVERIFY(writeFile(file, old + "[other]\nkey=1\n"));
    QVERIFY(HostStub::flushSettings());
    const QByteArray text = fileText(file);
    QVERIFY2(text.contains("ProductType=2") && text.contains("IsMultiMode=true") && text.contains("key=1"),
             text.constData());
    // The end of the trouble is reported once too, which brings the total below to two: one
    // refusal and one recovery.
    QVERIFY2(HostWarnings::count({QStringLiteral("settings written to ") + file, QStringLiteral("again")}) ==
                 1,
             qPrintable(HostWarnings::all()));
    QCOMPARE(HostWarnings::count({QStringLiteral("settings")}), 2);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
