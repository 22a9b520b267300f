/*
 * Keeps a cache of ModemManager's modems in step with the daemon over D-Bus and turns its changes
 * into the SDK's events. start() subscribes to the signals and then scans; signals and replies
 * pass a signature check, go into the backend's modem list, and then advance() and
 * postRadioChange() work out which events are due. Work for the daemon comes in as jobs through
 * queue(), which JobRunner takes off and runs against the Worker with blocking calls. The list and
 * the start-up state are shared under the backend's mutex, which is not held across a D-Bus call
 * or a post, so a modem has to be looked up again by path after either.
 */
#include "Worker.h"

#include "ModemManagerNames.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>

#include <algorithm>

namespace OrvaMm {

namespace {

// Limits the reads (GetAll, GetManagedObjects); actions bring their own timeout.
constexpr int kReadTimeoutMs = 10000;
// ModemManager drops a modem and probes it again when its SIM locks itself
// (the last wrong PIN); within this time after a SIM action that is the same
// device, not a removal.
constexpr int kActionEchoMs = 3000;
// How long a dropped modem keeps its place in the list before it is removed for good.
constexpr int kReprobeMs = 20000;
// How long an action waits for the current modem to come back. It is shorter than kReprobeMs, so
// an action can go on while the entry is still kept and marked as vanishing.
constexpr int kReprobeWaitMs = 10000;

// Event data is made of such four-byte words in the machine's own byte order: on a little-endian
// one, word(1) gives 01 00 00 00.
QByteArray word(quint32 value)
{
    // This constructor copies the bytes, so the pointer to the parameter need not outlive the
    // call.
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// The D-Bus signature of a value as QtDBus hands it over: the containers it
// has no Qt type for stay a QDBusArgument, which knows its own.
QString signatureOf(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    // Null for a type QtDBus does not know. The empty string made of it equals none of the
    // signatures asked for, so such a value ends up as unknown.
    const char* signature = QDBusMetaType::typeToSignature(value.userType());
    return signature ? QString::fromLatin1(signature) : QString();
}

// Whether a value has the type ModemManager's API gives it. Anyone who owns
// the daemon's name can send anything, and reading a value as another type
// takes the process down inside libdbus: a value of another type is never
// read, only traced, and counts as unknown.
bool typed(const QString& object, const QString& name, const QVariant& value, const char* signature)
{
    const QString actual = signatureOf(value);
    if (actual == QLatin1String(signature))
        return true;
    qCWarning(lcOrvaMm).noquote() << QStringLiteral(
                                         "ModemManager sent %1 of %2 as \"%3\", not \"%4\"; read as unknown")
                                         .arg(name, object, actual, QLatin1String(signature));
    return false;
}

// The value as T if it has the signature, else `unknown`.
template <typename T>
T read(const QString& object, const QString& name, const QVariant& value, const char* signature, T unknown)
{
    // The cast runs only after the check. qdbus_cast takes both forms a value can come in, a plain
    // Qt type or a QDBusArgument still to be unpacked.
    return typed(object, name, value, signature) ? qdbus_cast<T>(value) : unknown;
}

// A message (a signal or a reply) is read only with the signature that
// ModemManager's API gives it.
bool typed(const QDBusMessage& message, const QString& what, const char* signature)
{
    if (message.signature() == QLatin1String(signature))
        return true;
    qCWarning(lcOrvaMm).noquote() << QStringLiteral("ModemManager's %1 came as \"%2\", not \"%3\"; not read")
                                         .arg(what, message.signature(), QLatin1String(signature));
    return false;
}

bool typedSignal(const QDBusMessage& message, const char* signature)
{
    return typed(message, message.member() + QStringLiteral(" signal of ") + message.path(), signature);
}

// D-Bus has no empty object path, so "/" stands for "no object". It becomes an empty string here,
// and the rest of the code tests for a missing SIM with isEmpty().
QString pathOf(const QDBusObjectPath& value)
{
    return value.path() == QLatin1String("/") ? QString() : value.path();
}

} // namespace

// Changes only the fields whose keys are present, so the same code serves a full GetAll answer and
// the few entries of a PropertiesChanged signal. A value of the wrong type resets its field to
// unknown instead of leaving the old value. For a modem already in the backend's list, the caller
// holds the backend's mutex.
void applyModem(Modem& modem, const QString& iface, const QVariantMap& properties)
{
    const QString& object = modem.path;
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (iface == kModemIface) {
            if (key == QLatin1String("State")) {
                modem.state = read<int>(object, key, value, "i", StateUnknown);
            } else if (key == QLatin1String("StateFailedReason")) {
                modem.failedReason = read<uint>(object, key, value, "u", FailedUnknown);
            } else if (key == QLatin1String("UnlockRequired")) {
                modem.unlockRequired = read<uint>(object, key, value, "u", LockUnknown);
            } else if (key == QLatin1String("UnlockRetries")) {
                // No count is known: none is made up.
                modem.retries = read<QMap<uint, uint>>(object, key, value, "a{uu}", {});
            } else if (key == QLatin1String("Sim")) {
                // The flag keeps two cases with an empty path apart: "/" means the daemon says
                // there is no SIM (known, empty), a value of another type means nothing is known
                // (not known, empty).
                modem.simKnown = typed(object, key, value, "o");
                modem.simPath = modem.simKnown ? pathOf(qdbus_cast<QDBusObjectPath>(value)) : QString();
            } else if (key == QLatin1String("Manufacturer")) {
                modem.manufacturer = read<QString>(object, key, value, "s", {});
            } else if (key == QLatin1String("Model")) {
                modem.model = read<QString>(object, key, value, "s", {});
            } else if (key == QLatin1String("Device")) {
                modem.device = read<QString>(object, key, value, "s", {});
            } else if (key == QLatin1String("CurrentCapabilities")) {
                modem.capabilities = read<uint>(object, key, value, "u", 0);
            }
        } else if (iface == kModem3gppIface) {
            if (key == QLatin1String("EnabledFacilityLocks")) {
                // Zero is a valid answer, no locks enabled, so whether the value is known is kept
                // in a flag of its own.
                modem.facilityLocksKnown = typed(object, key, value, "u");
                modem.facilityLocks = modem.facilityLocksKnown ? qdbus_cast<uint>(value) : 0;
            } else if (key == QLatin1String("PacketServiceState")) {
                modem.packetService = read<uint>(object, key, value, "u", 0);
            }
        } else if (iface == kModemCdmaIface) {
            // One property of this interface, whichever it is, marks the modem as CDMA; nothing in
            // this function takes the mark back.
            modem.cdma = true;
            if (key == QLatin1String("ActivationState"))
                modem.activationState = read<uint>(object, key, value, "u", 0);
            else if (key == QLatin1String("Esn"))
                modem.esn = read<QString>(object, key, value, "s", {});
            else if (key == QLatin1String("Meid"))
                modem.meid = read<QString>(object, key, value, "s", {});
        }
    }
}

// Like applyModem(), touches only what the map holds. It serves the private copy that readSim()
// fills and, under the mutex, the listed modem when a SIM signal comes in.
void applySim(Modem& modem, const QVariantMap& properties)
{
    const QString& object = modem.simPath;
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        if (it.key() == QLatin1String("Imsi"))
            modem.imsi = read<QString>(object, it.key(), it.value(), "s", {});
        else if (it.key() == QLatin1String("Gid1"))
            modem.gid1 = read<QByteArray>(object, it.key(), it.value(), "ay", {});
        else if (it.key() == QLatin1String("Gid2"))
            modem.gid2 = read<QByteArray>(object, it.key(), it.value(), "ay", {});
    }
}

