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
const QString kConnection = QStringLiteral("modemmanager-harness");

QString findTool(const QString& name, const QStringList& extra = {})
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, extra);
    return found;
}

} // namespace

HarnessProcess::~HarnessProcess()
{
    killGroup();
}

void HarnessProcess::setupChildProcess()
{
    // In the child, before exec: a group of its own, killed with the test.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void HarnessProcess::killGroup()
{
    if (state() == QProcess::NotRunning)
        return;
    const pid_t pid = pid_t(processId());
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
    m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
    m_bus = std::make_unique<HarnessProcess>();
    m_bus->setProcessChannelMode(QProcess::SeparateChannels);
    m_bus->start(findTool(QStringLiteral("dbus-daemon")),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                  QStringLiteral("--address=") + m_address, QStringLiteral("--print-address=1")});
    if (!m_bus->waitForStarted(5000)) {
        *error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    // It prints its address once it listens.
    const QDeadlineTimer deadline(10000);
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
    return QDBusConnection(kConnection);
}

bool ModemManagerHarness::daemonRunning() const
{
    return m_daemon && m_daemon->state() == QProcess::Running;
}

void ModemManagerHarness::freezeDaemon(bool frozen)
{
    if (daemonRunning())
        ::kill(pid_t(m_daemon->processId()), frozen ? SIGSTOP : SIGCONT);
}

bool ModemManagerHarness::startDaemon(QString* error)
{
    stopDaemon();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_daemon = std::make_unique<HarnessProcess>();
    m_daemon->setProcessEnvironment(environment);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setStandardErrorFile(QProcess::nullDevice());
    ++m_daemonRuns;
    m_daemon->start(daemonPath(), {QStringLiteral("--test-session"), QStringLiteral("--test-enable"),
                                   QStringLiteral("--test-no-udev"), QStringLiteral("--no-auto-scan"),
                                   QStringLiteral("--log-level=INFO"),
                                   QStringLiteral("--log-file=") + m_dir.filePath(QStringLiteral("mm.log"))});
    if (!m_daemon->waitForStarted(5000)) {
        *error = QStringLiteral("ModemManager did not start: ") + m_daemon->errorString();
        return false;
    }
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (bus().interface()->isServiceRegistered(kService))
            return true;
        if (m_daemon->state() != QProcess::Running) {
            *error = QStringLiteral("ModemManager ended at once; its log:\n") + daemonLog();
            return false;
        }
        m_daemon->waitForFinished(100);
    }
    *error = QStringLiteral("ModemManager did not take its name on the bus within 30 s");
    return false;
}

void ModemManagerHarness::stopDaemon()
{
    freezeDaemon(false);
    if (m_daemon) {
        m_daemon->killGroup();
        m_daemon.reset();
    }
    for (const auto& responder : m_responders)
        responder->killGroup();
    m_responders.clear();
    // The name is gone once the bus noticed the process end.
    const QDeadlineTimer deadline(10000);
    while (bus().isConnected() && bus().interface()->isServiceRegistered(kService) && !deadline.hasExpired())
        QThread::msleep(20);
}

bool ModemManagerHarness::addModem(const QString& id, const QStringList& options, QString* error)
{
    const QString socket = m_dir.filePath(id);
    auto responder = std::make_shared<HarnessProcess>();
    responder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    responder->start(QStringLiteral(AT_RESPONDER), QStringList{QStringLiteral("--socket"), socket} + options);
    const QDeadlineTimer deadline(10000);
    while (!responder->canReadLine() && responder->state() != QProcess::NotRunning && !deadline.hasExpired())
        responder->waitForReadyRead(200);
    if (!responder->canReadLine() || responder->readLine().trimmed() != "ready") {
        *error = QStringLiteral("the AT responder did not start");
        return false;
    }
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
    if (const std::shared_ptr<HarnessProcess> responder = m_responders.take(id))
        responder->killGroup();
}

QString ModemManagerHarness::daemonLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("mm.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll().right(3000));
}

void ModemManagerHarness::stop()
{
    stopDaemon();
    if (m_bus) {
        QDBusConnection::disconnectFromBus(kConnection);
        m_bus->killGroup();
        m_bus.reset();
    }
}
