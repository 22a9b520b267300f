/*
 * Plays the part of a device SDK: keeps a list of attached cards, moves the current one through
 * its start-up and queues the events that go with each step. The control functions in the lower
 * half lock the mutex, find a card and hand over to the Simulator members, which change the model
 * at once and post to the hub. Two facts wait until their event is delivered: that initialisation
 * has finished and that an over-the-air call activated the card. The hooks that record them take
 * the mutex again, so waiting for the hub is done without the lock. Scripted answers take a
 * separate path: scriptCall queues them per function name, and Call uses them up.
 */
#include "Simulator.h"

#include <QtCore/QDir>

#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcOrvaSim, "devicemgr.sdk")

namespace OrvaSim {

namespace {

// Gives the four bytes in the machine's own byte order: on a little-endian machine 1 becomes 01 00
// 00 00.
QByteArray word(quint32 value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

bool simUnusable(const DeviceModel& model)
{
    // A SIM whose PUK attempts are used up cannot be opened by any code, so
    // it starts like a card without a usable SIM.
    return model.simStatus == SIM_STATE_UNAVAILABLE || model.simStatus == SIM_STATE_LOCKED ||
           model.simStatus == SIM_STATE_NOT_PRESENT || model.pukAttempts <= 0;
}

// No attempts left asks for a code even if the PIN is disabled or was verified, because then the
// PUK is due: pinEnabled false with pinAttempts 0 still gives true.
bool codeToEnter(const DeviceModel& model)
{
    return (model.pinEnabled && !model.pinVerified) || model.pinAttempts <= 0;
}

} // namespace

Simulator& Simulator::instance()
{
    // Built on the first call; C++ makes that first construction happen once even when two threads
    // arrive together.
    static Simulator simulator;
    return simulator;
}

Simulator::~Simulator()
{
    hub->stop();
}

// Serials start at 1, so 0 can stand for having no current card. The result may be null and
// belongs to the list, so use it only while the lock is held.
Attached* Simulator::currentLocked()
{
    return currentSerial ? findBySerialLocked(currentSerial) : nullptr;
}

// Names are not checked for duplicates when a card is attached; of two cards with the same name
// the one attached first is found.
Attached* Simulator::findLocked(const QString& name)
{
    for (const auto& device : devices) {
        if (device->model.name == name)
            return device.get();
    }
    return nullptr;
}

Attached* Simulator::findLocked(const QString& name, int port)
{
    for (const auto& device : devices) {
        if (device->model.name == name && device->model.port == port)
            return device.get();
    }
    return nullptr;
}

// Delivery hooks keep a serial instead of a pointer and look the card up here, so a card removed
// in the meantime gives null rather than a dangling pointer.
Attached* Simulator::findBySerialLocked(quint64 serial)
{
    for (const auto& device : devices) {
        if (device->serial == serial)
            return device.get();
    }
    return nullptr;
}

// beforeDelivery may lock the mutex, as both hooks in this file do. The mutex is not recursive, so
// a hook must not run inside this call, while the caller still holds it.
void Simulator::postLocked(Channel channel, int code, const QByteArray& data,
                           std::function<void()> beforeDelivery)
{
    hub->post(channel, code, data, std::move(beforeDelivery));
}

void Simulator::postWordLocked(Channel channel, int code, quint32 value)
{
    hub->post(channel, code, &value, int(sizeof value));
}

QByteArray Simulator::deviceListLocked() const
{
    std::vector<const DeviceModel*> models;
    models.reserve(devices.size());
    for (const auto& device : devices)
        models.push_back(&device->model);
    return deviceListRecord(models);
}

// A full list drops the new card with a warning and no event. The first card attached while none
// is current starts up directly, without the change events that switchLocked puts around a
// start-up.
void Simulator::plugLocked(const DeviceModel& model)
{
    if (devices.size() >= MAX_DEVICE_COUNT) {
        qCWarning(lcOrvaSim) << "cannot attach" << model.name << "- already" << MAX_DEVICE_COUNT << "cards";
        return;
    }
    auto device = std::make_unique<Attached>();
    device->model = model;
    device->serial = nextSerial++;
    // The reference stays good after the move below: only the owning pointer moves into the
    // vector, the card itself keeps its place on the heap.
    Attached& attached = *device;
    devices.push_back(std::move(device));
    qCDebug(lcOrvaSim) << "card attached:" << model.name << "port" << model.port;

    // Built after the card has joined the list, so both events already contain it.
    const QByteArray list = deviceListLocked();
    postLocked(Channel::MultiDevice, ORVA_EVENT_DEV_DETECTED, list);
    postLocked(Channel::MultiDevice, ORVA_EVENT_DEV_LIST_UPDATE, list);
    if (!currentSerial) {
        currentSerial = attached.serial;
        startUpLocked(attached);
    }
}

std::unique_ptr<Attached> Simulator::removeLocked(const QString& name)
{
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if ((*it)->model.name == name) {
            // Ownership must be taken out before the erase, which would otherwise destroy the card
            // that departLocked still needs.
            std::unique_ptr<Attached> removed = std::move(*it);
            devices.erase(it);
            return removed;
        }
    }
    return nullptr;
}

bool Simulator::unplugLocked(const QString& name)
{
    return departLocked(name, Departure::Removed);
}

bool Simulator::rejectLocked(const QString& name)
{
    return departLocked(name, Departure::Refused);
}

// With A, B and C attached and A current, unplugging A posts the list of B and C, then
// DEVICE_INVALID, then the switch to B with its start-up between CHANGE_BEGIN and CHANGE_END.
// Unplugging B instead posts only the new list.
bool Simulator::departLocked(const QString& name, Departure departure)
{
    const std::unique_ptr<Attached> device = removeLocked(name);
    if (!device)
        return false;
    const bool refused = departure == Departure::Refused;
    qCDebug(lcOrvaSim) << (refused ? "card refused:" : "card removed:") << name;

    // The refusal is itself the word that the card is unusable: unlike a
    // removal no DEVICE_INVALID follows, and the list leaves the card out.
    postLocked(Channel::MultiDevice, refused ? ORVA_EVENT_DEV_REJECT : ORVA_EVENT_DEV_LIST_UPDATE,
               deviceListLocked());
    // The card has left the list but is kept alive by the local pointer; the test compares
    // serials, so it still works here.
    if (isCurrentLocked(*device)) {
        // Has to become 0 even if no card is left, because plugLocked starts a new card only when
        // there is no current one.
        currentSerial = 0;
        if (!refused)
            postLocked(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INVALID);
        // The front is the card that has been attached longest.
        if (!devices.empty())
            switchLocked(*devices.front());
    }
    return true;
}

// The new SIM state is stored before the stage is looked at, so a card held for its finger reads
// it later. Otherwise the SIM is read again from here; a held over-the-air call is left running,
// unlike in startUpLocked.
void Simulator::changeSystemModeLocked(Attached& device, int simStatus)
{
    device.model.simStatus = simStatus;
    qCDebug(lcOrvaSim) << device.model.name << "changes its system mode; SIM state" << simStatus;
    postLocked(Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
    if (device.stage == Attached::Stage::HeldForFinger) {
        // Nothing has started yet: the start-up still waits for the finger
        // and will read the new SIM state then.
        return;
    }

    // The card reads its SIM again in the new mode, without powering it
    // off: a PIN given before still counts.
    device.run = nextRun++;
    // Together with the new run number this keeps the card unfinished: an INIT_FINISH still queued
    // from the earlier run carries the old number and no longer sets the flag.
    device.initialised = false;
    device.stage = Attached::Stage::Running;
    postLocked(Channel::DevInit, ORVA_EVENT_DEV_INIT_START);
    readSimLocked(device, SimRead::Reinitialisation);
}

// Does not check whether the target is already current; switchToDevice does that, since switching
// a card to itself would restart it.
void Simulator::switchLocked(Attached& target)
{
    // There is no previous card when departLocked has just removed it. One that is still attached
    // goes to Idle, so a PIN accepted for it later does not continue its start-up.
    if (Attached* previous = currentLocked()) {
        previous->stage = Attached::Stage::Idle;
        previous->otaCall = false;
    }
    qCDebug(lcOrvaSim) << "switching to" << target.model.name << "port" << target.model.port;
    postLocked(Channel::MultiDevice, ORVA_EVENT_DEV_CHANGE_BEGIN);
    postLocked(Channel::MultiDevice, ORVA_EVENT_DEV_SWITCH);
    // The target must be current before its start-up runs, since pinAcceptedLocked ignores cards
    // that are not.
    currentSerial = target.serial;
    startUpLocked(target);
    // The change is over once the card is up to its first wait (PIN,
    // fingerprint) or has finished starting; the rest follows the change.
    postLocked(Channel::MultiDevice, ORVA_EVENT_DEV_CHANGE_END);
}

// Runs as far as it can in one go and queues the events as it passes. It stops early at the
// fingerprint lock or at the PIN; fingerprintReport or pinAcceptedLocked then picks it up again
// through the stage left here.
void Simulator::startUpLocked(Attached& device)
{
    device.run = nextRun++;
    device.initialised = false;
    // A restart hangs up: a held call ends without its end-of-call event.
    device.otaCall = false;
    device.stage = Attached::Stage::Running;
    postLocked(Channel::DevMgr, ORVA_EVENT_DEV_ACTIVE);
    postLocked(Channel::DevInit, ORVA_EVENT_DEV_INIT_START);
    // The finger comes before the SIM: no SIM event and no INIT_FINISH is posted until the lock is
    // lifted.
    if (device.model.fpLocked) {
        device.stage = Attached::Stage::HeldForFinger;
        postLocked(Channel::DevInit, ORVA_EVENT_DEV_FP_LOCK);
        qCDebug(lcOrvaSim) << "start-up of" << device.model.name << "held by the fingerprint lock";
        return;
    }
    resumeAfterFingerLocked(device);
}

// Sets the stage but not model.fpLocked, which lockFingerprint has set before calling. No ACTIVE
// event is posted, as the card does not stop being the current one.
void Simulator::relockLocked(Attached& device)
{
    // The card stays attached and active, but its start-up begins again and
    // its SIM is powered down with it: a PIN given before no longer counts.
    device.run = nextRun++;
    device.initialised = false;
    device.model.pinVerified = false;
    device.otaCall = false;
    device.stage = Attached::Stage::HeldForFinger;
    qCDebug(lcOrvaSim) << device.model.name << "locks its fingerprint again";
    postLocked(Channel::DevInit, ORVA_EVENT_DEV_INIT_START);
    postLocked(Channel::DevInit, ORVA_EVENT_DEV_FP_LOCK);
}

void Simulator::postOtaCallEndLocked(const Attached& device, int lastState)
{
    const bool activated = lastState == 7 || lastState == 8;
    // The card is remembered by serial because it may be gone at delivery. The run is not
    // compared, so a restart in between does not cancel the activation.
    const quint64 serial = device.serial;
    postLocked(Channel::Call, ORVA_EVENT_DEV_OTA_CALL_END, QByteArray(), [this, activated, serial] {
        if (!activated)
            return;
        // The hook runs on its own, after the poster has let go of the lock, so it must take the
        // lock itself before touching the model.
        std::lock_guard<std::mutex> lock(mutex);
        if (Attached* card = findBySerialLocked(serial))
            card->model.otaActStatus = OTA_ACT_STATUS_ACTIVATED;
    });
}

void Simulator::resumeAfterFingerLocked(Attached& device)
{
    device.stage = Attached::Stage::Running;
    readSimLocked(device, SimRead::StartUp);
}

// Ends in one of three ways. An unusable SIM posts its INVALID event and finishes; a SIM that
// needs a code posts CHECK_PIN and waits; otherwise NO_PIN is posted and finishAfterPinLocked
// completes the run.
void Simulator::readSimLocked(Attached& device, SimRead read)
{
    const DeviceModel& model = device.model;
    // Must be tested before codeToEnter. With pinAttempts 0 and pukAttempts 4 the card waits for
    // the PUK, but with both at 0 it would wait for a code that cannot help.
    if (simUnusable(model)) {
        postLocked(Channel::DevInit, model.productType == PRODUCT_TYPE_CDMA ? ORVA_EVENT_DEV_UIM_INVALID
                                                                            : ORVA_EVENT_DEV_SIM_INVALID);
        // The card still counts as initialised after delivery, though no INIT_SUCCESS was posted.
        postInitFinishedLocked(device);
        return;
    }
    if (codeToEnter(model)) {
        // This is the one stage in which pinAcceptedLocked acts.
        device.stage = Attached::Stage::WaitingForPin;
        postLocked(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
        if (read == SimRead::Reinitialisation) {
            // The re-initialisation ends here, but the card is not ready: it
            // stays initialising until the code is given, and then finishes
            // as a start-up does.
            postLocked(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INIT_FINISH);
        } else {
            qCDebug(lcOrvaSim) << "start-up of" << model.name << "waits for the PIN or the PUK";
        }
        return;
    }
    // Also reached with an enabled PIN that has been verified, for example when the system mode
    // changes after the PIN was given.
    postLocked(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_NO_PIN);
    finishAfterPinLocked(device);
}

// Continues a start-up that stopped at the PIN; in another stage, or for a card that is not
// current, it does nothing. The caller must have updated model.simStatus first, because the event
// sends the value found there.
void Simulator::pinAcceptedLocked(Attached& device)
{
    if (device.stage != Attached::Stage::WaitingForPin || !isCurrentLocked(device))
        return;
    device.stage = Attached::Stage::Running;
    postWordLocked(Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, quint32(device.model.simStatus));
    finishAfterPinLocked(device);
}

void Simulator::finishAfterPinLocked(Attached& device)
{
    // A card lock is only announced; the start-up goes on to INIT_SUCCESS regardless.
    if (device.model.cardLocked)
        postLocked(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CARDLOCK);
    postLocked(Channel::DevInit, ORVA_EVENT_DEV_INIT_SUCCESS);
    postInitFinishedLocked(device);
}

// The stage becomes Idle at once, but initialised turns true only when the event is delivered. If
// the finish of run 5 is still queued when the card restarts as run 6, the hook compares 6 with 5
// and leaves the flag alone.
void Simulator::postInitFinishedLocked(Attached& device)
{
    device.stage = Attached::Stage::Idle;
    const quint64 serial = device.serial;
    const quint64 run = device.run;
    postLocked(Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INIT_FINISH, QByteArray(), [this, serial, run] {
        std::lock_guard<std::mutex> lock(mutex);
        // A fresh lookup that hides the parameter of the same name; the reference passed in could
        // be dead by the time the hook runs.
        Attached* device = findBySerialLocked(serial);
        if (device && device->run == run)
            device->initialised = true;
    });
}

// The result ends in a slash, so "/tmp/x" is returned as "/tmp/x/" and a file name can be appended
// directly.
QString Simulator::userDataDirectoryLocked()
{
    QString directory = userDataDirectory;
    if (directory.isEmpty()) {
        if (!defaultUserDataDirectory) {
            // Created on first need and then kept as a member, so later calls return the same
            // path. QTemporaryDir deletes the directory when it is destroyed.
            defaultUserDataDirectory =
                std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvasim-XXXXXX"));
        }
        directory = defaultUserDataDirectory->path();
    }
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    return directory;
}

// Events are moved to the hub and the list is emptied, so each is delivered for one registration
// only. With nothing pending it returns without waiting.
void Simulator::deliverRegistrationEvents(Channel channel)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        QList<QPair<int, QByteArray>>& pending = onRegistration[static_cast<int>(channel)];
        if (pending.isEmpty())
            return;
        for (const QPair<int, QByteArray>& event : qAsConst(pending))
            postLocked(channel, event.first, event.second);
        pending.clear();
    }
    // Outside the block that holds the lock: a queued hook may need the mutex, and waiting for it
    // with the lock held would never end.
    hub->waitUntilIdle();
}

// ---------------------------------------------------------------------------

Call::Call(const char* function)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    const QByteArray name(function);
    // Counted before the scripts are looked at, so scripted and unscripted calls count alike.
    ++sim.callCounts[name];
    auto it = sim.scripts.find(name);
    // A function whose scripts are used up keeps an empty list in the hash, so finding the key is
    // not enough.
    if (it == sim.scripts.end() || it->isEmpty())
        return;
    // The answer is copied into this object before removeFirst destroys the script, so the Call
    // can be read later without the lock. A script with times 2 goes to 1, then to 0 and is
    // removed; a negative one stays at the head and hides those queued behind it.
    Simulator::Script& script = it->first();
    m_scripted = true;
    m_status = script.status;
    m_outputs = script.outputs;
    if (script.times > 0 && --script.times == 0)
        it->removeFirst();
}