// The output is written only when true is returned; the matching signature also guarantees that
// the argument is there.
bool readManagedObjects(const QDBusMessage& reply, ManagedObjects* objects)
{
    if (!typed(reply, QStringLiteral("answer to GetManagedObjects"), "a{oa{sa{sv}}}"))
        return false;
    *objects = qdbus_cast<ManagedObjects>(reply.arguments().value(0));
    return true;
}

bool readProperties(const QDBusMessage& reply, const QString& object, QVariantMap* properties)
{
    if (!typed(reply, QStringLiteral("answer to GetAll of ") + object, "a{sv}"))
        return false;
    *properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    return true;
}

// The signature check comes before at(0) and at(1): a message with fewer arguments has another
// signature and is turned away, so both indexes are in range.
bool readInterfacesAdded(const QDBusMessage& signal, QDBusObjectPath* path, InterfaceMap* interfaces)
{
    if (!typedSignal(signal, "oa{sa{sv}}"))
        return false;
    *path = qdbus_cast<QDBusObjectPath>(signal.arguments().at(0));
    *interfaces = qdbus_cast<InterfaceMap>(signal.arguments().at(1));
    return true;
}

bool readInterfacesRemoved(const QDBusMessage& signal, QDBusObjectPath* path, QStringList* interfaces)
{
    if (!typedSignal(signal, "oas"))
        return false;
    *path = qdbus_cast<QDBusObjectPath>(signal.arguments().at(0));
    *interfaces = qdbus_cast<QStringList>(signal.arguments().at(1));
    return true;
}

// The third argument, the names of properties invalidated without a new value, counts for the
// signature but is not read out: only changes that carry a value reach the cache.
bool readPropertiesChanged(const QDBusMessage& signal, QString* iface, QVariantMap* changed)
{
    if (!typedSignal(signal, "sa{sv}as"))
        return false;
    *iface = qdbus_cast<QString>(signal.arguments().at(0));
    *changed = qdbus_cast<QVariantMap>(signal.arguments().at(1));
    return true;
}

