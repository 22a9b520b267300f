#include "Backend.h"

#include "ModemManagerNames.h"
#include "Worker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <chrono>
#include <condition_variable>
#include <cstring>

namespace OrvaMm {

Q_LOGGING_CATEGORY(lcOrvaMm, "devicemgr.sdk.modemmanager", QtInfoMsg)

QByteArray utf8Cut(const QString& text, int maxBytes)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    // The first byte left out continues a sequence: that sequence goes too.
    int end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

QString Modem::name() const
{
    // Falls back from model to manufacturer to a numbered name, such as "Modem 3" for index 3.
    if (!model.isEmpty())
        return model;
    if (!manufacturer.isEmpty())
        return manufacturer;
    return QStringLiteral("Modem %1").arg(index);
}

QByteArray Modem::sdkName() const
{
    return utf8Cut(name(), ORVA_DEVICE_NAME_BUFFER - 1);
}

int Modem::productType() const
{
    // Tested first, so a modem with both LTE and CDMA capabilities is reported as WCDMA.
    if (capabilities & (CapabilityGsmUmts | CapabilityLte))
        return PRODUCT_TYPE_WCDMA;
    if (capabilities & CapabilityCdmaEvdo)
        return PRODUCT_TYPE_CDMA;
    return PRODUCT_TYPE_UNKNOWN;
}

bool Modem::simUnusable() const
{
    if (state == StateFailed)
        return true;
    switch (unlockRequired) {
    case LockSimPuk:
        // Only a known count of zero makes the SIM unusable. An unknown count is -1, and the PUK
        // may still be tried.
        return retry(LockSimPuk) == 0;
    // Locks the card's SDK has no dialog for: the SIM is not usable here.
    case LockSimPin2:
    case LockSimPuk2:
    case LockPhSimPin:
    case LockPhFsimPin:
    case LockPhFsimPuk:
        return true;
    default:
        return false;
    }
}

bool Modem::pinPending() const
{
    return unlockRequired == LockSimPin || unlockRequired == LockSimPuk;
}

bool Modem::pinUsedUp() const
{
    return unlockRequired == LockSimPin && retry(LockSimPin) == 0;
}

bool Modem::networkLocked() const
{
    return networkLockPin() != LockNone;
}

// Maps a network lock to its PIN form, whether the PIN or the PUK is being asked for, so that
// callers handle each kind of lock once. LockNone means no network lock is in force.
unsigned Modem::networkLockPin() const
{
    switch (unlockRequired) {
    case LockPhNetPin:
    case LockPhNetPuk:
        return LockPhNetPin;
    case LockPhNetSubPin:
    case LockPhNetSubPuk:
        return LockPhNetSubPin;
    case LockPhSpPin:
    case LockPhSpPuk:
        return LockPhSpPin;
    case LockPhCorpPin:
    case LockPhCorpPuk:
        return LockPhCorpPin;
    default:
        return LockNone;
    }
}

unsigned Modem::networkLockFacility() const
{
    switch (networkLockPin()) {
    case LockPhNetPin:
        return FacilityNetworkPersonalisation;
    case LockPhNetSubPin:
        return FacilityNetworkSubsetPersonalisation;
    case LockPhSpPin:
        return FacilityProviderPersonalisation;
    case LockPhCorpPin:
        return FacilityCorporatePersonalisation;
    default:
        return 0;
    }
}

bool Modem::networkLockDead() const
{
    // Dead once the modem asks for the PUK, or when no PIN attempts are left. LockPhNetPuk maps to
    // LockPhNetPin, which differs from unlockRequired, so it is dead; LockPhNetPin with 3
    // attempts, or with an unknown count, is not.
    return networkLocked() && (unlockRequired != networkLockPin() || retry(networkLockPin()) == 0);
}

// The order of the checks matters: a failed modem is judged by its failure reason before any SIM
// field is looked at. A SIM waiting for its PIN still counts as valid; pinPending() reports that
// case.
int Modem::simStatus() const
{
    if (state == StateFailed)
        return failedReason == FailedSimMissing ? SIM_STATE_NOT_PRESENT : SIM_STATE_UNAVAILABLE;
    if (!simKnown)
        return SIM_STATE_UNAVAILABLE;
    // A missing path proves there is no card only from StateDisabled on. In an earlier state the
    // lock check below decides.
    if (simPath.isEmpty() && state >= StateDisabled)
        return SIM_STATE_NOT_PRESENT;
    if (unlockRequired == LockUnknown)
        return SIM_STATE_UNAVAILABLE;
    return SIM_STATE_VALID;
}

int Modem::rfState() const
{
    // Relies on the order of the state values; the radio already counts as on while it is being
    // enabled.
    return state >= StateEnabling ? 1 : 0;
}

int Modem::retry(unsigned lock) const
{
    if (!retries.contains(lock))
        return -1;
    // No SIM counts that high: a number the byte cannot tell from "unknown"
    // is no count.
    const unsigned count = retries.value(lock);
    return count < kUnknownCount ? int(count) : -1;
}

Backend& Backend::instance()
{
    // Never destroyed by a static destructor: the post routine below stops
    // it while Qt is still there.
    static Backend* backend = new Backend;
    return *backend;
}

Backend::Backend() : m_events(std::make_shared<EventQueue>()) {}

Backend::~Backend() = default;

namespace {

void stopAtQtExit()
{
    Backend::instance().shutdown();
}

// Covers a process that exits without destroying its QCoreApplication, in which case Qt's post
// routines do not run. When both run, the second shutdown() returns at once.
struct ExitStop
{
    ~ExitStop() { Backend::instance().shutdown(); }
};

} // namespace

bool Backend::ensureStarted()
{
    if (!QCoreApplication::instance()) {
        // The exchange lets the warning through once, however many calls fail.
        if (!m_toldNoApplication.exchange(true))
            qCWarning(lcOrvaMm)
                << "the ModemManager backend needs a QCoreApplication (or QApplication) in the "
                   "process; without one every call fails";
        return false;
    }
    std::lock_guard<std::mutex> lock(m_startMutex);
    // Also true after shutdown, when there is no worker any more, so callers must still check
    // m_worker for null.
    if (m_thread || m_down)
        return true;
    static ExitStop exitStop;
    qAddPostRoutine(stopAtQtExit);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ModemManager backend"));
    m_worker = new Worker(*this);
    m_worker->moveToThread(m_thread);
    // Called on the new thread, which sees all of the above.
    QObject::connect(m_thread, &QThread::started, m_worker, &Worker::start, Qt::DirectConnection);
    m_thread->start();
    return true;
}

void Backend::shutdown()
{
    QThread* thread = nullptr;
    Worker* worker = nullptr;
    {
        // The pointers are taken and cleared under the lock, but the wait happens outside it: a
        // job on the worker thread that calls run() needs this mutex, and would hold up the very
        // thread being waited for.
        std::lock_guard<std::mutex> lock(m_startMutex);
        if (m_down)
            return;
        m_down = true;
        thread = m_thread;
        worker = m_worker;
        m_thread = nullptr;
        m_worker = nullptr;
    }
    m_events->stop();
    if (thread) {
        QMetaObject::invokeMethod(worker, "finish", Qt::QueuedConnection);
        // A thread still running after 5 seconds is left undeleted, because destroying a running
        // QThread aborts the process.
        if (thread->wait(5000))
            delete thread;
    }
}

// Returns the job's status, or ORVA_ERROR_FAILED when the backend cannot take it or the time runs
// out. A job that has begun may outlast this call, so whatever it captures must not depend on the
// caller's stack.
int Backend::run(int waitMs, std::function<int(Worker&)> job)
{
    if (!ensureStarted())
        return ORVA_ERROR_FAILED;
    Worker* worker = nullptr;
    bool onWorkerThread = false;
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        worker = m_worker;
        onWorkerThread = QThread::currentThread() == m_thread;
    }
    if (!worker)
        return ORVA_ERROR_FAILED;
    // Run in place: queueing and then waiting would block the only thread that can carry the job
    // out.
    if (onWorkerThread)
        return job(*worker);
    // Shared ownership keeps the Job alive for the worker after a caller that timed out has gone.
    auto pending = std::make_shared<Job>();
    pending->work = std::move(job);
    worker->queue(pending);
    std::unique_lock<std::mutex> lock(pending->mutex);
    // The predicate covers a job that finished before the wait began, as well as spurious
    // wake-ups.
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return pending->finished; })) {
        // Not begun yet: never begins. Begun: its result is dropped.
        pending->abandoned = true;
        qCWarning(lcOrvaMm) << "ModemManager did not answer within" << waitMs << "ms";
        return ORVA_ERROR_FAILED;
    }
    return pending->status;
}