void Call::writeText(const char* name, char* target, size_t size) const
{
    // Without a scripted value the buffer is left untouched. The size test is needed because
    // copyText subtracts 1 from it.
    if (target && size > 0 && has(name))
        copyText(target, size, value(name).toString().toUtf8());
}

// The result is the raw structure in native layout, zeroed first so that unused entries hold no
// stray bytes and the count starts at 0.
QByteArray deviceListRecord(const std::vector<const DeviceModel*>& models)
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    std::memset(&list, 0, sizeof list);
    for (const DeviceModel* model : models) {
        if (list.nDevNum == MAX_DEVICE_COUNT)
            break;
        // The count serves as the index before it grows: the third model goes into entry 2 and
        // leaves nDevNum at 3.
        ORVA_ST_DEVICE_INFO& entry = list.astDevice[list.nDevNum++];
        entry.nPortNo = model->port;
        entry.nProtocol = model->protocol;
        copyText(entry.szDeviceName, sizeof entry.szDeviceName, model->name.toUtf8());
    }
    return QByteArray(reinterpret_cast<const char*>(&list), sizeof list);
}

// size must be at least 1, since 0 would wrap around in the subtraction. "ABCDE" into 4 bytes
// gives "ABC" and the NUL. The cut counts bytes, so it may split a UTF-8 character.
void copyText(char* target, size_t size, const QByteArray& text)
{
    const size_t length = qMin(size_t(text.size()), size - 1);
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

// Built once and then only read, which is why scriptCall may use it without the lock. An output
// missing from its function's list here makes scriptCall warn about it.
const QHash<QByteArray, QStringList>& knownFunctions()
{
    static const QHash<QByteArray, QStringList> functions = [] {
        const auto names = [](std::initializer_list<const char*> list) {
            QStringList result;
            for (const char* name : list)
                result << QLatin1String(name);
            return result;
        };
        QHash<QByteArray, QStringList> f;
        // These have no outputs but must still be listed, or scriptCall would report them as
        // unknown.
        for (const char* plain : {"ORVA_DevSrv_RegisterDevInitEventCallback",
                                  "ORVA_DevSrv_UnRegisterDevInitEventCallback",
                                  "ORVA_DevSrv_RegisterDevMgrCallback",
                                  "ORVA_DevSrv_UnRegisterDevMgrCallback",
                                  "ORVA_DevSrv_RegisterMultiDeviceEventCallback",
                                  "ORVA_DevSrv_UnRegisterMultiDeviceEventCallback",
                                  "ORVA_CallSrv_RegisterCallEventHandler",
                                  "ORVA_CallSrv_UnRegisterCallEventHandler",
                                  "ORVA_DevSrv_DetectDevice",
                                  "ORVA_DevSrv_ManualChangeDevice",
                                  "ORVA_DevSrv_EnablePin",
                                  "ORVA_DevSrv_DisablePin",
                                  "ORVA_DevSrv_ChangePin",
                                  "ORVA_DevSrv_SetRFSwitch",
                                  "ORVA_DevSrv_SetOffline",
                                  "ORVA_NetSrv_SetPSState",
                                  "ORVA_DevSrv_IsWin7",
                                  "ORVA_DevSrv_IsWWanReady",
                                  "ORVA_DevSrv_IsWWanServiceActive",
                                  "ORVA_DevSrv_AutoCHKOTKSLActive",
                                  "ORVA_DevSrv_OTAAutoActClear",
                                  "ORVA_DevSrv_VerifyMSL",
                                  "ORVA_DevSrv_UpdatePRL",
                                  "ORVA_DevSrv_ManualCHKOTKSLActive",
                                  "ORVA_DevSrv_ResetMs"})
            f.insert(plain, QStringList());
        f.insert("ORVA_DevSrv_GetAvailableDeviceList", names({"count", "devices"}));
        f.insert("ORVA_DevSrv_GetDeviceName", names({"name"}));
        f.insert("ORVA_DevSrv_GetDevicePort", names({"port"}));
        f.insert("ORVA_DevSrv_GetDevStatus", names({"status"}));
        f.insert("ORVA_DevSrv_GetProductType", names({"type"}));
        f.insert("ORVA_DevSrv_GetSimStatus", names({"state"}));
        f.insert("ORVA_DevSrv_GetSimType", names({"type"}));
        f.insert("ORVA_DevSrv_GetImsiInfo", names({"imsi"}));
        f.insert("ORVA_DevSrv_GetGID", names({"gid1", "gid1Len", "gid2", "gid2Len"}));
        f.insert("ORVA_DevSrv_GetMultiModeCardStatus", names({"multiMode", "modes", "count", "currentMode"}));
        f.insert("ORVA_DevSrv_GetPinStatus", names({"status", "satisfied", "reserved", "remaining"}));
        f.insert("ORVA_DevSrv_VerifyPin", names({"remaining"}));
        f.insert("ORVA_DevSrv_UnblockPin", names({"remaining"}));
        f.insert("ORVA_DevSrv_GetCardLockStatus", names({"status", "remaining", "reserved"}));
        f.insert("ORVA_DevSrv_VerifyCardLock", names({"remaining"}));
        f.insert("ORVA_DevSrv_GetRFSwitch", names({"state", "softwareSwitch", "hardwareSwitch", "reserved"}));
        f.insert("ORVA_DevSrv_GetOTAActStatus", names({"status"}));
        f.insert("ORVA_DevSrv_GetOTKSLStatus", names({"status", "remaining"}));
        f.insert("ORVA_DevSrv_VerifyOTKSL", names({"remaining"}));
        f.insert("ORVA_DevSrv_GetESN", names({"esn", "meid"}));
        f.insert("ORVA_GetUserDataDirectory", names({"directory"}));
        return f;
    }();
    return functions;
}

// ---------------------------------------------------------------------------
// Control interface

namespace {

// Runs `action` on the current card under the lock; without a card it warns
// that `what` found none and returns a default (nothing, false).
template <typename Action> auto onCurrentCard(const char* what, Action action)
{
    using Result = decltype(action(std::declval<Simulator&>(), std::declval<Attached&>()));
    Simulator& sim = Simulator::instance();
    // Held while the action runs, so the action may use the ...Locked members but not the control
    // functions, which would lock the same mutex again.
    std::lock_guard<std::mutex> lock(sim.mutex);
    Attached* device = sim.currentLocked();
    if (!device) {
        qCWarning(lcOrvaSim) << what << "without a card";
        // Also valid for an action that returns nothing, where Result is void.
        return Result();
    }
    return action(sim, *device);
}

} // namespace

void reset()
{
    Simulator& sim = Simulator::instance();
    // Not under the model's lock: a delivery that is ending may need it.
    sim.hub->clear();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.devices.clear();
    // nextSerial and nextRun are deliberately not set back here: a late hook from before the reset
    // then cannot match a card attached afterwards. The user data directory is kept too.
    sim.currentSerial = 0;
    sim.scripts.clear();
    sim.callCounts.clear();
    sim.wwanPresent = false;
    sim.wwanReady = true;
    sim.wwanActive = true;
    for (auto& pending : sim.onRegistration)
        pending.clear();
}

void plugDevice(const DeviceModel& device)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.plugLocked(device);
}