namespace {

// The number at the end of an object path: ".../Modem/3" gives 3. Without a slash the whole string
// is tried, and what is not a number gives 0.
int indexOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    bool ok = false;
    const int index = path.mid(slash + 1).toInt(&ok);
    return ok ? index : 0;
}

// Opens a connection under a name of its own, apart from the process-wide
// QDBusConnection::systemBus(), so that finish() can close it without cutting off other users of
// the bus. A choice other than "system" or "session" is taken as a bus address.
QDBusConnection openBus()
{
    const QString choice = qEnvironmentVariable("ORVA_MM_BUS");
    const QString name = QStringLiteral("orvasdk-modemmanager");
    if (choice.isEmpty() || choice == QLatin1String("system"))
        return QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    if (choice == QLatin1String("session"))
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return QDBusConnection::connectToBus(choice, name);
}

} // namespace

// The name given to m_bus belongs to no open connection, so it stays unconnected until start()
// replaces it. The runner is a child of the worker and is deleted with it.
Worker::Worker(Backend& backend)
    : m_backend(backend), m_bus(QStringLiteral("orvasdk-modemmanager-unconnected")),
      m_jobs(new JobRunner(this))
{
}

// The runner is a QObject apart from the worker so that its queued calls have another receiver:
// flush() delivers only the worker's own events, and thus starts no job in the middle of a
// blocking call.
JobRunner::JobRunner(Worker* worker) : QObject(worker), m_worker(worker) {}

void JobRunner::runJobs()
{
    // Empties the queue in one go. A call queued for a job that an earlier call has already taken
    // finds nothing and returns.
    while (const std::shared_ptr<Job> job = m_worker->takeJob()) {
        {
            // Locked only to look at the flag and let go before the work runs, so the job's mutex
            // stays free during a long D-Bus call. An abandoned job is skipped without being
            // marked finished.
            std::lock_guard<std::mutex> lock(job->mutex);
            if (job->abandoned)
                continue;
        }
        const int status = job->work(*m_worker);
        // Status and finished are set under the same lock, so whoever wakes on the condition and
        // sees finished also sees the right status.
        std::lock_guard<std::mutex> lock(job->mutex);
        // The job may hold a code: dropped now, not when the last owner goes.
        job->work = nullptr;
        job->status = status;
        job->finished = true;
        job->done.notify_all();
    }
}

void Worker::queue(const std::shared_ptr<Job>& job)
{
    {
        // The job goes into the queue before the call is posted, so the call finds it unless an
        // earlier one took it. The lock ends before posting, as takeJob() needs the same mutex.
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_jobQueue.push_back(job);
    }
    QMetaObject::invokeMethod(m_jobs, "runJobs", Qt::QueuedConnection);
}

std::shared_ptr<Job> Worker::takeJob()
{
    // Null means an empty queue and ends the loop in runJobs().
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (m_jobQueue.empty())
        return nullptr;
    std::shared_ptr<Job> job = m_jobQueue.front();
    m_jobQueue.pop_front();
    return job;
}

Worker::~Worker() = default;

void Worker::start()
{
    m_bus = openBus();
    // While this is false, call() answers with an error instead of using the bus.
    m_connected = m_bus.isConnected();
    if (!m_connected) {
        qCWarning(lcOrvaMm) << "no D-Bus connection for ModemManager:" << m_bus.lastError().message();
        return;
    }
    // Covers the daemon starting, stopping or crashing while the SDK is loaded: a start scans
    // again, an end removes all modems.
    m_watcher = new QDBusServiceWatcher(
        kService, m_bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &Worker::onServiceRegistered);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &Worker::onServiceUnregistered);
    // The slots take the message as it came and check its signature: typed
    // slots would have QtDBus read arguments of any signature as theirs.
    // QDBusConnection::connect knows a slot only by its name, hence SLOT().
    m_bus.connect(kService, kManagerPath, kObjectManagerIface, QStringLiteral("InterfacesAdded"), this,
                  SLOT(onInterfacesAdded(QDBusMessage)));
    m_bus.connect(kService, kManagerPath, kObjectManagerIface, QStringLiteral("InterfacesRemoved"), this,
                  SLOT(onInterfacesRemoved(QDBusMessage)));
    // Every modem and SIM object: an empty path matches them all.
    m_bus.connect(kService, QString(), kPropertiesIface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QDBusMessage)));
    // Last, with the subscriptions in place: a modem that appears during the scan is signalled,
    // and one that comes both ways is listed once, as addModem() drops the second.
    scan();
}

void Worker::finish()
{
    // Where start() got no connection there is no watcher and nothing to close.
    if (m_connected) {
        delete m_watcher;
        m_watcher = nullptr;
        QDBusConnection::disconnectFromBus(m_bus.name());
        // From here on call() refuses, so nothing uses the closed connection.
        m_connected = false;
    }
    // Deleted as the thread ends, not inside its own call.
    deleteLater();
    QThread::currentThread()->quit();
}