void Backend::runLater(std::function<int(Worker&)> job)
{
    if (!ensureStarted())
        return;
    Worker* worker = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        worker = m_worker;
    }
    if (!worker)
        return;
    auto pending = std::make_shared<Job>();
    pending->work = std::move(job);
    // Nobody waits on this Job, so its status is not seen by the caller.
    worker->queue(pending);
}

// Takes no lock itself. The result points into modems, so it holds only while the caller keeps
// that list from changing.
Modem* Backend::findLocked(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    for (Modem& modem : modems) {
        if (modem.path == path)
            return &modem;
    }
    return nullptr;
}

QByteArray Backend::deviceListLocked() const
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    memset(&list, 0, sizeof list);
    for (const Modem& modem : modems) {
        if (!modem.listed)
            continue;
        if (list.nDevNum >= MAX_DEVICE_COUNT)
            break;
        ORVA_ST_DEVICE_INFO& entry = list.astDevice[list.nDevNum++];
        entry.nPortNo = modem.index;
        entry.nProtocol = 0;
        const QByteArray name = modem.sdkName();
        memcpy(entry.szDeviceName, name.constData(), size_t(name.size()));
    }
    return QByteArray(reinterpret_cast<const char*>(&list), sizeof list);
}

} // namespace OrvaMm