void unplugDevice(const QString& name)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    if (!sim.unplugLocked(name))
        qCWarning(lcOrvaSim) << "no card named" << name << "to remove";
}

// True means the card is attached; if it is already current nothing restarts and no event is
// posted.
bool switchToDevice(const QString& name)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    Attached* target = sim.findLocked(name);
    if (!target)
        return false;
    if (!sim.isCurrentLocked(*target))
        sim.switchLocked(*target);
    return true;
}

// Returns copies in the order of attachment; changing them does not affect the attached cards.
QList<DeviceModel> devices()
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    QList<DeviceModel> result;
    for (const auto& device : sim.devices)
        result.append(device->model);
    return result;
}

bool hasCurrentDevice()
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.currentLocked() != nullptr;
}

DeviceModel currentDevice()
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    const Attached* device = sim.currentLocked();
    return device ? device->model : DeviceModel();
}

// Changes the model only: no event is posted and the stage stays. Clearing fpLocked here, for
// instance, does not resume a start-up held for the finger; that takes a fingerprintReport. An
// empty name means the current card.
void updateDevice(const std::function<void(DeviceModel&)>& change, const QString& name)
{
    Simulator& sim = Simulator::instance();
    // Under the lock, so that an SDK call made meanwhile on another thread
    // is neither lost nor undone; the change therefore must not call the
    // stand-in itself.
    std::lock_guard<std::mutex> lock(sim.mutex);
    Attached* device = name.isEmpty() ? sim.currentLocked() : sim.findLocked(name);
    if (!device) {
        qCWarning(lcOrvaSim) << "updateDevice: no such card" << name;
        return;
    }
    change(device->model);
}