// Blocks the thread until the reply or the timeout. With flushSignals, the signals that arrived
// meanwhile are applied before the return, so the cache may have changed under the caller and the
// modem in question may be gone. The mutex must not be held here, because the slots that flush()
// runs lock it too.
QDBusMessage Worker::call(const QString& path, const QString& iface, const QString& method,
                          const QVariantList& args, int timeoutMs, bool flushSignals)
{
    // An error message like one from the daemon, so callers handle a missing bus and a failed call
    // in the same way.
    if (!m_connected)
        return QDBusMessage::createError(QDBusError::Disconnected, QStringLiteral("no D-Bus connection"));
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, iface, method);
    message.setArguments(args);
    // QDBus::Block runs no event loop: timers and queued jobs wait until the reply is there.
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, timeoutMs);
    if (flushSignals)
        flush();
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCDebug(lcOrvaMm) << method << "failed:" << reply.errorName();
    return reply;
}

// Lack of permission has a status of its own; any other error, a timeout or a lost connection
// included, is a plain failure.
int Worker::statusOf(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return ORVA_ERROR_SUCCESS;
    if (reply.errorName() == kErrorPrefix + QLatin1String("Core.Unauthorized"))
        return ORVA_ERROR_NO_PRIVILEGE;
    return ORVA_ERROR_FAILED;
}

// Applies the signals that QtDBus queued to this object while a call
// blocked, in the order they came; jobs queued to m_jobs wait their turn.
void Worker::flush()
{
    // The event type limits this to queued slot calls; a deleteLater() posted to the worker stays
    // pending.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void Worker::scan()
{
    const QDBusMessage reply =
        call(kManagerPath, kObjectManagerIface, QStringLiteral("GetManagedObjects"), {}, kReadTimeoutMs);
    // Any error, a timeout too, counts as no daemon. An answer with the wrong signature still
    // counts as a daemon, though nothing is read from it.
    m_daemonPresent = reply.type() == QDBusMessage::ReplyMessage;
    if (!m_daemonPresent) {
        qCDebug(lcOrvaMm) << "ModemManager is not running";
        return;
    }
    ManagedObjects objects;
    if (!readManagedObjects(reply, &objects))
        return;
    // Sorted by number, since sorting by text would put Modem/10 before Modem/2. The order
    // matters: the first modem added becomes current if there is none, and the last ones are
    // dropped when the list is full.
    QList<QDBusObjectPath> paths = objects.keys();
    std::sort(paths.begin(), paths.end(), [](const QDBusObjectPath& a, const QDBusObjectPath& b) {
        return indexOf(a.path()) < indexOf(b.path());
    });
    for (const QDBusObjectPath& path : paths) {
        if (objects.value(path).contains(kModemIface))
            addModem(path.path(), objects.value(path));
    }
}

// Fills the SIM fields of a copy. On a failed or unreadable answer the copy keeps the values it
// came with.
void Worker::readSim(Modem& modem)
{
    if (modem.simPath.isEmpty())
        return;
    const QString simPath = modem.simPath;
    // The call is made without the cache's lock, so it works on a copy.
    const QDBusMessage reply =
        call(simPath, kPropertiesIface, QStringLiteral("GetAll"), {kSimIface}, kReadTimeoutMs);
    QVariantMap properties;
    if (reply.type() != QDBusMessage::ReplyMessage || !readProperties(reply, simPath, &properties))
        return;
    applySim(modem, properties);
}

void Worker::addModem(const QString& path, const InterfaceMap& interfaces)
{
    Modem modem;
    modem.path = path;
    modem.index = indexOf(path);
    for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it)
        applyModem(modem, it.key(), it.value());
    // Asked first, because a modem probed again has a new path and would otherwise be listed as a
    // second device.
    if (adopt(modem))
        return;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        // A modem can arrive both in the scan's answer and by a signal flushed during that same
        // call. The entry made first stays.
        if (m_backend.findLocked(path))
            return;
        if (m_backend.modems.size() >= size_t(MAX_DEVICE_COUNT)) {
            qCWarning(lcOrvaMm) << "more modems than the SDK lists; ignoring" << path;
            return;
        }
        // Kept before the SIM is read, so that changes arriving during the
        // read find it, but not listed yet.
        m_backend.modems.push_back(modem);
    }
    updateSim(path);
    // Listed once read in full, and made current at that moment where it is
    // the only one, so that no caller sees it listed without its name. The
    // read may have applied its removal: then it starts nothing.
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        Modem* added = m_backend.findLocked(path);
        if (!added)
            return;
        added->listed = true;
        // Only a modem that finds no current one starts by itself; later ones wait for
        // switchToDevice() or for the current one to be removed.
        first = m_backend.currentPath.isEmpty();
        if (first)
            m_backend.currentPath = path;
    }
    qCDebug(lcOrvaMm) << "modem appeared:" << path;
    // Posted after the modem is marked as listed and before its start-up events, so a client knows
    // of the device before it hears of its start.
    postList(ORVA_EVENT_DEV_DETECTED);
    postList(ORVA_EVENT_DEV_LIST_UPDATE);
    if (first)
        beginStartup(path);
}

