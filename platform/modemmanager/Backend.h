// The ModemManager backend of the device SDK: what the ORVA_ functions answer
// from and act through. The modems ModemManager exports are mirrored in a
// cache that the D-Bus worker keeps up to date on a thread of its own; the
// ORVA_ functions, called on the host's GUI thread, read that cache at once
// and hand every D-Bus call to the worker with a bounded wait. The worker
// also plays each modem's start-up to the registered callbacks as the data
// card's SDK does, through the event queue's thread.
#ifndef ORVAMM_BACKEND_H
#define ORVAMM_BACKEND_H

#include "EventQueue.h"

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace OrvaMm {

Q_DECLARE_LOGGING_CATEGORY(lcOrvaMm)

class Worker;

// The SDK's attempt byte for a count the modem did not give (or gave out of
// range): the caller shows it as unknown.
constexpr unsigned char kUnknownCount = 255;

// A text as the SDK hands it out: UTF-8, cut to at most `maxBytes` bytes at
// a character boundary (never inside a multi-byte sequence).
QByteArray utf8Cut(const QString& text, int maxBytes);

// One modem as ModemManager last reported it.
struct Modem
{
    QString path;
    int index = 0; // the number ending the object path; the SDK's port
    QString manufacturer;
    QString model;
    QString simPath;
    bool simKnown = true;   // false: the Sim property could not be read
    QString device;         // the physical device; stays when the daemon probes it again
    bool vanishing = false; // gone from the bus, perhaps only to be probed again
    // Read in full (its SIM too) and in the device list; until then the
    // SDK's callers do not see it, so that a listed modem always has its
    // name and, the first one, is the current device.
    bool listed = false;
    int state = 0;
    unsigned failedReason = 0;
    unsigned unlockRequired = 0;
    QMap<unsigned, unsigned> retries;
    unsigned facilityLocks = 0;
    bool facilityLocksKnown = true; // false: nor whether the PIN protection is on
    unsigned capabilities = 0;
    unsigned packetService = 0;
    bool cdma = false;
    unsigned activationState = 0;
    QString esn;
    QString meid;
    QString imsi;
    QByteArray gid1;
    QByteArray gid2;

    QString name() const;
    // The name in the device list and from GetDeviceName alike: UTF-8, cut
    // to what GetDeviceName's buffer holds, so that the caller finds the
    // current device in the list by its name.
    QByteArray sdkName() const;
    int productType() const;
    int simStatus() const;
    int rfState() const;
    bool simUnusable() const;
    bool pinPending() const;
    // The PIN is asked for with no attempts left: the PUK's turn, as on a
    // card, whatever the modem's lock says yet.
    bool pinUsedUp() const;
    // Locked to a network, a network subset, a provider or a corporation:
    // what the card's SDK calls its network (card) lock.
    bool networkLocked() const;
    unsigned networkLockPin() const; // the PIN-kind lock of that family
    unsigned networkLockFacility() const;
    bool networkLockDead() const;   // its PUK is asked, or no attempts left
    // -1: not reported, or kUnknownCount or more, which the SDK's byte
    // cannot tell from unknown
    int retry(unsigned lock) const;
};

// Held: the modem is the current one but nobody listens yet; its start-up
// begins when the client has registered its callbacks.
enum class Startup { Idle, Held, WaitReady, WaitCode, Done };

class Backend
{
public:
    static Backend& instance();

    // Starts the worker on first use; safe to call again. False while the
    // process has no application object (traced once): the worker needs
    // one, as Qt hands D-Bus signals, the worker's jobs and its timers to
    // its thread as events and delivers none on a thread of its own without
    // an application object.
    bool ensureStarted();
    EventQueue& events() { return *m_events; }

    // Runs job on the worker's thread and waits for it, at most waitMs. A
    // job the caller stopped waiting for before it began is dropped, so a
    // code never reaches the modem after the caller gave up.
    int run(int waitMs, std::function<int(Worker&)> job);
    // Runs job on the worker's thread without waiting for it.
    void runLater(std::function<int(Worker&)> job);

    // The cache, under `mutex`.
    std::mutex mutex;
    std::vector<Modem> modems;
    QString currentPath;
    Startup startup = Startup::Idle;
    bool initFinished = false;  // the current start-up's 6014 was delivered
    unsigned startupSerial = 0; // a late 6014 of a start-up cut short does not count
    int reportedRf = -1;

    Modem* findLocked(const QString& path);
    Modem* currentLocked() { return findLocked(currentPath); }
    QByteArray deviceListLocked() const;

    void shutdown();

private:
    Backend();
    ~Backend();

    std::shared_ptr<EventQueue> m_events;
    std::mutex m_startMutex;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    bool m_down = false;
    std::atomic<bool> m_toldNoApplication{false};
};

} // namespace OrvaMm

#endif // ORVAMM_BACKEND_H