// Joins the words in the given order without gaps, so two words make 8 bytes.
QByteArray eventWords(std::initializer_list<quint32> words)
{
    QByteArray data;
    data.reserve(int(words.size() * sizeof(quint32)));
    for (quint32 value : words)
        data += word(value);
    return data;
}

QByteArray deviceListData(const QList<DeviceModel>& devices)
{
    std::vector<const DeviceModel*> models;
    models.reserve(size_t(devices.size()));
    // The pointers refer to elements of the caller's list, which stays unchanged until the record
    // is built.
    for (const DeviceModel& model : devices)
        models.push_back(&model);
    return deviceListRecord(models);
}

QByteArray deviceListData()
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.deviceListLocked();
}

bool rejectDevice(const QString& name)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    if (sim.rejectLocked(name))
        return true;
    qCWarning(lcOrvaSim) << "no card named" << name << "to refuse";
    return false;
}

void changeSystemMode(int simStatus)
{
    onCurrentCard("system mode change",
                  [=](Simulator& sim, Attached& device) { sim.changeSystemModeLocked(device, simStatus); });
}

void powerReport(int status)
{
    onCurrentCard("power report", [=](Simulator& sim, Attached&) {
        sim.postWordLocked(Channel::DevMgr, ORVA_EVENT_DEV_POWER_MGR, quint32(status));
    });
}