// Copies the modem out, reads the SIM without the lock, then looks the modem up again and writes
// back. Only the three SIM fields are written, so changes of state that came in during the read
// are kept.
void Worker::updateSim(const QString& path)
{
    Modem copy;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        const Modem* modem = m_backend.findLocked(path);
        if (!modem)
            return;
        copy = *modem;
    }
    readSim(copy);
    std::lock_guard<std::mutex> lock(m_backend.mutex);
    if (Modem* modem = m_backend.findLocked(path)) {
        // The SIM was changed during the read: the values belong to the old one and are dropped.
        if (modem->simPath != copy.simPath)
            return;
        modem->imsi = copy.imsi;
        modem->gid1 = copy.gid1;
        modem->gid2 = copy.gid2;
    }
}

// A modem the daemon probed again after it dropped it: the same device
// keeps its place, its port and its start-up.
bool Worker::adopt(const Modem& modem)
{
    QString path;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        for (Modem& old : m_backend.modems) {
            // The Device property is what tells that it is the same hardware, as the path changes
            // with each probe. An empty one matches nothing.
            if (!old.vanishing || old.device.isEmpty() || old.device != modem.device)
                continue;
            const int index = old.index;
            const bool listed = old.listed;
            // Has to come before the assignment below, which overwrites old.path.
            if (m_backend.currentPath == old.path)
                m_backend.currentPath = modem.path;
            // Everything but index and listing comes from the new probe. If Modem/0 vanished and
            // came back as Modem/1, the entry now has the new path but still index 0, and the
            // timer set for the old path finds nothing to remove.
            old = modem;
            old.index = index;
            old.listed = listed;
            path = modem.path;
            break;
        }
    }
    if (path.isEmpty())
        return false;
    qCDebug(lcOrvaMm) << "modem probed again as" << path;
    // The SIM fields came in empty with the new entry, so they are read again. The start-up phase
    // was not touched, so advance() goes on from where the device stood.
    updateSim(path);
    advance();
    postRadioChange();
    return true;
}

// Returns when there is no current modem, when it is not vanishing, or when kReprobeWaitMs is
// over. Callers therefore look the modem up afterwards and do not count on its being there.
void Worker::waitWhileVanishing()
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_backend.mutex);
            const Modem* modem = m_backend.currentLocked();
            if (!modem || !modem->vanishing)
                return;
        }
        if (waited.elapsed() > kReprobeWaitMs)
            return;
        // Events have to run here: the slot that leads to adopt() and ends the wait is delivered
        // on this thread, and a plain sleep would hold it back.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

void Worker::removeModem(const QString& path, bool now)
{
    // With now set, the modem goes at once. Otherwise a removal during an action or shortly after
    // it only marks the modem: 1200 ms after a PIN entry it is kept for up to 20 s, 5000 ms after
    // it is removed. Without a daemon nobody would probe it again, and m_sinceAction is not valid
    // before the first action.
    if (!now && m_daemonPresent &&
        (m_actionRunning || (m_sinceAction.isValid() && m_sinceAction.elapsed() < kActionEchoMs))) {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        Modem* modem = m_backend.findLocked(path);
        // Without a Device value adopt() could not recognise the modem, so it is not worth waiting
        // for.
        if (modem && !modem->device.isEmpty()) {
            // A second removal signal for the same path starts no second timer.
            if (!modem->vanishing) {
                modem->vanishing = true;
                qCDebug(lcOrvaMm) << "modem dropped by the daemon; waiting for it to be probed again:"
                                  << path;
                // Tied to this object, so the timer does not fire once the worker is deleted. The
                // path is captured by value, since the reference may end with the caller.
                QTimer::singleShot(kReprobeMs, this, [this, path] { removeIfStillGone(path); });
            }
            return;
        }
    }
    bool wasCurrent = false;
    QString next;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        auto it = std::find_if(m_backend.modems.begin(), m_backend.modems.end(),
                               [&](const Modem& modem) { return modem.path == path; });
        if (it == m_backend.modems.end())
            return;
        m_backend.modems.erase(it);
        wasCurrent = m_backend.currentPath == path;
        if (wasCurrent) {
            m_backend.currentPath.clear();
            m_backend.startup = Startup::Idle;
            m_backend.initFinished = false;
            // Makes a finish event of this modem that is still queued out of date, so it cannot
            // set initFinished for the next one.
            ++m_backend.startupSerial;
        }
        // The next listed one; one still being read starts once it is.
        for (const Modem& modem : m_backend.modems) {
            if (modem.listed) {
                next = modem.path;
                break;
            }
        }
    }
    qCDebug(lcOrvaMm) << "modem gone:" << path;
    postList(ORVA_EVENT_DEV_LIST_UPDATE);
    if (!wasCurrent)
        return;
    // The client hears that the old device is invalid before the switch to the next one is
    // announced.
    post(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INVALID);
    if (!next.isEmpty())
        switchTo(next, true);
}

