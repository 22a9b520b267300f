// The ORVA_ functions on ModemManager. Queries answer at once from the
// backend's cache, as a data card's SDK answers from the card's state;
// actions go to ModemManager through the backend's worker, and the caller
// waits for them at most a bounded time. Codes go to ModemManager as call
// arguments only: never traced, never kept.
#include "Backend.h"
#include "ModemManagerNames.h"
#include "OrvaSdk.h"
#include "Worker.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusArgument>

#include <cstring>

using namespace OrvaMm;

namespace {

// ModemManager answers a PIN in well under a second; enabling a modem can
// take much longer on real hardware.
constexpr int kCodeCallMs = 15000;
constexpr int kRadioCallMs = 45000;
// Added to a call's D-Bus timeout to get the caller's wait: a code call times out after 15000 ms
// and is waited for 17000 ms. The call's own timeout thus normally comes first, and the caller
// gets its status rather than giving up on a job still under way.
constexpr int kWaitSlackMs = 2000;

// The backend, started on first use; null where it cannot serve (no
// application object): every call that needs it fails at once.
Backend* backend()
{
    Backend& b = Backend::instance();
    return b.ensureStarted() ? &b : nullptr;
}

// Reads the backend's cache under its lock; fails where there is no backend.
template <typename Read> int withBackend(Read read)
{
    Backend* b = backend();
    if (!b)
        return ORVA_ERROR_FAILED;
    // Held until read returns. The mutex is not recursive, so read must not call withBackend,
    // withCurrent or hasCurrent again, nor wait for the worker, which updates the same cache.
    std::lock_guard<std::mutex> lock(b->mutex);
    return read(*b);
}

// Hands read the cached modem that currentPath names. The reference is good only under the lock,
// so read has to copy out what it needs. Without a current modem read does not run at all, and
// variables it was to fill keep their initial values.
template <typename Read> int withCurrent(Read read)
{
    return withBackend([&read](Backend& b) {
        const Modem* modem = b.currentLocked();
        return modem ? read(*modem) : ORVA_ERROR_FAILED;
    });
}

// A query of the current modem: a null out-value is refused, no modem
// fails, otherwise `read` fills the out-value (or fails where the modem has
// not told).
template <typename T, typename Read> int readCurrent(T* out, Read read)
{
    if (!out)
        return ORVA_ERROR_BAD_PARAM;
    return withCurrent([=](const Modem& modem) { return read(modem, out); });
}

// A query of one value of the current modem.
template <typename T, typename Value> int currentValue(T* out, Value value)
{
    // value has no way to fail, so this suits only what the cache can answer for whichever modem
    // is current. Queries that may have to refuse use readCurrent directly.
    return readCurrent(out, [value](const Modem& modem, T* target) {
        *target = value(modem);
        return ORVA_ERROR_SUCCESS;
    });
}

// A snapshot only: the lock is released on return, and the modem may be gone before a job runs. It
// goes through backend(), so after a true result the backend is known to be started and callers
// can use Backend::instance() directly.
bool hasCurrent()
{
    return withCurrent([](const Modem&) { return ORVA_ERROR_SUCCESS; }) == ORVA_ERROR_SUCCESS;
}

// A code is read at most ORVA_CODE_BUFFER bytes far and must be digits.
bool readCode(const char* code, int minimum, int maximum, QString* text)
{
    if (!code)
        return false;
    const size_t length = strnlen(code, ORVA_CODE_BUFFER);
    // A length equal to the buffer size means that no terminator was found, and such a code is
    // refused rather than cut. Both bounds are inclusive: with 4 and 8, "1234" and "12345678" pass
    // and "123" does not.
    if (length == ORVA_CODE_BUFFER || int(length) < minimum || int(length) > maximum)
        return false;
    // Only the characters '0' to '9' pass, and text stays untouched when one fails.
    for (size_t i = 0; i < length; ++i) {
        if (code[i] < '0' || code[i] > '9')
            return false;
    }
    *text = QString::fromLatin1(code, int(length));
    return true;
}

// A count for the SDK's byte; where the modem gave none (Modem::retry
// reads one out of range as none), the byte says "unknown".
unsigned char countByte(int left)
{
    return left < 0 ? kUnknownCount : static_cast<unsigned char>(left);
}

// size counts the terminator and must be at least 1, or size - 1 wraps round. Longer text is cut
// by bytes: ten bytes into a target of 8 leave seven and the terminator.
void copyText(char* target, size_t size, const QByteArray& text)
{
    const size_t length = qMin(size - 1, size_t(text.size()));
    memcpy(target, text.constData(), length);
    target[length] = '\0';
}

// Calls a method on the current modem's SIM and blocks until it is answered or the wait runs out.
// The cache is asked first, so that without a modem the caller fails at once instead of waiting
// for the worker.
int simAction(const QString& method, const QVariantList& args)
{
    if (!hasCurrent())
        return ORVA_ERROR_FAILED;
    // Captured by value because run may stop waiting while the job is under way: references into
    // this frame would then dangle.
    return Backend::instance().run(kCodeCallMs + kWaitSlackMs, [method, args](Worker& worker) {
        return worker.simAction(method, args, kCodeCallMs);
    });
}

// The counterpart of simAction for interfaces of the modem object itself. timeoutMs limits the
// D-Bus call, and the caller's wait is that plus the slack.
int modemAction(const QString& iface, const QString& method, const QVariantList& args, int timeoutMs)
{
    if (!hasCurrent())
        return ORVA_ERROR_FAILED;
    return Backend::instance().run(timeoutMs + kWaitSlackMs,
                                   [iface, method, args, timeoutMs](Worker& worker) {
                                       return worker.modemAction(iface, method, args, timeoutMs);
                                   });
}

// The PIN attempts left after an attempt; none once the PUK is asked for,
// unknown where the modem counts none.
void writePinRemaining(unsigned char* remaining)
{
    withCurrent([remaining](const Modem& modem) {
        if (modem.unlockRequired == LockSimPuk || modem.simUnusable() || modem.pinUsedUp())
            *remaining = 0;
        else
            *remaining = countByte(modem.retry(LockSimPin));
        return ORVA_ERROR_SUCCESS;
    });
}

// Modems that do not count the unlock attempts of their network lock give
// no number: unknown, never a 0 that would read as a dead lock.
unsigned char networkRemaining(const Modem& modem)
{
    return countByte(modem.retry(modem.networkLockPin()));
}

// Tells the worker that a callback was registered, which is what a start-up in the Held state
// waits for. The job is not waited for, so registering does not block the host's GUI thread.
void listenerArrived()
{
    Backend::instance().runLater([](Worker& worker) {
        worker.listenerArrived();
        return ORVA_ERROR_SUCCESS;
    });
}

void postEvent(Backend& b, Channel channel, int code, const QByteArray& data)
{
    b.events().post(channel, code, data);
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Callback registration

#define ORVAMM_REGISTRATION(function, unfunction, channel)                                                   \
    ORVA_API int function(ORVA_EVENT_CALLBACK callback)                                                      \
    {                                                                                                        \
        Backend* b = backend();                                                                              \
        if (!b)                                                                                              \
            return ORVA_ERROR_FAILED;                                                                        \
        const int status = b->events().addCallback(channel, callback);                                       \
        if (status == ORVA_ERROR_SUCCESS)                                                                    \
            listenerArrived();                                                                               \
        return status;                                                                                       \
    }                                                                                                        \
    ORVA_API int unfunction(ORVA_EVENT_CALLBACK callback)                                                    \
    {                                                                                                        \
        Backend* b = backend();                                                                              \
        return b ? b->events().removeCallback(channel, callback) : ORVA_ERROR_FAILED;                        \
    }

// Each use defines one exported pair for one channel. The callback is added before the worker is
// told, so that the events of a start-up which then begins find it registered. When addCallback
// refuses the callback, the worker is not told.
ORVAMM_REGISTRATION(ORVA_DevSrv_RegisterDevInitEventCallback, ORVA_DevSrv_UnRegisterDevInitEventCallback,
                    Channel::DevInit)
ORVAMM_REGISTRATION(ORVA_DevSrv_RegisterDevMgrCallback, ORVA_DevSrv_UnRegisterDevMgrCallback, Channel::DevMgr)
ORVAMM_REGISTRATION(ORVA_DevSrv_RegisterMultiDeviceEventCallback,
                    ORVA_DevSrv_UnRegisterMultiDeviceEventCallback, Channel::MultiDevice)
ORVAMM_REGISTRATION(ORVA_CallSrv_RegisterCallEventHandler, ORVA_CallSrv_UnRegisterCallEventHandler,
                    Channel::Call)

// ---------------------------------------------------------------------------
// Devices

ORVA_API int ORVA_DevSrv_DetectDevice(void)
{
    // The return value says only that the event was posted. The list itself arrives at the
    // MultiDevice callbacks, on the event thread.
    Backend* b = backend();
    if (!b)
        return ORVA_ERROR_FAILED;
    QByteArray list;
    {
        // The list is taken under the lock but posted after its release, so the cache's mutex is
        // not held while the event queue takes its own.
        std::lock_guard<std::mutex> lock(b->mutex);
        list = b->deviceListLocked();
    }
    postEvent(*b, Channel::MultiDevice, ORVA_EVENT_DEV_DETECTED, list);
    return ORVA_ERROR_SUCCESS;
}

ORVA_API int ORVA_DevSrv_GetAvailableDeviceList(ORVA_ST_MULTI_DEVICE_INFO* list)
{
    if (!list)
        return ORVA_ERROR_BAD_PARAM;
    return withBackend([list](Backend& b) {
        const QByteArray record = b.deviceListLocked();
        // Copied byte for byte, so deviceListLocked has to return at least sizeof *list bytes,
        // laid out as this structure. The same bytes are the data of the ORVA_EVENT_DEV_DETECTED
        // event.
        memcpy(list, record.constData(), sizeof *list);
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_GetDeviceName(char* name)
{
    return readCurrent(name, [](const Modem& modem, char* target) {
        copyText(target, ORVA_DEVICE_NAME_BUFFER, modem.sdkName());
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_GetDevicePort(int32_t* port)
{
    // A modem whose object path ends in 3 has port 3. ORVA_DevSrv_ManualChangeDevice expects this
    // number back together with the name.
    return currentValue(port, [](const Modem& modem) { return modem.index; });
}

ORVA_API int ORVA_DevSrv_GetDevStatus(ORVA_EN_DEVICE_STATUS* status)
{
    if (!status)
        return ORVA_ERROR_BAD_PARAM;
    // Goes through withBackend and not withCurrent because having no modem is an answer here,
    // DEVICE_STATUS_NONE, and not a failure. A current modem counts as initializing until the 6014
    // of its start-up has been delivered.
    return withBackend([status](Backend& b) {
        if (!b.currentLocked())
            *status = DEVICE_STATUS_NONE;
        else if (!b.initFinished)
            *status = DEVICE_STATUS_INITIALIZING;
        else
            *status = DEVICE_STATUS_AVAILABLE;
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_GetProductType(ORVA_EN_PRODUCT_TYPE* type)
{
    return currentValue(type, [](const Modem& modem) { return ORVA_EN_PRODUCT_TYPE(modem.productType()); });
}

ORVA_API int ORVA_DevSrv_GetSimStatus(int32_t* state)
{
    return currentValue(state, [](const Modem& modem) { return modem.simStatus(); });
}

ORVA_API int ORVA_DevSrv_GetSimType(int32_t* type)
{
    // ModemManager tells no SIM types apart the way the card's SDK does:
    // every SIM is the plain one.
    return currentValue(type, [](const Modem&) { return 0; });
}

ORVA_API int ORVA_DevSrv_GetImsiInfo(char* imsi)
{
    return readCurrent(imsi, [](const Modem& modem, char* target) {
        // An empty IMSI means that the SIM has not been read: the query fails and the caller's
        // buffer stays as it was.
        if (modem.imsi.isEmpty())
            return ORVA_ERROR_FAILED;
        copyText(target, ORVA_IMSI_BUFFER, modem.imsi.toLatin1());
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_GetGID(ORVA_ST_GID_INFO* gid)
{
    return readCurrent(gid, [](const Modem& modem, ORVA_ST_GID_INFO* target) {
        if (modem.imsi.isEmpty() && modem.gid1.isEmpty() && modem.gid2.isEmpty())
            return ORVA_ERROR_FAILED; // the SIM is not read (yet)
        memset(target, 0, sizeof *target);
        // Each byte becomes two hex digits, so 127 bytes give at most 254, and the memset above
        // supplies the terminator. The lengths count bytes and not digits: the bytes 0A FF give
        // "0AFF" and a length of 2.
        const QByteArray gid1 = modem.gid1.left(127).toHex().toUpper();
        const QByteArray gid2 = modem.gid2.left(127).toHex().toUpper();
        memcpy(target->szGID1, gid1.constData(), size_t(gid1.size()));
        target->nGID1Len = int32_t(gid1.size() / 2);
        memcpy(target->szGID2, gid2.constData(), size_t(gid2.size()));
        target->nGID2Len = int32_t(gid2.size() / 2);
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_GetMultiModeCardStatus(unsigned char* multiMode, EN_CARD_MODE* modes, int32_t* count,
                                                EN_CARD_MODE* currentMode)
{
    // count is both input and output: the room in modes on entry, the number of modes on return.
    // Without modes it is output only, and each of the four pointers may be null apart from count
    // when modes is given.
    if (modes && !count)
        return ORVA_ERROR_BAD_PARAM;
    // A modem is not one of the multi-mode cards: one mode, chosen by the
    // modem itself.
    return withCurrent([=](const Modem&) {
        // Too little room: count tells how much is needed, and the other out-values stay
        // untouched, so the caller can ask again with a larger array.
        if (modes && *count < 1) {
            *count = 1;
            return ORVA_ERROR_FAILED;
        }
        if (modes)
            modes[0] = CARD_MODE_AUTO;
        if (count)
            *count = 1;
        if (multiMode)
            *multiMode = 0;
        if (currentMode)
            *currentMode = CARD_MODE_AUTO;
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_ManualChangeDevice(const char* name, const char*, int32_t port)
{
    if (!name)
        return ORVA_ERROR_BAD_PARAM;
    // The name as the list gives it.
    const QByteArray wanted(name, int(strnlen(name, sizeof(ORVA_ST_DEVICE_INFO::szDeviceName))));
    Backend* b = backend();
    if (!b)
        return ORVA_ERROR_FAILED;
    QString path;
    {
        std::lock_guard<std::mutex> lock(b->mutex);
        for (const Modem& modem : b->modems) {
            if (modem.listed && modem.index == port && modem.sdkName() == wanted)
                path = modem.path;
        }
    }
    if (path.isEmpty())
        return ORVA_ERROR_FAILED;
    return b->run(kCodeCallMs, [path](Worker& worker) { return worker.switchToDevice(path); });
}

// ---------------------------------------------------------------------------
// PIN and PUK

ORVA_API int ORVA_DevSrv_GetPinStatus(unsigned char btType, int32_t* status, unsigned char* satisfied,
                                      unsigned char* reserved, unsigned char* remaining)
{
    if (btType != 0 || !status || !satisfied || !reserved || !remaining)
        return ORVA_ERROR_BAD_PARAM;
    return withCurrent([=](const Modem& modem) {
        if (modem.state == StateFailed && modem.failedReason == FailedSimMissing)
            return ORVA_ERROR_FAILED;
        int32_t pinStatus = PIN_STATUS_READY;
        unsigned char verified = 0;
        int left = modem.retry(LockSimPin);
        if (modem.simUnusable()) {
            pinStatus = PIN_STATUS_BLOCKED;
            left = 0;
        } else if (modem.unlockRequired == LockSimPuk || modem.pinUsedUp()) {
            pinStatus = PIN_STATUS_PUK_REQUIRED;
            left = modem.retry(LockSimPuk);
        } else if (modem.unlockRequired == LockSimPin) {
            pinStatus = PIN_STATUS_PIN_ENABLED;
        } else if (modem.unlockRequired == LockUnknown || !modem.facilityLocksKnown) {
            return ORVA_ERROR_FAILED;
        } else if (modem.facilityLocks & FacilitySim) {
            pinStatus = PIN_STATUS_PIN_ENABLED;
            verified = 1;
        }
        // A count the modem did not report is not made up: unknown, and the
        // lock is still reported, so that the caller asks for the code.
        *status = pinStatus;
        *satisfied = verified;
        *reserved = 0;
        *remaining = countByte(left);
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_VerifyPin(unsigned char btType, const char* pin, unsigned char* remaining)
{
    QString code;
    if (btType != 0 || !remaining || !readCode(pin, 4, 8, &code))
        return ORVA_ERROR_BAD_PARAM;
    enum { Locked, Blocked, Unlocked } lock = Locked;
    bool protection = false;
    bool protectionKnown = false;
    const int known = withCurrent([&](const Modem& modem) {
        if (modem.simUnusable() || modem.unlockRequired == LockSimPuk || modem.pinUsedUp())
            lock = Blocked;
        else if (modem.unlockRequired != LockSimPin)
            lock = Unlocked;
        protection = modem.facilityLocks & FacilitySim;
        protectionKnown = modem.facilityLocksKnown;
        return ORVA_ERROR_SUCCESS;
    });
    if (known != ORVA_ERROR_SUCCESS)
        return known;
    // The check would set the protection as it is: not while that is unknown.
    if (lock == Unlocked && !protectionKnown) {
        writePinRemaining(remaining);
        return ORVA_ERROR_FAILED;
    }
    // A blocked PIN is not presented: it would cost nothing but tell nothing.
    if (lock == Blocked) {
        *remaining = 0;
        return ORVA_ERROR_FAILED;
    }
    // A SIM that asks for nothing checks the PIN as the protection switch
    // does, left as it is: a wrong one costs an attempt, as on a card.
    const int status = lock == Locked ? simAction(QStringLiteral("SendPin"), {code})
                                      : simAction(QStringLiteral("EnablePin"), {code, protection});
    writePinRemaining(remaining);
    return status;
}

// One D-Bus method serves both directions, with enable as its second argument. The form of the
// code is checked first, so a malformed PIN never reaches the SIM and costs no attempt. There is
// no count to return: callers read it with ORVA_DevSrv_GetPinStatus.
static int switchProtection(unsigned char btType, const char* pin, bool enable)
{
    QString code;
    if (btType != 0 || !readCode(pin, 4, 8, &code))
        return ORVA_ERROR_BAD_PARAM;
    const int status = simAction(QStringLiteral("EnablePin"), {code, enable});
    return status;
}

ORVA_API int ORVA_DevSrv_EnablePin(unsigned char btType, const char* pin)
{
    return switchProtection(btType, pin, true);
}

ORVA_API int ORVA_DevSrv_DisablePin(unsigned char btType, const char* pin)
{
    return switchProtection(btType, pin, false);
}

ORVA_API int ORVA_DevSrv_ChangePin(unsigned char btType, const char* oldPin, const char* newPin)
{
    QString oldCode;
    QString newCode;
    // Both codes are checked before anything is sent: a malformed new PIN is refused before the
    // old one is presented and could cost an attempt.
    if (btType != 0 || !readCode(oldPin, 4, 8, &oldCode) || !readCode(newPin, 4, 8, &newCode))
        return ORVA_ERROR_BAD_PARAM;
    const int status = simAction(QStringLiteral("ChangePin"), {oldCode, newCode});
    return status;
}

ORVA_API int ORVA_DevSrv_UnblockPin(unsigned char btType, const char* puk, const char* newPin,
                                    unsigned char* remaining)
{
    QString pukCode;
    QString pinCode;
    if (btType != 0 || !remaining || !readCode(puk, 8, 8, &pukCode) || !readCode(newPin, 4, 8, &pinCode))
        return ORVA_ERROR_BAD_PARAM;
    const int status = simAction(QStringLiteral("SendPuk"), {pukCode, pinCode});
    withCurrent([remaining](const Modem& modem) {
        if (modem.simUnusable())
            *remaining = 0;
        else
            *remaining = countByte(modem.retry(LockSimPuk));
        return ORVA_ERROR_SUCCESS;
    });
    return status;
}

// ---------------------------------------------------------------------------
// Network (card) lock, radio, offline, packet service

ORVA_API int ORVA_DevSrv_GetCardLockStatus(unsigned char* status, unsigned char* remaining,
                                           unsigned char* reserved)
{
    if (!status || !remaining || !reserved)
        return ORVA_ERROR_BAD_PARAM;
    return withCurrent([=](const Modem& modem) {
        *reserved = 0;
        if (!modem.networkLocked()) {
            *status = CARD_LOCK_STATUS_NOT_LOCKED;
            *remaining = countByte(qMax(modem.retry(LockPhNetPin), 0));
        } else if (modem.networkLockDead()) {
            *status = CARD_LOCK_STATUS_DEADLOCK;
            *remaining = 0;
        } else {
            *status = CARD_LOCK_STATUS_LOCKED;
            *remaining = networkRemaining(modem);
        }
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_VerifyCardLock(const char* code, unsigned char* remaining)
{
    QString text;
    if (!remaining || !readCode(code, 4, 8, &text))
        return ORVA_ERROR_BAD_PARAM;
    enum { NotLocked, Locked, Dead } lock = NotLocked;
    unsigned facility = 0;
    const int known = withCurrent([&](const Modem& modem) {
        if (modem.networkLockDead())
            lock = Dead;
        else if (modem.networkLocked())
            lock = Locked;
        facility = modem.networkLockFacility();
        return ORVA_ERROR_SUCCESS;
    });
    if (known != ORVA_ERROR_SUCCESS)
        return known;
    if (lock == NotLocked)
        return ORVA_ERROR_SUCCESS;
    if (lock == Dead) {
        *remaining = 0;
        return ORVA_ERROR_FAILED;
    }
    // The lock is lifted by switching its personalisation facility off with
    // the control key.
    QDBusArgument argument;
    argument.beginStructure();
    argument << facility << text;
    argument.endStructure();
    const int status = modemAction(kModem3gppIface, QStringLiteral("DisableFacilityLock"),
                                   {QVariant::fromValue(argument)}, kCodeCallMs);
    // A modem that cannot take the code (not supported) has counted no
    // attempt: the count stays as it was, never a made-up 0.
    withCurrent([remaining](const Modem& modem) {
        if (!modem.networkLocked())
            *remaining = countByte(qMax(modem.retry(LockPhNetPin), 0));
        else if (modem.networkLockDead())
            *remaining = 0;
        else
            *remaining = networkRemaining(modem);
        return ORVA_ERROR_SUCCESS;
    });
    return status;
}

ORVA_API int ORVA_DevSrv_GetRFSwitch(ORVA_ST_RF_SWITCH_INFO* info)
{
    return readCurrent(info, [](const Modem& modem, ORVA_ST_RF_SWITCH_INFO* target) {
        // The only field that depends on the modem; the other three are fixed.
        target->nRFState = modem.rfState();
        target->nSoftwareSwitch = 1;
        // ModemManager does not report a switch on the device: it counts as on.
        target->nHardwareSwitch = 1;
        target->nReserved = 0;
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_SetRFSwitch(int32_t on)
{
    // The comparison makes the argument a bool, the type Enable takes; passing on itself would
    // send a 32-bit integer. Any value but 0 switches the radio on.
    return modemAction(kModemIface, QStringLiteral("Enable"), {on != 0}, kRadioCallMs);
}

ORVA_API int ORVA_DevSrv_SetOffline(void)
{
    // Disabling powers the radio down already; the low power state on top
    // is what modems that know it add (others answer Unsupported).
    const int status = modemAction(kModemIface, QStringLiteral("Enable"), {false}, kRadioCallMs);
    if (status != ORVA_ERROR_SUCCESS)
        return status;
    // Asked again because disabling may have taken up to 45 seconds, in which the modem can have
    // left the bus.
    if (!hasCurrent())
        return ORVA_ERROR_FAILED;
    // A second bounded wait after that of Enable: with 47000 ms each, the caller may be held for
    // about 94 seconds in all.
    return Backend::instance().run(kRadioCallMs + kWaitSlackMs, [](Worker& worker) {
        // Calls the modem directly instead of through modemAction, because the error's name is
        // needed below and a status would have lost it. The cast matters: the argument has to
        // travel as an unsigned number.
        const QDBusMessage reply = worker.currentModemCall(kModemIface, QStringLiteral("SetPowerState"),
                                                           {unsigned(PowerLow)}, kRadioCallMs);
        // Counts as success because the modem was already disabled by the first step; other errors
        // are passed on as a status.
        if (reply.errorName() == kErrorPrefix + QLatin1String("Core.Unsupported"))
            return ORVA_ERROR_SUCCESS;
        return Worker::statusOf(reply);
    });
}

ORVA_API int ORVA_NetSrv_SetPSState(int32_t attach)
{
    // Any value but 0 means attach and sends 2, 0 sends 1. Both are cast so that the argument is
    // unsigned on the bus.
    const unsigned state = attach ? unsigned(PacketAttached) : unsigned(PacketDetached);
    return modemAction(kModem3gppIface, QStringLiteral("SetPacketServiceState"), {state}, kRadioCallMs);
}

// ---------------------------------------------------------------------------
// Platform WWAN service: there is none beside ModemManager.

ORVA_API int ORVA_DevSrv_IsWin7(void)
{
    // The status is the whole answer of these three functions. They do not touch the backend, so
    // they answer the same without a modem or an application object.
    return ORVA_ERROR_FAILED;
}

ORVA_API int ORVA_DevSrv_IsWWanReady(void)
{
    return ORVA_ERROR_SUCCESS;
}

ORVA_API int ORVA_DevSrv_IsWWanServiceActive(void)
{
    return ORVA_ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// CDMA activation: the state and the identity from the CDMA interface; the
// subsidy lock and the over-the-air steps have no counterpart.

ORVA_API int ORVA_DevSrv_GetOTAActStatus(int32_t* status)
{
    return readCurrent(status, [](const Modem& modem, int32_t* target) {
        // A modem without the CDMA interface fails instead of reading as not activated. With it,
        // each state other than CdmaActivated counts as not activated, including an unknown one.
        if (!modem.cdma)
            return ORVA_ERROR_FAILED;
        *target =
            modem.activationState == CdmaActivated ? OTA_ACT_STATUS_ACTIVATED : OTA_ACT_STATUS_NOT_ACTIVATED;
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_AutoCHKOTKSLActive(const char*)
{
    return ORVA_ERROR_FAILED;
}

ORVA_API int ORVA_DevSrv_OTAAutoActClear(const char*)
{
    return ORVA_ERROR_FAILED;
}

ORVA_API int ORVA_DevSrv_GetOTKSLStatus(int32_t* status, unsigned char* remaining)
{
    // Bad arguments are told apart from the fixed failure, which leaves both out-values unwritten.
    // The backend is not started for it.
    if (!status || !remaining)
        return ORVA_ERROR_BAD_PARAM;
    return ORVA_ERROR_FAILED;
}

ORVA_API int ORVA_DevSrv_VerifyMSL(const char* msl)
{
    if (!msl)
        return ORVA_ERROR_BAD_PARAM;
    return ORVA_ERROR_FAILED;
}

ORVA_API int ORVA_DevSrv_VerifyOTKSL(const char* key, unsigned char* remaining)
{
    if (!key || !remaining)
        return ORVA_ERROR_BAD_PARAM;
    return ORVA_ERROR_FAILED;
}

ORVA_API int ORVA_DevSrv_GetESN(ORVA_ST_ESN_INFO* info)
{
    return readCurrent(info, [](const Modem& modem, ORVA_ST_ESN_INFO* target) {
        // One of the two identities is enough; the missing one comes out as an empty string.
        if (!modem.cdma || (modem.esn.isEmpty() && modem.meid.isEmpty()))
            return ORVA_ERROR_FAILED;
        memset(target, 0, sizeof *target);
        copyText(target->szESN, sizeof target->szESN, modem.esn.toLatin1());
        copyText(target->szMEID, sizeof target->szMEID, modem.meid.toLatin1());
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_UpdatePRL(const char* data, int32_t length)
{
    // A null pointer with length 0 is a well-formed call and gets the plain failure, not
    // ORVA_ERROR_BAD_PARAM.
    if (length < 0 || (!data && length > 0))
        return ORVA_ERROR_BAD_PARAM;
    return ORVA_ERROR_FAILED;
}

ORVA_API int ORVA_DevSrv_ManualCHKOTKSLActive(ORVA_ST_MANUAL_ACT_INFO* info)
{
    if (!info)
        return ORVA_ERROR_BAD_PARAM;
    return ORVA_ERROR_FAILED;
}

ORVA_API int ORVA_DevSrv_ResetMs(void)
{
    return modemAction(kModemIface, QStringLiteral("Reset"), {}, kRadioCallMs);
}

// ---------------------------------------------------------------------------
// User data directory

ORVA_API int ORVA_GetUserDataDirectory(char16_t** directory)
{
    if (!directory)
        return ORVA_ERROR_BAD_PARAM;
    // The environment variable overrides the default location; set but empty, it counts as not
    // set.
    QString path = qEnvironmentVariable("ORVA_SDK_USER_DATA_DIR");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/orvasdk");
    // Creates missing parent directories too and succeeds when the directory exists. On failure
    // the caller still receives an allocated empty string, so it has an array to release in both
    // cases.
    if (!QDir().mkpath(path)) {
        *directory = new char16_t[1]{0};
        return ORVA_ERROR_FAILED;
    }
    // The result always ends in a slash, so callers can append a file name directly.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Ownership passes to the caller, and memory from new[] has to be released with delete[].
    // Sizes count UTF-16 units: "/a/" allocates 4 units, copies 3 (6 bytes) and sets the last to
    // 0.
    char16_t* text = new char16_t[size_t(path.size()) + 1];
    memcpy(text, path.utf16(), sizeof(char16_t) * size_t(path.size()));
    text[path.size()] = 0;
    *directory = text;
    return ORVA_ERROR_SUCCESS;
}

} // extern "C"