void fingerprintReport(int indication)
{
    onCurrentCard("fingerprint report", [=](Simulator& sim, Attached& device) {
        // Posted first and for whatever indication is given, so listeners see the finger's result
        // before the start-up events it may release.
        sim.postWordLocked(Channel::DevMgr, ORVA_EVENT_DEV_FP_VERIFY_IND, quint32(indication));
        if (indication == VERIFYIND_GOOD_IMAGE) {
            device.model.fpLocked = false;
            // A good finger on a card that is not held clears the lock but must not run the SIM
            // part of the start-up again.
            if (device.stage == Attached::Stage::HeldForFinger) {
                qCDebug(lcOrvaSim) << "finger verified: start-up of" << device.model.name << "goes on";
                sim.resumeAfterFingerLocked(device);
            }
        }
    });
}

bool lockFingerprint()
{
    return onCurrentCard("fingerprint lock", [](Simulator& sim, Attached& device) {
        device.model.fpLocked = true;
        // A card already waiting for its finger just goes on waiting, without a second INIT_START
        // and FP_LOCK.
        if (device.stage != Attached::Stage::HeldForFinger)
            sim.relockLocked(device);
        return true;
    });
}

bool otaCallRunning()
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    const Attached* device = sim.currentLocked();
    return device && device->otaCall;
}