void Worker::removeIfStillGone(const QString& path)
{
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        const Modem* modem = m_backend.findLocked(path);
        // Adopted meanwhile, either under a new path or under the same one and no longer
        // vanishing: it stays.
        if (!modem || !modem->vanishing)
            return;
    }
    removeModem(path, true);
}

void Worker::removeAll()
{
    // The paths are copied first, as removeModem() erases from the list and locks the mutex
    // itself.
    QStringList paths;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        for (const Modem& modem : m_backend.modems)
            paths << modem.path;
    }
    // The current modem last: no switch to a modem that is going too.
    QString current;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        current = m_backend.currentPath;
    }
    // False when there is no current modem. With the others gone first, removeModem() finds no
    // next one to start.
    if (paths.removeOne(current))
        paths << current;
    for (const QString& path : paths)
        removeModem(path, true);
}

void Worker::switchTo(const QString& path, bool announce)
{
    if (announce) {
        post(Channel::MultiDevice, ORVA_EVENT_DEV_CHANGE_BEGIN);
        post(Channel::MultiDevice, ORVA_EVENT_DEV_SWITCH);
    }
    beginStartup(path);
    // Ends the announcement of the switch, not the start-up: if the modem waits for its PIN, its
    // INIT_SUCCESS follows later.
    if (announce)
        post(Channel::MultiDevice, ORVA_EVENT_DEV_CHANGE_END);
}

void Worker::listenerArrived()
{
    QString held;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        if (m_backend.startup == Startup::Held)
            held = m_backend.currentPath;
    }
    // beginStartup() checks the callbacks again and holds the start-up once more if one of the two
    // channels still has none, so calling this at each registration does no harm.
    if (!held.isEmpty())
        beginStartup(held);
}

// A data card starts when its SDK is loaded, so its client hears the whole
// start-up; a modem that was there before the client registered its
// callbacks starts for it then, instead of to no one.
void Worker::beginStartup(const QString& path)
{
    // Both channels are needed, because the start-up sends its events over the two of them.
    const bool heard = m_backend.events().callbackCount(Channel::DevInit) > 0 &&
                       m_backend.events().callbackCount(Channel::DevMgr) > 0;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        m_backend.currentPath = path;
        m_backend.initFinished = false;
        ++m_backend.startupSerial;
        if (!heard) {
            // The modem is current already, only silent: advance() does nothing in this phase
            // until listenerArrived() starts it again.
            m_backend.startup = Startup::Held;
            return;
        }
        m_backend.startup = Startup::WaitReady;
        // Below zero means that no radio state has been reported, which keeps postRadioChange()
        // quiet until finishStartup() sets one.
        m_backend.reportedRf = -1;
    }
    post(Channel::DevMgr, ORVA_EVENT_DEV_ACTIVE);
    post(Channel::DevInit, ORVA_EVENT_DEV_INIT_START);
    // The modem may have been ready for long, and then no signal would come to move it on.
    advance();
}

// Moves the current modem's start-up on as far as ModemManager's state
// allows: the events a data card sends while it starts, in its order.
void Worker::advance()
{
    // With a PIN to enter, the first pass asks for the code and goes to WaitCode; once the code is
    // accepted, a later pass sends the SIM state, INIT_SUCCESS and INIT_FINISH. Without one, a
    // single pass goes from NO_PIN to INIT_FINISH. A pass that finds nothing new sends nothing, so
    // callers may call this after any change.
    enum class Step { None, Invalid, AskCode, NoPin, CodeGiven };
    Step step = Step::None;
    bool cardLock = false;
    int simStatus = SIM_STATE_UNAVAILABLE;
    bool cdma = false;
    QString currentPath;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        Modem* modem = m_backend.currentLocked();
        if (!modem)
            return;
        currentPath = modem->path;
        const bool settled = modem->state != StateUnknown && modem->state != StateInitializing;
        // Relies on the order of the state values: Disabled and above count as initialised. A
        // modem locked only to a network counts too, and gets the card lock event below.
        const bool initialised =
            modem->state >= StateDisabled || (modem->state == StateLocked && modem->networkLocked());
        cardLock = modem->networkLocked();
        simStatus = modem->simStatus();
        cdma = modem->productType() == PRODUCT_TYPE_CDMA;
        switch (m_backend.startup) {
        case Startup::WaitReady:
            if (!settled)
                break;
            // Tested before the PIN, so a SIM that cannot be used ends the start-up without asking
            // for a code.
            if (modem->simUnusable())
                step = Step::Invalid;
            else if (modem->pinPending())
                step = Step::AskCode;
            else if (initialised)
                step = Step::NoPin;
            break;
        case Startup::WaitCode:
            if (modem->simUnusable())
                break;
            if (!modem->pinPending() && initialised)
                step = Step::CodeGiven;
            break;
        case Startup::Idle:
        case Startup::Held:
        case Startup::Done:
            break;
        }
        // The phase moves on under the same lock as the decision and before anything is posted.
        // updateSim() below can apply signals that call advance() again; that inner call finds
        // Done and does not send the events twice.
        if (step == Step::AskCode)
            m_backend.startup = Startup::WaitCode;
        else if (step != Step::None)
            m_backend.startup = Startup::Done;
    }
    switch (step) {
    case Step::None:
        return;
    case Step::Invalid:
        // Ends with INIT_FINISH but without INIT_SUCCESS.
        post(Channel::DevInit, cdma ? ORVA_EVENT_DEV_UIM_INVALID : ORVA_EVENT_DEV_SIM_INVALID);
        finishStartup();
        return;
    case Step::AskCode:
        post(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
        return;
    case Step::NoPin:
        post(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_NO_PIN);
        break;
    case Step::CodeGiven:
        post(Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, word(quint32(simStatus)));
        break;
    }
    // The SIM's IMSI and GIDs are read once it is unlocked: the handler of
    // 6008 looks at them.
    updateSim(currentPath);
    if (cardLock)
        post(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CARDLOCK);
    post(Channel::DevInit, ORVA_EVENT_DEV_INIT_SUCCESS);
    finishStartup();
}

