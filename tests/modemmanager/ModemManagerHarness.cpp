/*
 * Runs the processes a ModemManager test needs and talks to them over a private D-Bus. startBus()
 * comes first: it sets the address and the named connection that the later calls use. On that bus
 * either startDaemon() or startMock() puts up a process that owns the ModemManager name, and both
 * return only once the name is there. addModem() starts a responder and hands its socket to the
 * daemon; runProbe() and mock() run short-lived clients and collect their output. stop() takes it
 * all down in reverse, because waiting for the name to go needs a bus that still answers.
 */
#include "ModemManagerHarness.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
// QtDBus keeps connections by name for the whole process. bus() finds the private one by this
// name, so two harnesses alive at once would share it.
const QString kConnection = QStringLiteral("modemmanager-harness");

// Returns the tool's full path, or an empty string. The extra folders are searched only when PATH
// has no match, since an ordinary user's PATH often leaves out sbin.
QString findTool(const QString& name, const QStringList& extra = {})
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, extra);
    return found;
}

} // namespace

// The group is ended here, while the QProcess part still exists; QProcess's own destructor would
// kill the direct child alone.
HarnessProcess::~HarnessProcess()
{
    killGroup();
}

void HarnessProcess::setupChildProcess()
{
    // In the child, before exec: a group of its own, killed with the test.
    setpgid(0, 0);
    // The setting survives exec but is not inherited by processes the child forks; those are
    // reached through the group.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Asks the whole group to end and kills it if the child is still there after 3 s, so a call blocks
// for about 6 s at most. Does nothing when the process never started or has already ended.
void HarnessProcess::killGroup()
{
    if (state() == QProcess::NotRunning)
        return;
    const pid_t pid = pid_t(processId());
    // A pid of 0 must not get through: kill(0, ...) signals the caller's own group, which is the
    // test itself. The negative pid names the group because setupChildProcess() made the child its
    // leader.
    if (pid > 0) {
        ::kill(-pid, SIGTERM);
        if (!waitForFinished(3000)) {
            ::kill(-pid, SIGKILL);
            waitForFinished(3000);
        }
    }
}

ModemManagerHarness::ModemManagerHarness() = default;

ModemManagerHarness::~ModemManagerHarness()
{
    stop();
}

// ORVA_MM_DAEMON wins over the installed daemon. If it names something that cannot be run the
// result is empty, with no fallback, so a mistyped path shows up as a missing tool.
QString ModemManagerHarness::daemonPath()
{
    const QString given = qEnvironmentVariable("ORVA_MM_DAEMON");
    if (!given.isEmpty())
        return QFileInfo(given).isExecutable() ? given : QString();
    return findTool(QStringLiteral("ModemManager"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

QString ModemManagerHarness::missingTools()
{
    if (daemonPath().isEmpty())
        return QStringLiteral("the ModemManager binary is not installed (package modemmanager; "
                              "scripts/install-deps.sh installs it)");
    if (findTool(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon is not installed (package dbus-daemon)");
    return QString();
}

bool ModemManagerHarness::startBus(QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // Set before anything starts, so busAddress() has it even if the bus then fails. A folder
    // /tmp/x gives "unix:path=/tmp/x/bus".
    m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
    m_bus = std::make_unique<HarnessProcess>();
    m_bus->setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the process QProcess knows is the bus itself, which killGroup() relies on.
    // --print-address=1 writes the address to standard output, the line awaited below.
    m_bus->start(findTool(QStringLiteral("dbus-daemon")),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                  QStringLiteral("--address=") + m_address, QStringLiteral("--print-address=1")});
    if (!m_bus->waitForStarted(5000)) {
        *error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    // It prints its address once it listens.
    const QDeadlineTimer deadline(10000);
    // canReadLine() turns true only with a complete line, so part of an address does not end the
    // wait.
    while (!m_bus->canReadLine() && !deadline.hasExpired())
        m_bus->waitForReadyRead(200);
    if (!m_bus->canReadLine()) {
        *error = QStringLiteral("dbus-daemon did not start listening");
        return false;
    }
    QDBusConnection connection = QDBusConnection::connectToBus(m_address, kConnection);
    if (!connection.isConnected()) {
        *error = QStringLiteral("cannot connect to the private bus: ") + connection.lastError().message();
        return false;
    }
    return true;
}

QDBusConnection ModemManagerHarness::bus() const
{
    // Looks the connection up by name; before startBus() or after stop() the result is simply not
    // connected.
    return QDBusConnection(kConnection);
}

bool ModemManagerHarness::daemonRunning() const
{
    // A frozen daemon still counts as running, since SIGSTOP does not end the process. That lets
    // freezeDaemon(false) reach it again.
    return m_daemon && m_daemon->state() == QProcess::Running;
}

void ModemManagerHarness::freezeDaemon(bool frozen)
{
    if (daemonRunning())
        ::kill(pid_t(m_daemon->processId()), frozen ? SIGSTOP : SIGCONT);
}

// Begins with stopDaemon(), so the responders of the run before end too and their modems must be
// added again.
bool ModemManagerHarness::startDaemon(QString* error)
{
    stopDaemon();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // --test-session makes the daemon use the session bus, and this variable makes the private bus
    // that session bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_daemon = std::make_unique<HarnessProcess>();
    m_daemon->setProcessEnvironment(environment);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setStandardErrorFile(QProcess::nullDevice());
    ++m_daemonRuns;
    // --test-enable exports the Test interface that addModem() calls. Without udev and automatic
    // scanning the daemon leaves the machine's real ports alone.
    m_daemon->start(daemonPath(), {QStringLiteral("--test-session"), QStringLiteral("--test-enable"),
                                   QStringLiteral("--test-no-udev"), QStringLiteral("--no-auto-scan"),
                                   QStringLiteral("--log-level=INFO"),
                                   QStringLiteral("--log-file=") + m_dir.filePath(QStringLiteral("mm.log"))});
    if (!m_daemon->waitForStarted(5000)) {
        *error = QStringLiteral("ModemManager did not start: ") + m_daemon->errorString();
        return false;
    }
    if (waitForName(*m_daemon, QStringLiteral("ModemManager"), error))
        return true;
    // Only a daemon that ended gets its log added; after a timeout the message from waitForName()
    // stands alone.
    if (m_daemon->state() != QProcess::Running)
        *error += QStringLiteral("; its log:\n") + daemonLog();
    return false;
}

// Polls until the ModemManager name has an owner, for 30 s at most, and gives up early once the
// process has ended. It does not check who owns the name, so an earlier owner must be gone first.
bool ModemManagerHarness::waitForName(HarnessProcess& process, const QString& what, QString* error)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (bus().interface()->isServiceRegistered(kService))
            return true;
        if (process.state() != QProcess::Running) {
            *error = what + QStringLiteral(" ended at once");
            return false;
        }
        // Serves as the pause between polls. It returns as soon as the process ends, and it lets
        // QProcess update state() although no event loop runs here.
        process.waitForFinished(100);
    }
    *error = what + QStringLiteral(" did not take its name on the bus within 30 s");
    return false;
}

void ModemManagerHarness::waitForNameGone()
{
    // The name is gone once the bus noticed the process end.
    const QDeadlineTimer deadline(10000);
    // Without this wait the next waitForName() could take the old owner's name for the new one's.
    // The connection is tested first, so with no bus the loop ends at once.
    while (bus().isConnected() && bus().interface()->isServiceRegistered(kService) && !deadline.hasExpired())
        QThread::msleep(20);
}

QString ModemManagerHarness::missingMock()
{
    if (findTool(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon is not installed (package dbus-daemon)");
    QProcess python;
    python.start(QStringLiteral(MOCK_PYTHON), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    // A python that cannot be started also lands here, since waitForFinished() then returns false.
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return QStringLiteral(MOCK_PYTHON " cannot import dbusmock (package python3-dbusmock; "
                                          "scripts/install-deps.sh installs it)");
    return QString();
}

// Puts dbusmock on the bus under the daemon's own name, so the daemon has to be stopped before
// this is called.
bool ModemManagerHarness::startMock(QString* error)
{
    stopMock();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_mock = std::make_unique<HarnessProcess>();
    m_mock->setProcessEnvironment(environment);
    m_mock->setStandardOutputFile(QProcess::nullDevice());
    m_mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The first -m is python's and runs the dbusmock module; the second is dbusmock's and makes
    // the object an ObjectManager.
    m_mock->start(QStringLiteral(MOCK_PYTHON), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                QStringLiteral("--session"), QStringLiteral("-m"), kService,
                                                QStringLiteral("/org/freedesktop/ModemManager1"), kService});
    if (!m_mock->waitForStarted(5000)) {
        *error = QStringLiteral("dbusmock did not start: ") + m_mock->errorString();
        return false;
    }
    return waitForName(*m_mock, QStringLiteral("dbusmock"), error);
}

bool ModemManagerHarness::mock(const QString& statements, QString* error)
{
    QProcess client;
    // Merged, so that a python traceback ends up in *error with the rest of the output.
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(MOCK_PYTHON), {QStringLiteral(MOCK_CLIENT), m_address, statements});
    if (!client.waitForFinished(60000)) {
        client.kill();
        client.waitForFinished();
        *error = QStringLiteral("the dbusmock client did not finish: ") + statements;
        return false;
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        *error = QStringLiteral("the dbusmock client failed on ") + statements + QLatin1Char('\n') +
                 QString::fromUtf8(client.readAll());
        return false;
    }
    return true;
}

// Blocks until the probe ends or the time is up. After a timeout Probe holds the output so far
// with ended false, and the destructor of `process` kills the probe.
ModemManagerHarness::Probe ModemManagerHarness::runProbe(const QStringList& arguments, int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVA_MM_BUS"), m_address);
    // The level in front, so that warnings stand apart from debug lines.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                       QStringLiteral("%{type} %{category}: %{message}"));
    HarnessProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SDK_PROBE), arguments);
    Probe probe;
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs);
    probe.ended = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    probe.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    probe.errors = QString::fromUtf8(process.readAllStandardError());
    // Matches QT_MESSAGE_PATTERN above and has to change with it: "warning
    // devicemgr.sdk.modemmanager: text" is kept as "text".
    const QString warning = QStringLiteral("warning devicemgr.sdk.modemmanager: ");
    for (const QString& line : probe.errors.split(QLatin1Char('\n'))) {
        if (line.startsWith(warning))
            probe.warnings << line.mid(warning.size());
    }
    return probe;
}

void ModemManagerHarness::stopMock()
{
    if (!m_mock)
        return;
    m_mock->killGroup();
    m_mock.reset();
    waitForNameGone();
}

void ModemManagerHarness::stopDaemon()
{
    // A stopped process does not act on SIGTERM until it is resumed, so killGroup() would sit out
    // its 3 s before SIGKILL.
    freezeDaemon(false);
    if (m_daemon) {
        m_daemon->killGroup();
        m_daemon.reset();
    }
    for (const auto& responder : m_responders)
        responder->killGroup();
    m_responders.clear();
    waitForNameGone();
}

// Success means the daemon accepted the profile. The modem appears on the bus only after probing,
// so callers wait for it themselves.
bool ModemManagerHarness::addModem(const QString& id, const QStringList& options, QString* error)
{
    const QString socket = m_dir.filePath(id);
    auto responder = std::make_shared<HarnessProcess>();
    responder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    responder->start(QStringLiteral(AT_RESPONDER), QStringList{QStringLiteral("--socket"), socket} + options);
    const QDeadlineTimer deadline(10000);
    while (!responder->canReadLine() && responder->state() != QProcess::NotRunning && !deadline.hasExpired())
        responder->waitForReadyRead(200);
    // On this path `responder` holds the only reference, so returning destroys it and kills its
    // group.
    if (!responder->canReadLine() || responder->readLine().trimmed() != "ready") {
        *error = QStringLiteral("the AT responder did not start");
        return false;
    }
    // Stored before the daemon is asked, so a responder whose SetProfile fails lives until
    // stopDaemon() or closeModem(). An id used twice replaces the earlier responder, which ends
    // with its last reference.
    m_responders.insert(id, responder);
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/ModemManager1"),
        QStringLiteral("org.freedesktop.ModemManager1.Test"), QStringLiteral("SetProfile"));
    message.setArguments({id, QStringLiteral("generic"), QStringList{socket}});
    const QDBusMessage reply = bus().call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("Test.SetProfile failed: ") + reply.errorMessage();
        return false;
    }
    return true;
}

void ModemManagerHarness::closeModem(const QString& id)
{
    // take() gives a null pointer for an unknown id, which makes the call a no-op.
    if (const std::shared_ptr<HarnessProcess> responder = m_responders.take(id))
        responder->killGroup();
}

QString ModemManagerHarness::daemonLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("mm.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Only the last 3000 bytes, which keeps a failure message readable.
    return QString::fromUtf8(file.readAll().right(3000));
}

void ModemManagerHarness::stop()
{
    stopMock();
    stopDaemon();
    if (m_bus) {
        QDBusConnection::disconnectFromBus(kConnection);
        m_bus->killGroup();
        m_bus.reset();
    }
}