bool sendOtaState(int state)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    Attached* device = sim.currentLocked();
    if (!device || !device->otaCall) {
        qCWarning(lcOrvaSim) << "over-the-air state" << state << "without a running call";
        return false;
    }
    // Kept for endOtaCall, which judges by the last state whether the call activated the card.
    device->otaLastState = state;
    qCDebug(lcOrvaSim) << "over-the-air state" << state;
    // The state travels as its 32-bit pattern, so -1 is sent as 4294967295 and reads as -1 again
    // when taken as signed.
    sim.postWordLocked(Channel::DevMgr, ORVA_EVENT_DEV_OTA_STATE, quint32(qint32(state)));
    return true;
}

bool endOtaCall()
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    Attached* device = sim.currentLocked();
    if (!device || !device->otaCall) {
        qCWarning(lcOrvaSim) << "end of an over-the-air call that is not running";
        return false;
    }
    // Cleared when the end is queued, not when it is delivered, so a second call right afterwards
    // already returns false. With 7 as the last state the card becomes activated on delivery; with
    // 5 its status stays as it was.
    device->otaCall = false;
    qCDebug(lcOrvaSim) << "over-the-air call of" << device->model.name << "ends";
    sim.postOtaCallEndLocked(*device, device->otaLastState);
    return true;
}