void Worker::finishStartup()
{
    unsigned serial = 0;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        // Remembers which start-up the event belongs to. If it was posted with serial 4 and a
        // switch raises the serial to 5 before delivery, the function below finds them unequal and
        // leaves initFinished alone.
        serial = m_backend.startupSerial;
        if (const Modem* modem = m_backend.currentLocked())
            m_backend.reportedRf = modem->rfState();
    }
    // The lambda holds the backend and not the worker, so it does not depend on the worker still
    // existing when the event is delivered.
    Backend* backend = &m_backend;
    post(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INIT_FINISH, QByteArray(), [backend, serial] {
        std::lock_guard<std::mutex> lock(backend->mutex);
        if (backend->startupSerial == serial)
            backend->initFinished = true;
    });
}

// A radio switched on or off, here or by another client of the daemon.
void Worker::postRadioChange()
{
    int rf = -1;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        const Modem* modem = m_backend.currentLocked();
        // Changes during the start-up are not reported one by one: finishStartup() takes the state
        // reached then as the starting point.
        if (!modem || m_backend.startup != Startup::Done || m_backend.reportedRf < 0)
            return;
        if (modem->rfState() == m_backend.reportedRf)
            return;
        rf = modem->rfState();
        // Stored under the lock before posting, so several signals about the same change give one
        // event.
        m_backend.reportedRf = rf;
    }
    post(Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH, word(quint32(rf)) + word(1));
}

void Worker::refresh(const QString& path)
{
    for (const QString& iface : {kModemIface, kModem3gppIface}) {
        // The reply first, then the signals queued while it was awaited:
        // a change the daemon signalled just after answering (the attempts
        // left once a late code is checked) must not be overwritten by the
        // answer it followed. A signal from before the answer is followed by
        // the signals of every later change, so the end state is the
        // daemon's either way.
        const QDBusMessage reply =
            call(path, kPropertiesIface, QStringLiteral("GetAll"), {iface}, kReadTimeoutMs, false);
        // A reply that cannot be read leaves what was known.
        QVariantMap properties;
        if (reply.type() == QDBusMessage::ReplyMessage && readProperties(reply, path, &properties)) {
            std::lock_guard<std::mutex> lock(m_backend.mutex);
            if (Modem* modem = m_backend.findLocked(path))
                applyModem(*modem, iface, properties);
        }
        flush();
    }
    // A change may have come with the answers alone, for which no slot ran, so the events are
    // worked out here as well.
    advance();
    postRadioChange();
}

int Worker::simAction(const QString& method, const QVariantList& args, int timeoutMs)
{
    waitWhileVanishing();
    QString modemPath;
    QString simPath;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        const Modem* modem = m_backend.currentLocked();
        if (!modem)
            return ORVA_ERROR_FAILED;
        modemPath = modem->path;
        simPath = modem->simPath;
    }
    if (simPath.isEmpty())
        return ORVA_ERROR_FAILED;
    // Covers a removal signal that is applied inside call(); the timer started after it covers
    // those that come later, the ones flushed by refresh() included.
    m_actionRunning = true;
    const QDBusMessage reply = call(simPath, kSimIface, method, args, timeoutMs);
    m_actionRunning = false;
    m_sinceAction.start();
    if (reply.errorName() == kErrorPrefix + QLatin1String("MobileEquipment.SimPuk")) {
        // The PIN is blocked now; the daemon may drop the modem before it
        // reports so.
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        if (Modem* modem = m_backend.findLocked(modemPath)) {
            modem->unlockRequired = LockSimPuk;
            modem->retries.insert(LockSimPin, 0);
        }
    }
    // The status is that of the action itself; whether the refresh succeeds does not alter it.
    const int status = statusOf(reply);
    // Done after a failure too, since a wrong code changes the number of attempts left.
    refresh(modemPath);
    return status;
}

