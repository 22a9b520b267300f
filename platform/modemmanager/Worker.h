// The backend's D-Bus side: lives on the backend's own thread, owns the bus
// connection, follows ModemManager's object manager, modem and SIM
// properties and the daemon's presence, and keeps Backend's cache. It alone
// makes D-Bus calls and decides which SDK events a modem's start-up sends.
#ifndef ORVAMM_WORKER_H
#define ORVAMM_WORKER_H

#include "Backend.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QDBusServiceWatcher;

namespace OrvaMm {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// What the worker reads from ModemManager, apart from the bus that brings
// it. Each reads a value or a message only with the signature ModemManager's
// API gives it; one of another type is traced and counts as unknown (the
// properties) or as not sent (the messages, which then return false).
void applyModem(Modem& modem, const QString& iface, const QVariantMap& properties);
void applySim(Modem& modem, const QVariantMap& properties);
bool readManagedObjects(const QDBusMessage& reply, ManagedObjects* objects);
bool readProperties(const QDBusMessage& reply, const QString& object, QVariantMap* properties);
bool readInterfacesAdded(const QDBusMessage& signal, QDBusObjectPath* path, InterfaceMap* interfaces);
bool readInterfacesRemoved(const QDBusMessage& signal, QDBusObjectPath* path, QStringList* interfaces);
bool readPropertiesChanged(const QDBusMessage& signal, QString* iface, QVariantMap* changed);

class Worker;

// A D-Bus action another thread waits for (Backend::run).
struct Job
{
    std::function<int(Worker&)> work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int status = ORVA_ERROR_FAILED;
};

// Runs the queued jobs on the worker's thread; an object apart from the
// worker, whose queued D-Bus signals are applied on their own (flush()).
class JobRunner : public QObject
{
    Q_OBJECT
public:
    explicit JobRunner(Worker* worker);
    Q_INVOKABLE void runJobs();

private:
    Worker* m_worker;
};

class Worker : public QObject
{
    Q_OBJECT
public:
    explicit Worker(Backend& backend);
    ~Worker() override;

    // From any thread: the job runs on the worker's thread. The job and the
    // wake-up go through a std::mutex, so that nothing is handed over inside
    // Qt where a race detector cannot see it.
    void queue(const std::shared_ptr<Job>& job);
    std::shared_ptr<Job> takeJob();

    // On the worker's thread: connects and reads what the daemon has.
    Q_INVOKABLE void start();
    // Disconnects, deletes itself and ends its thread.
    Q_INVOKABLE void finish();

    // Blocking calls (bounded by timeoutMs) on the worker's thread. The
    // signals queued while the call blocked are applied before they return
    // (flushSignals false: left for the caller to apply with flush()). A
    // caller that applies the reply's properties must apply them before
    // those signals: some may have come after the reply, and are newer.
    QDBusMessage call(const QString& path, const QString& iface, const QString& method,
                      const QVariantList& args, int timeoutMs, bool flushSignals = true);
    static int statusOf(const QDBusMessage& reply);

    void refresh(const QString& path);
    // A method of the current modem's SIM or of the current modem itself;
    // the modem's properties are read again afterwards. An SDK status.
    int simAction(const QString& method, const QVariantList& args, int timeoutMs);
    int modemAction(const QString& iface, const QString& method, const QVariantList& args, int timeoutMs);
    int switchToDevice(const QString& path);
    // The reply itself, for a caller that tells errors apart.
    QDBusMessage currentModemCall(const QString& iface, const QString& method, const QVariantList& args,
                                  int timeoutMs);
    void switchTo(const QString& path, bool announce);
    void postRadioChange();
    // A callback was registered: a held start-up begins once the client
    // hears both the initialisation and the device events.
    void listenerArrived();

private slots:
    void onServiceRegistered();
    void onServiceUnregistered();
    void onInterfacesAdded(const QDBusMessage& message);
    void onInterfacesRemoved(const QDBusMessage& message);
    void onPropertiesChanged(const QDBusMessage& message);

private:
    void scan();
    void addModem(const QString& path, const InterfaceMap& interfaces);
    void removeModem(const QString& path, bool now);
    void removeIfStillGone(const QString& path);
    bool adopt(const Modem& modem);
    void waitWhileVanishing();
    void removeAll();
    void readSim(Modem& modem);
    void updateSim(const QString& path);
    void beginStartup(const QString& path);
    void advance();
    void finishStartup();
    void flush();
    void post(Channel channel, int code, const QByteArray& data = QByteArray(),
              std::function<void()> before = nullptr);
    void postList(int code);

    Backend& m_backend;
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_connected = false;
    bool m_daemonPresent = false;
    JobRunner* m_jobs;
    std::mutex m_jobMutex;
    std::deque<std::shared_ptr<Job>> m_jobQueue;
    bool m_actionRunning = false;
    QElapsedTimer m_sinceAction;
};

} // namespace OrvaMm

Q_DECLARE_METATYPE(OrvaMm::InterfaceMap)
Q_DECLARE_METATYPE(OrvaMm::ManagedObjects)

#endif // ORVAMM_WORKER_H