// Posts the bare event, with no hook and no change to the model: an INIT_FINISH sent this way does
// not mark a card as initialised. It needs no card.
void emitEvent(Channel channel, int code, const QByteArray& data)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.postLocked(channel, code, data);
}

void deliverOnRegistration(Channel channel, int code, const QByteArray& data)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.onRegistration[static_cast<int>(channel)].append(qMakePair(code, data));
}

void waitForEvents()
{
    // Called without the mutex, because the hooks of queued events may have to take it before the
    // hub can become idle.
    Simulator::instance().hub->waitUntilIdle();
}

void setEventSpacing(int milliseconds)
{
    Simulator::instance().hub->setSpacing(milliseconds);
}

QList<QPair<Channel, int>> deliveredEvents()
{
    return Simulator::instance().hub->delivered();
}

QList<QPair<Channel, int>> deliveredEventsFrom(int from)
{
    return Simulator::instance().hub->deliveredFrom(from);
}

int deliveredEventCount()
{
    return Simulator::instance().hub->deliveredCount();
}

int registeredCallbacks(Channel channel)
{
    return Simulator::instance().hub->callbackCount(channel);
}

void scriptCall(const char* function, int status, int times, const QVariantMap& outputs)
{
    // Zero has to be refused here: Call counts down only positive values, so a script with times 0
    // would stay for ever like a negative one.
    if (!function || times == 0)
        return;
    const QByteArray name(function);
    // Unknown names only cause warnings; the script is stored all the same.
    const auto known = knownFunctions().constFind(name);
    if (known == knownFunctions().constEnd()) {
        qCWarning(lcOrvaSim) << "scriptCall: unknown function" << name;
    } else {
        for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it) {
            if (!known->contains(it.key()))
                qCWarning(lcOrvaSim) << "scriptCall:" << name << "has no output named" << it.key();
        }
    }
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    Simulator::Script script;
    script.status = status;
    script.times = times;
    script.outputs = outputs;
    // Scripts for one function are used in the order they were added: status 1 for two calls
    // followed by status 0 for one call answers 1, 1, 0, and then the call is unscripted.
    sim.scripts[name].append(script);
}

void clearScripts()
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.scripts.clear();
}

int callCount(const char* function)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    // A function not called so far, or a null name, gives 0, and asking does not add an entry.
    return function ? sim.callCounts.value(QByteArray(function)) : 0;
}

void resetCallCounts()
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.callCounts.clear();
}

void setPlatformWwan(bool present, bool ready, bool serviceActive)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.wwanPresent = present;
    sim.wwanReady = ready;
    sim.wwanActive = serviceActive;
}

void setUserDataDirectory(const QString& directory)
{
    Simulator& sim = Simulator::instance();
    std::lock_guard<std::mutex> lock(sim.mutex);
    // Stored as given, without checking that it exists; an empty one makes userDataDirectoryLocked
    // fall back to the temporary directory.
    sim.userDataDirectory = directory;
}

} // namespace OrvaSim