int Worker::modemAction(const QString& iface, const QString& method, const QVariantList& args, int timeoutMs)
{
    return statusOf(currentModemCall(iface, method, args, timeoutMs));
}

QDBusMessage Worker::currentModemCall(const QString& iface, const QString& method, const QVariantList& args,
                                      int timeoutMs)
{
    waitWhileVanishing();
    QString modemPath;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        if (const Modem* modem = m_backend.currentLocked())
            modemPath = modem->path;
    }
    // An error reply, so that modemAction() turns it into a failure without a case of its own.
    if (modemPath.isEmpty())
        return QDBusMessage::createError(QDBusError::Failed, QStringLiteral("no modem"));
    m_actionRunning = true;
    const QDBusMessage reply = call(modemPath, iface, method, args, timeoutMs);
    m_actionRunning = false;
    m_sinceAction.start();
    // The cache is brought up to date before the return, so the caller can read the result of the
    // action from it.
    refresh(modemPath);
    return reply;
}

int Worker::switchToDevice(const QString& path)
{
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        if (!m_backend.findLocked(path))
            return ORVA_ERROR_FAILED;
        // Already current: success, with no events and no new start-up.
        if (m_backend.currentPath == path)
            return ORVA_ERROR_SUCCESS;
    }
    // Outside the lock, because beginStartup() takes the same mutex, which cannot be locked twice
    // by one thread. The return does not wait for the start-up to end.
    switchTo(path, true);
    return ORVA_ERROR_SUCCESS;
}

void Worker::onServiceRegistered()
{
    qCDebug(lcOrvaMm) << "ModemManager started";
    scan();
}

void Worker::onServiceUnregistered()
{
    qCDebug(lcOrvaMm) << "ModemManager went away; its modems count as removed";
    // Noted before the modems go; a new registration scans again and sets it back.
    m_daemonPresent = false;
    removeAll();
}

void Worker::onInterfacesAdded(const QDBusMessage& message)
{
    QDBusObjectPath path;
    InterfaceMap interfaces;
    if (!readInterfacesAdded(message, &path, &interfaces))
        return;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        if (Modem* modem = m_backend.findLocked(path.path())) {
            known = true;
            // A known modem can gain interfaces later; their properties go into the entry it has.
            for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it)
                applyModem(*modem, it.key(), it.value());
        }
    }
    if (!known && interfaces.contains(kModemIface))
        addModem(path.path(), interfaces);
    else if (known)
        advance();
}

void Worker::onInterfacesRemoved(const QDBusMessage& message)
{
    QDBusObjectPath path;
    QStringList interfaces;
    if (!readInterfacesRemoved(message, &path, &interfaces))
        return;
    // Losing another interface does not remove the modem. The removal is not forced, so the wait
    // after an action applies.
    if (interfaces.contains(kModemIface))
        removeModem(path.path(), false);
}

void Worker::onPropertiesChanged(const QDBusMessage& message)
{
    QString iface;
    QVariantMap changed;
    if (!readPropertiesChanged(message, &iface, &changed))
        return;
    const QString path = message.path();
    bool simChanged = false;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        for (Modem& modem : m_backend.modems) {
            // A SIM's signal comes from the SIM's own path, so it is matched to the modem that
            // holds that SIM, not to a modem's path.
            if (iface == kSimIface && modem.simPath == path) {
                applySim(modem, changed);
            } else if (modem.path == path) {
                const QString simBefore = modem.simPath;
                applyModem(modem, iface, changed);
                simChanged = modem.simPath != simBefore;
            }
        }
    }
    // After the lock is let go, since updateSim() takes it again and calls the daemon.
    if (simChanged)
        updateSim(path);
    advance();
    postRadioChange();
}

void Worker::post(Channel channel, int code, const QByteArray& data, std::function<void()> before)
{
    qCDebug(lcOrvaMm) << "event" << code;
    EventQueue::Event event;
    event.channel = channel;
    event.code = code;
    event.data = data;
    // Runs when the event is about to be delivered, not now; finishStartup() uses it to set
    // initFinished at that moment.
    event.beforeDelivery = std::move(before);
    m_backend.events().post(std::move(event));
}

void Worker::postList(int code)
{
    QByteArray list;
    {
        std::lock_guard<std::mutex> lock(m_backend.mutex);
        // The list is taken at the time of posting, so the event carries the devices as they were
        // then, even if it is delivered later.
        list = m_backend.deviceListLocked();
    }
    post(Channel::MultiDevice, code, list);
}

} // namespace OrvaMm
