// Internals of the device SDK stand-in, shared by its sources.
#ifndef ORVASIM_SIMULATOR_H
#define ORVASIM_SIMULATOR_H

#include "EventHub.h"
#include "SdkControl.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcOrvaSim)

namespace OrvaSim {

constexpr int kPinAttempts = 3;
constexpr int kPukAttempts = 10;

// One attached card: its model and where its start-up stands. Owned and
// moved on by Simulator, under its lock.
struct Attached
{
    enum class Stage { Idle, HeldForFinger, WaitingForPin, Running };

    DeviceModel model;
    quint64 serial = 0;
    // Changes on every start-up, so that a late event of an earlier start-up
    // cannot mark a later one finished.
    quint64 run = 0;
    Stage stage = Stage::Idle;
    bool initialised = false;
    // A held over-the-air call is running, and the last state it sent.
    bool otaCall = false;
    int otaLastState = -1;
};

// The whole state of the stand-in: the attached cards, the current one,
// scripted answers, call counts, the platform, and the event hub. One
// process-wide instance, reached by the ORVA_ functions and the control
// functions of SdkControl.h alike; everything but the hub is guarded by
// `mutex`. Functions named ...Locked expect the caller to hold it.
class Simulator
{
public:
    // One scriptCall, used for its next `times` calls.
    struct Script
    {
        int status = 0;
        int times = 1; // negative: for ever
        QVariantMap outputs;
    };

    static Simulator& instance();
    ~Simulator();

    Attached* currentLocked();
    Attached* findLocked(const QString& name);
    Attached* findLocked(const QString& name, int port);
    Attached* findBySerialLocked(quint64 serial);
    bool isCurrentLocked(const Attached& device) const { return device.serial == currentSerial; }

    void postLocked(Channel channel, int code, const QByteArray& data = QByteArray(),
                    std::function<void()> beforeDelivery = {});
    // One 32-bit word of data, without building a byte array for it.
    void postWordLocked(Channel channel, int code, quint32 value);
    QByteArray deviceListLocked() const;

    void plugLocked(const DeviceModel& model);
    bool unplugLocked(const QString& name);
    bool rejectLocked(const QString& name);
    void changeSystemModeLocked(Attached& device, int simStatus);
    void switchLocked(Attached& target);
    void startUpLocked(Attached& device);
    void relockLocked(Attached& device);
    void resumeAfterFingerLocked(Attached& device);
    void pinAcceptedLocked(Attached& device);
    // Queues the end of an over-the-air call (Call 6618); the card counts
    // as activated once it is delivered when the call's last state was a
    // success (7 or 8).
    void postOtaCallEndLocked(const Attached& device, int lastState);

    QString userDataDirectoryLocked();
    // Delivers what deliverOnRegistration queued for `channel`, and waits
    // until it has been handed out. Called without the lock.
    void deliverRegistrationEvents(Channel channel);

    std::mutex mutex;
    std::vector<std::unique_ptr<Attached>> devices;
    quint64 currentSerial = 0;
    quint64 nextSerial = 1;
    quint64 nextRun = 1;
    QHash<QByteArray, QList<Script>> scripts;
    QHash<QByteArray, int> callCounts;
    bool wwanPresent = false;
    bool wwanReady = true;
    bool wwanActive = true;
    QString userDataDirectory;
    std::unique_ptr<QTemporaryDir> defaultUserDataDirectory;
    // Events the next registration on a channel delivers before it returns.
    QList<QPair<int, QByteArray>> onRegistration[4];

    // Stopped first thing in the destructor, so the event thread has ended
    // (or been left behind with its own reference to the hub) before the
    // model its events refer to goes away.
    std::shared_ptr<EventHub> hub = std::make_shared<EventHub>();

private:
    Simulator() = default;
    // What the SIM is read for: a start-up waits for the code with its
    // initialisation open, a re-initialisation closes it at once.
    enum class SimRead { StartUp, Reinitialisation };

    // How a card leaves the list: taken out, or refused by the SDK.
    enum class Departure { Removed, Refused };

    std::unique_ptr<Attached> removeLocked(const QString& name);
    // What unplugLocked and rejectLocked share: the card leaves the list,
    // and the first card left takes over from a current one.
    bool departLocked(const QString& name, Departure departure);
    void readSimLocked(Attached& device, SimRead read);
    void finishAfterPinLocked(Attached& device);
    void postInitFinishedLocked(Attached& device);
};

// The scripted answer, if any, of one ORVA_ call; made first thing in every
// ORVA_ function, it also counts the call.
class Call
{
public:
    explicit Call(const char* function);

    bool scripted() const { return m_scripted; }
    int status() const { return m_status; }
    bool has(const char* name) const { return m_outputs.contains(QLatin1String(name)); }
    QVariant value(const char* name) const { return m_outputs.value(QLatin1String(name)); }

    template <typename T> void write(const char* name, T* target) const
    {
        if (target && has(name))
            *target = static_cast<T>(value(name).toLongLong());
    }
    void writeText(const char* name, char* target, size_t size) const;

private:
    bool m_scripted = false;
    int m_status = ORVA_ERROR_SUCCESS;
    QVariantMap m_outputs;
};

// Output names of each function, as scriptCall accepts them.
const QHash<QByteArray, QStringList>& knownFunctions();

// The bytes of an ORVA_ST_MULTI_DEVICE_INFO of the given models, in order;
// models past MAX_DEVICE_COUNT are left out.
QByteArray deviceListRecord(const std::vector<const DeviceModel*>& models);

// Copies text into a C buffer of `size` bytes: at most size - 1 bytes and a NUL.
void copyText(char* target, size_t size, const QByteArray& text);

} // namespace OrvaSim

#endif // ORVASIM_SIMULATOR_H
