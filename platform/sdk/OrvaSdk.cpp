// The ORVA_ functions of the stand-in: each takes a scripted answer first,
// then asks the model of the current card.
#include "BackendChoice.h"
#include "OrvaSdk.h"
#include "Simulator.h"

#include <cstring>

using namespace OrvaSim;

namespace {

// The one way in to the simulator for the helpers and functions below. Card state reached through
// it is read and written with its mutex held; the Locked suffix marks members that are called here
// with that mutex already taken.
Simulator& sim()
{
    return Simulator::instance();
}

// For calls without out-values. The model runs only when the script has no answer, so a scripted
// PIN change, for instance, reports its status and leaves the card's PIN as it was.
template <typename Model> int answer(const char* function, Model model)
{
    // The Call is made before the model is considered, so a script also answers calls whose
    // arguments the model would refuse as ORVA_ERROR_BAD_PARAM.
    const Call call(function);
    return call.scripted() ? call.status() : model();
}

// fromModel fills the out-values from the model for a scripted success; it
// must not change the model: a scripted call stands in for the card.
template <typename Model, typename FromModel, typename Outputs>
int answer(const char* function, Model model, FromModel fromModel, Outputs outputs)
{
    const Call call(function);
    if (!call.scripted())
        return model();
    // A scripted failure skips this, so it reports no values from the card. The status that
    // fromModel itself returns is dropped: a scripted success stays a success even when no card is
    // there to fill the out-values.
    if (call.status() == ORVA_ERROR_SUCCESS)
        fromModel();
    // Runs after fromModel so that a value named by the script wins over the card's. It runs for
    // scripted failures too, which lets a script refuse a PIN and still name the attempts left.
    outputs(call);
    return call.status();
}

// Finds the current card and runs `action` on it under one lock, so both see the same state. The
// action must not take sim().mutex again, since a std::mutex locked twice by one thread is
// undefined behaviour; it calls the Locked members instead. With no current card the action does
// not run and the call fails.
template <typename Action> int withDevice(Action action)
{
    std::lock_guard<std::mutex> lock(sim().mutex);
    Attached* device = sim().currentLocked();
    return device ? action(*device) : ORVA_ERROR_FAILED;
}

// A typed code is read at most ORVA_CODE_BUFFER bytes far; one without its
// NUL within that is refused.
bool readCode(const char* code, QByteArray* text)
{
    // Null is refused here, which the callers turn into ORVA_ERROR_BAD_PARAM before they look at a
    // card.
    if (!code)
        return false;
    // strnlen stops at the first NUL, so a short terminated string is not read past its end. A
    // result equal to ORVA_CODE_BUFFER means that no NUL was found; the longest code accepted is
    // therefore one byte shorter than that.
    const size_t length = strnlen(code, ORVA_CODE_BUFFER);
    if (length == ORVA_CODE_BUFFER)
        return false;
    *text = QByteArray(code, int(length));
    return true;
}

// Both bounds are inclusive. The callers pass 4 and 8 for PINs and unlock codes, and 8 and 8 for a
// PUK, which makes its length exact.
bool isDigits(const QByteArray& text, int minimum, int maximum)
{
    if (text.size() < minimum || text.size() > maximum)
        return false;
    for (char c : text) {
        // Compared as plain characters, so the result depends neither on the locale nor on whether
        // char is signed.
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Clamps before narrowing, because a bare cast would wrap: 300 would become 44 and -1 would become
// 255, while this gives 255 and 0.
unsigned char byteOf(int value)
{
    return static_cast<unsigned char>(qBound(0, value, 255));
}

// The four bytes of the value in the machine's own byte order, as a client in the same process
// reads them back. QByteArray copies them, so the result outlives the parameter.
QByteArray word(quint32 value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A spent PUK blocks the PIN as well, even while the PIN's own count is above zero, so both counts
// have to be looked at.
bool pinUnusable(const DeviceModel& model)
{
    return model.pinAttempts <= 0 || model.pukAttempts <= 0;
}

// What a client is told, as against the stored count: with pinAttempts at 3 but pukAttempts at 0
// it answers 0, since no PIN would be accepted any more.
int pinRemaining(const DeviceModel& model)
{
    return pinUnusable(model) ? 0 : model.pinAttempts;
}

// The common end of each PIN operation that succeeds: verify, enable, disable, change and unblock.
// It needs the lock held, and callers make their own change to the card first, so that
// pinAcceptedLocked sees the finished state.
void pinRight(Attached& device)
{
    device.model.pinAttempts = kPinAttempts;
    device.model.pinVerified = true;
    qCDebug(lcOrvaSim) << "PIN accepted";
    sim().pinAcceptedLocked(device);
}

// Costs one attempt and stops at zero. From 3 it goes to 2 and an earlier verification stands;
// from 1 it goes to 0 and the verification is withdrawn too, after which presentPin refuses even
// the right PIN until the PUK is given.
void pinWrong(Attached& device)
{
    DeviceModel& model = device.model;
    model.pinAttempts = qMax(0, model.pinAttempts - 1);
    if (model.pinAttempts == 0) {
        model.pinVerified = false;
        qCDebug(lcOrvaSim) << "PIN refused; no attempts left, the PUK is required";
    } else {
        qCDebug(lcOrvaSim) << "PIN refused;" << model.pinAttempts << "attempts left";
    }
}

// Presents a code counted against `attempts`: with none left it is refused
// unread, a wrong one costs an attempt. `remaining` gets the count after it.
bool presentCountedCode(const QByteArray& code, const QString& expected, int& attempts,
                        unsigned char* remaining, const char* name, const char* noneLeft)
{
    // Tested before the code is compared, so that the right code no longer helps once the attempts
    // are spent.
    if (attempts <= 0) {
        *remaining = 0;
        qCDebug(lcOrvaSim) << name << "refused:" << noneLeft;
        return false;
    }
    if (code != expected.toLatin1()) {
        // `attempts` refers to the card's own field, so the loss lasts beyond this call. With 1
        // left, a wrong code stores and reports 0, and the next call ends in the branch above.
        --attempts;
        *remaining = byteOf(attempts);
        qCDebug(lcOrvaSim) << name << "refused;" << attempts << "attempts left";
        return false;
    }
    *remaining = byteOf(attempts);
    // A right code leaves the count where it stands, unlike pinRight, which restores it: after one
    // wrong code out of 5, the right one reports 4.
    return true;
}

// Enable, disable and change all present the PIN first.
int presentPin(Attached& device, const QByteArray& pin)
{
    // A blocked PIN is refused before the comparison and costs nothing further, so the count stays
    // at zero.
    if (pinUnusable(device.model)) {
        qCDebug(lcOrvaSim) << "PIN operation refused: the PIN is blocked";
        return ORVA_ERROR_FAILED;
    }
    if (pin != device.model.pin.toLatin1()) {
        pinWrong(device);
        return ORVA_ERROR_FAILED;
    }
    // Success changes nothing on the card yet. The caller applies its own change and then calls
    // pinRight, which restores the attempts.
    return ORVA_ERROR_SUCCESS;
}

// The shape of most queries: refused unless `valid` (the out-values are
// there), failed without a card, otherwise `read` copies the card's fields
// out under the lock. A scripted success reads the card the same way, then
// `outputs` lets the script overwrite what it names.
template <typename Read, typename Outputs>
int query(const char* function, bool valid, Read read, Outputs outputs)
{
    // Captures by value, so the out-pointers held by `read` are copied along with it. Nothing is
    // kept after the call returns, and the caller's memory is written during the call alone.
    const auto model = [=] {
        if (!valid)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            read(device.model);
            return ORVA_ERROR_SUCCESS;
        });
    };
    // The same lambda serves as model and as fromModel, which is allowed because reading does not
    // change the card. The `valid` test comes along, so a scripted success with a missing
    // out-pointer does not reach `read`.
    return answer(function, model, model, outputs);
}

// A query of one out-value; `outputs` is given it only when it is there.
template <typename T, typename Read, typename Outputs>
int queryInto(const char* function, T* out, Read read, Outputs outputs)
{
    return query(
        function, out != nullptr, [=](const DeviceModel& model) { read(model, out); },
        [=](const Call& call) {
            // The script's answer is used even when the model would have refused the arguments, so
            // a null out-pointer can get this far and has to be tested again.
            if (out)
                outputs(call, out);
        });
}

// A query that the stand-in answers with or without a card: `read` fills
// the out-value under the lock.
template <typename T, typename Read, typename Outputs>
int queryStandIn(const char* function, T* out, Read read, Outputs outputs)
{
    const auto model = [=] {
        if (!out)
            return ORVA_ERROR_BAD_PARAM;
        // Locks by itself instead of going through withDevice, which would fail the call when no
        // card is current. `read` runs under this lock and may use the Locked members.
        std::lock_guard<std::mutex> lock(sim().mutex);
        read(out);
        return ORVA_ERROR_SUCCESS;
    };
    return answer(function, model, model, [=](const Call& call) {
        if (out)
            outputs(call, out);
    });
}

// A query of one field of the card, scripted under the name `output`.
template <typename T, typename Field>
int queryField(const char* function, T* out, const char* output, Field DeviceModel::*field)
{
    // The member pointer picks the field and the cast turns the model's type into the one the SDK
    // writes, such as the enum of ORVA_DevSrv_GetProductType. `output` is the name under which a
    // script can replace it.
    return queryInto(
        function, out,
        [field](const DeviceModel& model, T* target) { *target = static_cast<T>(model.*field); },
        [output](const Call& call, T* target) { call.write(output, target); });
}

// A query of text, copied into a buffer of `size` bytes.
template <typename Text>
int queryText(const char* function, char* out, size_t size, const char* output, Text text)
{
    // The exported functions take a bare char* without a length, so `size` is a promise made by
    // the SDK's interface: the client's buffer must hold at least that many bytes.
    return queryInto(
        function, out, [=](const DeviceModel& model, char* target) { copyText(target, size, text(model)); },
        [=](const Call& call, char* target) { call.writeText(output, target, size); });
}

// A code check answers the attempts left. A scripted answer stands in for
// the card, so a scripted success spends none: `left` reads the count as it
// is, unless the script names another.
template <typename Model, typename Left>
int checkCode(const char* function, Model model, unsigned char* remaining, Left left)
{
    // Reads the count without running the model, which would present the code and could spend an
    // attempt. With 3 attempts left, a scripted success writes 3 and the card still has 3
    // afterwards, whatever code was passed.
    const auto fromModel = [=] {
        std::lock_guard<std::mutex> lock(sim().mutex);
        const Attached* device = sim().currentLocked();
        if (device && remaining)
            *remaining = byteOf(left(device->model));
    };
    return answer(function, model, fromModel, [=](const Call& call) { call.write("remaining", remaining); });
}

// An action on the card, which fails without one.
template <typename Action> int act(const char* function, Action action)
{
    return answer(function, [=] { return withDevice(action); });
}

// The same, refused unless `valid` (its arguments are usable).
template <typename Action> int act(const char* function, bool valid, Action action)
{
    // `valid` is worked out by the caller beforehand but takes effect only when no script answers.
    // It is tested ahead of withDevice, so bad arguments report ORVA_ERROR_BAD_PARAM even when
    // there is no card.
    return answer(function, [=] { return valid ? withDevice(action) : ORVA_ERROR_BAD_PARAM; });
}

// The platform's WWAN service: one flag of the stand-in each.
int platformFlag(const char* function, bool Simulator::*flag)
{
    // The status is itself the yes or no: ORVA_ERROR_SUCCESS for a set flag and ORVA_ERROR_FAILED
    // for a clear one. No card is needed.
    return answer(function, [flag] {
        std::lock_guard<std::mutex> lock(sim().mutex);
        return sim().*flag ? ORVA_ERROR_SUCCESS : ORVA_ERROR_FAILED;
    });
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Callback registration

// A scripted registration stands in for the SDK as any call does. A scripted
// unregister still removes the callback, whatever status it reports: the
// caller may free what the callback touches as soon as it returns.
#define ORVASIM_REGISTRATION(function, channel)                                                              \
    ORVA_API int function(ORVA_EVENT_CALLBACK callback)                                                      \
    {                                                                                                        \
        ORVASIM_FORWARD(function, callback);                                                                 \
        const int status = answer(#function, [&] { return sim().hub->addCallback(channel, callback); });     \
        if (status == ORVA_ERROR_SUCCESS)                                                                    \
            sim().deliverRegistrationEvents(channel);                                                        \
        return status;                                                                                       \
    }
// The script is consulted through a Call directly, not through answer(), because answer() would
// skip the removal when a script replies. The hub's own result is returned only when there is
// none.
#define ORVASIM_UNREGISTRATION(function, channel)                                                            \
    ORVA_API int function(ORVA_EVENT_CALLBACK callback)                                                      \
    {                                                                                                        \
        ORVASIM_FORWARD(function, callback);                                                                 \
        const Call call(#function);                                                                          \
        const int removed = sim().hub->removeCallback(channel, callback);                                    \
        return call.scripted() ? call.status() : removed;                                                    \
    }

// Each pair serves one channel of the hub. A registration that reports success goes on to
// deliverRegistrationEvents for its channel, after answer() has returned and without the
// simulator's mutex being held here. A failed one triggers nothing.
ORVASIM_REGISTRATION(ORVA_DevSrv_RegisterDevInitEventCallback, Channel::DevInit)
ORVASIM_UNREGISTRATION(ORVA_DevSrv_UnRegisterDevInitEventCallback, Channel::DevInit)
ORVASIM_REGISTRATION(ORVA_DevSrv_RegisterDevMgrCallback, Channel::DevMgr)
ORVASIM_UNREGISTRATION(ORVA_DevSrv_UnRegisterDevMgrCallback, Channel::DevMgr)
ORVASIM_REGISTRATION(ORVA_DevSrv_RegisterMultiDeviceEventCallback, Channel::MultiDevice)
ORVASIM_UNREGISTRATION(ORVA_DevSrv_UnRegisterMultiDeviceEventCallback, Channel::MultiDevice)
ORVASIM_REGISTRATION(ORVA_CallSrv_RegisterCallEventHandler, Channel::Call)
ORVASIM_UNREGISTRATION(ORVA_CallSrv_UnRegisterCallEventHandler, Channel::Call)

#undef ORVASIM_REGISTRATION
#undef ORVASIM_UNREGISTRATION

// ---------------------------------------------------------------------------
// Devices

ORVA_API int ORVA_DevSrv_DetectDevice(void)
{
    // The macro returns from the function when another backend is chosen, so neither the script
    // nor the simulated card is consulted after it. It therefore has to stay the first statement
    // here and in the functions below.
    ORVASIM_FORWARD(ORVA_DevSrv_DetectDevice);
    // __func__ is taken here, outside the lambda, because inside it would name the lambda's
    // operator() and not the SDK function that the script knows.
    return act(__func__, [](Attached&) {
        // The list is built now and travels with the event, so the client gets the devices as they
        // were at the time of this call. Without a current card the call fails and no event is
        // posted.
        sim().postLocked(Channel::MultiDevice, ORVA_EVENT_DEV_DETECTED, sim().deviceListLocked());
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_GetAvailableDeviceList(ORVA_ST_MULTI_DEVICE_INFO* list)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetAvailableDeviceList, list);
    const auto read = [](ORVA_ST_MULTI_DEVICE_INFO* target) {
        const QByteArray record = sim().deviceListLocked();
        // Copies a whole ORVA_ST_MULTI_DEVICE_INFO, so deviceListLocked has to return at least
        // that many bytes. It is the same record that the detection event carries.
        std::memcpy(target, record.constData(), sizeof *target);
    };
    return queryStandIn(__func__, list, read, [](const Call& call, ORVA_ST_MULTI_DEVICE_INFO* target) {
        // On a scripted success the model's list is already in place, and the script replaces it
        // from the first entry on. Entries past the scripted count keep what they held; nDevNum
        // tells the client where to stop.
        if (call.has("devices")) {
            const QVariantList entries = call.value("devices").toList();
            // The cut protects the fixed array astDevice: a script that lists more than
            // MAX_DEVICE_COUNT devices has the rest ignored.
            const int count = qMin(entries.size(), MAX_DEVICE_COUNT);
            for (int i = 0; i < count; ++i) {
                const QVariantMap entry = entries.at(i).toMap();
                ORVA_ST_DEVICE_INFO& device = target->astDevice[i];
                // A key that the script leaves out gives an invalid QVariant, which converts to 0
                // here and to an empty name below.
                device.nPortNo = entry.value(QStringLiteral("port")).toInt();
                device.nProtocol = entry.value(QStringLiteral("protocol")).toInt();
                copyText(device.szDeviceName, sizeof device.szDeviceName,
                         entry.value(QStringLiteral("name")).toString().toUtf8());
            }
            target->nDevNum = count;
        }
        // Written last so that a script can report a count that differs from its list: two devices
        // with a count of 5 leave nDevNum at 5.
        call.write("count", &target->nDevNum);
    });
}

// Queries of one field of the card: the function, the type it writes, the
// output a script names, the field.
#define ORVASIM_FIELD_QUERY(function, Type, output, field)                                                   \
    ORVA_API int function(Type* value)                                                                       \
    {                                                                                                        \
        ORVASIM_FORWARD(function, value);                                                                    \
        return queryField(#function, value, output, &DeviceModel::field);                                    \
    }
// Queries of a text of the card, into a buffer of `size` bytes.
#define ORVASIM_TEXT_QUERY(function, size, output, text)                                                     \
    ORVA_API int function(char* value)                                                                       \
    {                                                                                                        \
        ORVASIM_FORWARD(function, value);                                                                    \
        return queryText(#function, value, size, output,                                                     \
                         [](const DeviceModel& model) { return model.text; });                               \
    }

// The last argument is pasted after `model.`, so it may be an expression such as name.toUtf8(),
// evaluated under the lock. The output names are looked up per function, which is why "type" can
// serve both the product and the SIM.
ORVASIM_TEXT_QUERY(ORVA_DevSrv_GetDeviceName, ORVA_DEVICE_NAME_BUFFER, "name", name.toUtf8())
ORVASIM_FIELD_QUERY(ORVA_DevSrv_GetDevicePort, int32_t, "port", port)
ORVASIM_FIELD_QUERY(ORVA_DevSrv_GetProductType, ORVA_EN_PRODUCT_TYPE, "type", productType)
ORVASIM_FIELD_QUERY(ORVA_DevSrv_GetSimStatus, int32_t, "state", simStatus)
ORVASIM_FIELD_QUERY(ORVA_DevSrv_GetSimType, int32_t, "type", simType)
ORVASIM_TEXT_QUERY(ORVA_DevSrv_GetImsiInfo, ORVA_IMSI_BUFFER, "imsi", imsi.toLatin1())

ORVA_API int ORVA_DevSrv_GetDevStatus(ORVA_EN_DEVICE_STATUS* status)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetDevStatus, status);
    // A missing card is an answer here and not a failure, hence queryStandIn. A card that is still
    // starting up reports DEVICE_STATUS_INITIALIZING whatever status its model holds; the model's
    // value shows once `initialised` is set.
    const auto read = [](ORVA_EN_DEVICE_STATUS* target) {
        const Attached* device = sim().currentLocked();
        if (!device)
            *target = DEVICE_STATUS_NONE;
        else if (!device->initialised)
            *target = DEVICE_STATUS_INITIALIZING;
        else
            *target = static_cast<ORVA_EN_DEVICE_STATUS>(device->model.deviceStatus);
    };
    return queryStandIn(__func__, status, read, [](const Call& call, ORVA_EN_DEVICE_STATUS* target) {
        call.write("status", target);
    });
}

ORVA_API int ORVA_DevSrv_GetGID(ORVA_ST_GID_INFO* gid)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetGID, gid);
    const auto read = [](const DeviceModel& model, ORVA_ST_GID_INFO* target) {
        std::memset(target, 0, sizeof *target);
        // Two digits a byte and the NUL must fit the 256-byte field.
        const QByteArray gid1 = model.gid1.left(127);
        // 127 bytes become 254 hex digits, 255 characters with the NUL. Cutting the raw bytes
        // before the conversion also keeps the reported length in step with the text.
        const QByteArray gid2 = model.gid2.left(127);
        copyText(target->szGID1, sizeof target->szGID1, gid1.toHex().toUpper());
        // The length counts raw bytes and not digits: a GID of the two bytes AB CD gives the text
        // "ABCD" and a length of 2.
        target->nGID1Len = gid1.size();
        copyText(target->szGID2, sizeof target->szGID2, gid2.toHex().toUpper());
        target->nGID2Len = gid2.size();
    };
    return queryInto(__func__, gid, read, [](const Call& call, ORVA_ST_GID_INFO* target) {
        call.writeText("gid1", target->szGID1, sizeof target->szGID1);
        call.write("gid1Len", &target->nGID1Len);
        call.writeText("gid2", target->szGID2, sizeof target->szGID2);
        call.write("gid2Len", &target->nGID2Len);
    });
}

ORVA_API int ORVA_DevSrv_GetMultiModeCardStatus(unsigned char* multiMode, EN_CARD_MODE* modes, int32_t* count,
                                                EN_CARD_MODE* currentMode)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetMultiModeCardStatus, multiMode, modes, count, currentMode);
    // `count` goes in as the room in `modes` and comes out as the number of modes. The room is
    // saved first because the model overwrites *count, and on a scripted success the script's part
    // runs after that and still needs it.
    const int slotCount = count ? *count : 0;
    const auto model = [=] {
        // Without `count` the size of the array is unknown, so nothing can be written to it.
        // Leaving out both is allowed and reads just the other values.
        if (modes && !count)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            const DeviceModel& card = device.model;
            const int needed = card.cardModes.size();
            if (modes) {
                // With room for 2 and 3 modes on the card, *count becomes 3 and the call fails
                // without touching the other out-values. The client can then call again with a
                // larger array, or ask for the count first by passing null for `modes`.
                if (slotCount < needed) {
                    *count = needed;
                    return ORVA_ERROR_FAILED;
                }
                for (int i = 0; i < needed; ++i)
                    modes[i] = static_cast<EN_CARD_MODE>(card.cardModes.at(i));
            }
            // Replaces the room with the number written: an array of 5 filled with 3 modes comes
            // back with a count of 3.
            if (count)
                *count = needed;
            if (multiMode)
                *multiMode = card.multiMode ? 1 : 0;
            if (currentMode)
                *currentMode = static_cast<EN_CARD_MODE>(card.currentCardMode);
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [=](const Call& call) {
        call.write("multiMode", multiMode);
        if (modes && call.has("modes")) {
            const QVariantList list = call.value("modes").toList();
            // A scripted list is cut to the caller's room without failing the call, unlike the
            // model's, which is refused when it does not fit.
            const int written = qMin(list.size(), slotCount);
            for (int i = 0; i < written; ++i)
                modes[i] = static_cast<EN_CARD_MODE>(list.at(i).toInt());
            // The count follows the modes actually written unless the script names its own, which
            // is then applied below.
            if (count && !call.has("count"))
                *count = written;
        }
        call.write("count", count);
        call.write("currentMode", currentMode);
    });
}

ORVA_API int ORVA_DevSrv_ManualChangeDevice(const char* name, const char* reserved, int32_t port)
{
    ORVASIM_FORWARD(ORVA_DevSrv_ManualChangeDevice, name, reserved, port);
    Q_UNUSED(reserved)
    return answer(__func__, [=] {
        if (!name)
            return ORVA_ERROR_BAD_PARAM;
        // Reads no further than the name field of the device list, so a name passed straight from
        // that field is handled even if it fills the field without a NUL.
        const QString wanted =
            QString::fromUtf8(name, int(strnlen(name, sizeof(ORVA_ST_DEVICE_INFO::szDeviceName))));
        // Capturing by reference is fine because withDevice runs the lambda before it returns.
        // Going through withDevice also means that a change needs a current card to start from.
        return withDevice([&](Attached&) {
            Attached* target = nullptr;
            for (const auto& device : sim().devices) {
                // A long name travels cut to the list's 127 characters.
                const QByteArray listed = device->model.name.toUtf8().left(127);
                // Both names are decoded from UTF-8 before they are compared, so a character split
                // by the cut decodes alike on both sides. The port must match as well, which tells
                // apart two cards of the same name.
                if (QString::fromUtf8(listed) == wanted && device->model.port == port) {
                    target = device.get();
                    break;
                }
            }
            if (!target) {
                qCDebug(lcOrvaSim) << "no card" << wanted << "on port" << port << "to change to";
                return ORVA_ERROR_FAILED;
            }
            // Choosing the card that is already current succeeds without switchLocked, so it does
            // not go through a switch again.
            if (!sim().isCurrentLocked(*target))
                sim().switchLocked(*target);
            return ORVA_ERROR_SUCCESS;
        });
    });
}

// ---------------------------------------------------------------------------
// PIN and PUK

ORVA_API int ORVA_DevSrv_GetPinStatus(unsigned char btType, int32_t* status, unsigned char* satisfied,
                                      unsigned char* reserved, unsigned char* remaining)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetPinStatus, btType, status, satisfied, reserved, remaining);
    // Type 0 is the one PIN type answered, and all four out-pointers are required because `read`
    // writes through them without testing them again.
    const bool valid = btType == 0 && status && satisfied && reserved && remaining;
    const auto read = [=](const DeviceModel& model) {
        *satisfied = 0;
        *reserved = 0;
        // The order matters: a spent PUK overrides the PIN's state, and a spent PIN overrides the
        // protection setting. `remaining` changes its meaning with the status: with no PIN
        // attempts and 7 PUK attempts left, the status is PIN_STATUS_PUK_REQUIRED and the count is
        // 7.
        if (model.pukAttempts <= 0) {
            *status = PIN_STATUS_BLOCKED;
            *remaining = 0;
        } else if (model.pinAttempts <= 0) {
            *status = PIN_STATUS_PUK_REQUIRED;
            *remaining = byteOf(model.pukAttempts);
        } else if (model.pinEnabled) {
            *status = PIN_STATUS_PIN_ENABLED;
            *satisfied = model.pinVerified ? 1 : 0;
            *remaining = byteOf(model.pinAttempts);
        } else {
            *status = PIN_STATUS_READY;
            *remaining = byteOf(model.pinAttempts);
        }
    };
    return query(__func__, valid, read, [=](const Call& call) {
        call.write("status", status);
        call.write("satisfied", satisfied);
        call.write("reserved", reserved);
        call.write("remaining", remaining);
    });
}

ORVA_API int ORVA_DevSrv_VerifyPin(unsigned char btType, const char* pin, unsigned char* remaining)
{
    ORVASIM_FORWARD(ORVA_DevSrv_VerifyPin, btType, pin, remaining);
    const auto model = [=] {
        QByteArray code;
        // A PIN of the wrong shape is refused before it reaches the card, so "12a4" or "123" costs
        // no attempt.
        if (btType != 0 || !remaining || !readCode(pin, &code) || !isDigits(code, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            const int result = presentPin(device, code);
            // pinRight comes before the count is written, so a success reports the restored
            // kPinAttempts. After a wrong PIN the lowered count is reported instead: 3 becomes 2.
            if (result == ORVA_ERROR_SUCCESS)
                pinRight(device);
            *remaining = byteOf(pinRemaining(device.model));
            return result;
        });
    };
    return checkCode(__func__, model, remaining, [](const DeviceModel& card) { return pinRemaining(card); });
}

static int switchProtection(const char* function, unsigned char btType, const char* pin, bool enable)
{
    // A wrong PIN here costs an attempt from the same count as ORVA_DevSrv_VerifyPin. These
    // functions have no out-value for it, so a client learns the rest from
    // ORVA_DevSrv_GetPinStatus.
    return answer(function, [=] {
        QByteArray code;
        if (btType != 0 || !readCode(pin, &code) || !isDigits(code, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            const int result = presentPin(device, code);
            if (result == ORVA_ERROR_SUCCESS) {
                // Set before pinRight, which hands the card on to pinAcceptedLocked with the new
                // setting in place. Asking for the setting that is already on is no error, but the
                // PIN still has to be right.
                device.model.pinEnabled = enable;
                qCDebug(lcOrvaSim) << "PIN protection" << (enable ? "on" : "off");
                pinRight(device);
            }
            return result;
        });
    });
}

ORVA_API int ORVA_DevSrv_EnablePin(unsigned char btType, const char* pin)
{
    ORVASIM_FORWARD(ORVA_DevSrv_EnablePin, btType, pin);
    // Passes this function's own name, so that a script answers enabling and disabling separately
    // although both share one helper.
    return switchProtection(__func__, btType, pin, true);
}

ORVA_API int ORVA_DevSrv_DisablePin(unsigned char btType, const char* pin)
{
    ORVASIM_FORWARD(ORVA_DevSrv_DisablePin, btType, pin);
    return switchProtection(__func__, btType, pin, false);
}

ORVA_API int ORVA_DevSrv_ChangePin(unsigned char btType, const char* oldPin, const char* newPin)
{
    ORVASIM_FORWARD(ORVA_DevSrv_ChangePin, btType, oldPin, newPin);
    return answer(__func__, [=] {
        QByteArray oldCode;
        QByteArray newCode;
        // Both codes are checked before the old PIN is presented. A badly formed new PIN is
        // therefore refused without spending an attempt or restoring the count.
        if (btType != 0 || !readCode(oldPin, &oldCode) || !isDigits(oldCode, 4, 8) ||
            !readCode(newPin, &newCode) || !isDigits(newCode, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            const int result = presentPin(device, oldCode);
            if (result == ORVA_ERROR_SUCCESS) {
                // Reached once the old PIN was accepted; after a refusal the stored PIN stays as
                // it was and one attempt is gone.
                device.model.pin = QString::fromLatin1(newCode);
                qCDebug(lcOrvaSim) << "PIN changed";
                pinRight(device);
            }
            return result;
        });
    });
}

ORVA_API int ORVA_DevSrv_UnblockPin(unsigned char btType, const char* puk, const char* newPin,
                                    unsigned char* remaining)
{
    ORVASIM_FORWARD(ORVA_DevSrv_UnblockPin, btType, puk, newPin, remaining);
    const auto model = [=] {
        QByteArray pukCode;
        QByteArray newCode;
        // The PUK must have exactly 8 digits and the new PIN 4 to 8. Either one failing this
        // leaves the PUK count alone.
        if (btType != 0 || !remaining || !readCode(puk, &pukCode) || !isDigits(pukCode, 8, 8) ||
            !readCode(newPin, &newCode) || !isDigits(newCode, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            DeviceModel& card = device.model;
            // Comes before any look at the PUK, so this refusal spends nothing and leaves
            // *remaining unwritten.
            if (card.unblockNeedsPrivilege)
                return ORVA_ERROR_NO_PRIVILEGE;
            if (card.pukAttempts <= 0) {
                *remaining = 0;
                qCDebug(lcOrvaSim) << "PUK refused: the SIM is blocked for good";
                return ORVA_ERROR_FAILED;
            }
            if (pukCode != card.puk.toLatin1()) {
                // Cannot go below zero, since the test above has returned for a spent count.
                // `remaining` counts PUK attempts in this function: a wrong PUK with 10 left
                // reports 9.
                --card.pukAttempts;
                *remaining = byteOf(card.pukAttempts);
                // The last PUK attempt is gone, so from here on pinUnusable holds for the card and
                // its PIN can no longer count as verified.
                if (card.pukAttempts == 0) {
                    card.pinVerified = false;
                    qCDebug(lcOrvaSim) << "PUK refused; no attempts left, the SIM is blocked for good";
                } else {
                    qCDebug(lcOrvaSim) << "PUK refused;" << card.pukAttempts << "attempts left";
                }
                return ORVA_ERROR_FAILED;
            }
            // The new PIN and the full PUK count are in place before pinRight restores the PIN
            // attempts, so pinAcceptedLocked sees a card that is usable again. The PIN need not be
            // blocked for this: a right PUK sets a new PIN at any time.
            card.pin = QString::fromLatin1(newCode);
            card.pukAttempts = kPukAttempts;
            *remaining = byteOf(card.pukAttempts);
            qCDebug(lcOrvaSim) << "PUK accepted, new PIN set";
            pinRight(device);
            return ORVA_ERROR_SUCCESS;
        });
    };
    return checkCode(__func__, model, remaining, [](const DeviceModel& card) { return card.pukAttempts; });
}

// ---------------------------------------------------------------------------
// Network (card) lock, radio, offline, packet service

ORVA_API int ORVA_DevSrv_GetCardLockStatus(unsigned char* status, unsigned char* remaining,
                                           unsigned char* reserved)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetCardLockStatus, status, remaining, reserved);
    const auto read = [=](const DeviceModel& model) {
        *reserved = 0;
        *remaining = byteOf(model.cardLockAttempts);
        // The lock itself is tested first, so a card that is not locked reports
        // CARD_LOCK_STATUS_NOT_LOCKED even with no attempts left. A spent count matters only while
        // the lock is on.
        if (!model.cardLocked)
            *status = CARD_LOCK_STATUS_NOT_LOCKED;
        else if (model.cardLockAttempts <= 0)
            *status = CARD_LOCK_STATUS_DEADLOCK;
        else
            *status = CARD_LOCK_STATUS_LOCKED;
    };
    return query(__func__, status && remaining && reserved, read, [=](const Call& call) {
        call.write("status", status);
        call.write("remaining", remaining);
        call.write("reserved", reserved);
    });
}

ORVA_API int ORVA_DevSrv_VerifyCardLock(const char* code, unsigned char* remaining)
{
    ORVASIM_FORWARD(ORVA_DevSrv_VerifyCardLock, code, remaining);
    const auto model = [=] {
        QByteArray text;
        if (!remaining || !readCode(code, &text) || !isDigits(text, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            DeviceModel& card = device.model;
            // With no lock to lift, any well-formed code succeeds and no attempt is spent; the
            // code is not compared.
            if (!card.cardLocked) {
                *remaining = byteOf(card.cardLockAttempts);
                return ORVA_ERROR_SUCCESS;
            }
            // Writes *remaining on both outcomes. The count lives in the card, so wrong codes add
            // up over calls until the card is dead-locked.
            if (!presentCountedCode(text, card.cardLockCode, card.cardLockAttempts, remaining, "unlock code",
                                    "the card is dead-locked"))
                return ORVA_ERROR_FAILED;
            // Lifts the lock and leaves the attempts as they are, so ORVA_DevSrv_GetCardLockStatus
            // goes on reporting the count that was left.
            card.cardLocked = false;
            qCDebug(lcOrvaSim) << "unlock code accepted, network lock lifted";
            return ORVA_ERROR_SUCCESS;
        });
    };
    return checkCode(__func__, model, remaining,
                     [](const DeviceModel& card) { return card.cardLockAttempts; });
}

ORVA_API int ORVA_DevSrv_GetRFSwitch(ORVA_ST_RF_SWITCH_INFO* info)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetRFSwitch, info);
    const auto read = [](const DeviceModel& model, ORVA_ST_RF_SWITCH_INFO* target) {
        target->nRFState = model.rfState;
        target->nSoftwareSwitch = model.rfSoftwareSwitch ? 1 : 0;
        target->nHardwareSwitch = model.rfHardwareSwitch;
        target->nReserved = 0;
    };
    return queryInto(__func__, info, read, [](const Call& call, ORVA_ST_RF_SWITCH_INFO* target) {
        call.write("state", &target->nRFState);
        call.write("softwareSwitch", &target->nSoftwareSwitch);
        call.write("hardwareSwitch", &target->nHardwareSwitch);
        call.write("reserved", &target->nReserved);
    });
}

ORVA_API int ORVA_DevSrv_SetRFSwitch(int32_t on)
{
    ORVASIM_FORWARD(ORVA_DevSrv_SetRFSwitch, on);
    return act(__func__, [=](Attached& device) {
        DeviceModel& card = device.model;
        // Refused before anything changes, so the client gets no radio event for a card without a
        // software switch.
        if (!card.rfSoftwareSwitch)
            return ORVA_ERROR_FAILED;
        // Any value other than 0 means on and is stored as 1, so the event and
        // ORVA_DevSrv_GetRFSwitch report 0 or 1 after this call.
        card.rfState = on ? 1 : 0;
        qCDebug(lcOrvaSim) << "radio" << (on ? "on" : "off");
        // The data is eight bytes: the radio state, then the hardware switch, each a 32-bit word.
        // It is posted even when the state was already the one asked for.
        sim().postLocked(Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH,
                         word(quint32(card.rfState)) + word(quint32(card.rfHardwareSwitch)));
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_SetOffline(void)
{
    ORVASIM_FORWARD(ORVA_DevSrv_SetOffline);
    return act(__func__, [](Attached& device) {
        // Records the request in the model; this function posts no event for it.
        device.model.offline = true;
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_NetSrv_SetPSState(int32_t attach)
{
    ORVASIM_FORWARD(ORVA_NetSrv_SetPSState, attach);
    return act(__func__, [=](Attached& device) {
        device.model.psAttached = attach != 0;
        return ORVA_ERROR_SUCCESS;
    });
}

// ---------------------------------------------------------------------------
// Platform WWAN service

#define ORVASIM_PLATFORM_FLAG(function, flag)                                                                \
    ORVA_API int function(void)                                                                              \
    {                                                                                                        \
        ORVASIM_FORWARD(function);                                                                           \
        return platformFlag(#function, &Simulator::flag);                                                    \
    }

// Each function reports one member of Simulator, and the member pointer saves writing the locking
// three times.
ORVASIM_PLATFORM_FLAG(ORVA_DevSrv_IsWin7, wwanPresent)
ORVASIM_PLATFORM_FLAG(ORVA_DevSrv_IsWWanReady, wwanReady)
ORVASIM_PLATFORM_FLAG(ORVA_DevSrv_IsWWanServiceActive, wwanActive)

#undef ORVASIM_PLATFORM_FLAG

// ---------------------------------------------------------------------------
// CDMA activation

ORVASIM_FIELD_QUERY(ORVA_DevSrv_GetOTAActStatus, int32_t, "status", otaActStatus)

// Places the over-the-air call. Without otaHoldCall it plays the model's
// otaStates (DevMgr 6617 each) and the end of call (Call 6618) at once; with
// it the call runs until endOtaCall, and the states come from sendOtaState
// (SdkControl.h). OTAAutoActClear does not hang up a held call, so a late
// end of call can still be sent after the caller gave up.
ORVA_API int ORVA_DevSrv_AutoCHKOTKSLActive(const char* number)
{
    ORVASIM_FORWARD(ORVA_DevSrv_AutoCHKOTKSLActive, number);
    // The number must be given but is not otherwise looked at; the outcome comes from the model's
    // settings alone.
    return act(__func__, number != nullptr, [](Attached& device) {
        qCDebug(lcOrvaSim) << "over-the-air activation of" << device.model.name << "started"
                           << (device.model.otaHoldCall ? "(call held)" : "");
        // A new call replaces one still running, without its end of call.
        device.otaLastState = -1;
        device.otaCall = device.model.otaHoldCall;
        // A held call ends here without an event, leaving otaCall set so that the states and the
        // end can be sent later.
        if (device.otaCall)
            return ORVA_ERROR_SUCCESS;
        const QList<int> states = device.model.otaStates;
        for (int state : states) {
            // Copied into a variable of fixed width, so that the event carries exactly four bytes.
            const qint32 value = state;
            sim().postLocked(Channel::DevMgr, ORVA_EVENT_DEV_OTA_STATE,
                             QByteArray(reinterpret_cast<const char*>(&value), sizeof value));
        }
        // The end of call carries the last state played, or -1 when there was none. With the
        // states 1, 3 and 4 the client gets three state events and then an end of call with 4, in
        // the order they were posted.
        sim().postOtaCallEndLocked(device, states.isEmpty() ? -1 : states.last());
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_OTAAutoActClear(const char* number)
{
    ORVASIM_FORWARD(ORVA_DevSrv_OTAAutoActClear, number);
    return act(__func__, number != nullptr, [](Attached&) { return ORVA_ERROR_SUCCESS; });
}

ORVA_API int ORVA_DevSrv_GetOTKSLStatus(int32_t* status, unsigned char* remaining)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetOTKSLStatus, status, remaining);
    const auto read = [=](const DeviceModel& model) {
        *status = model.otkslStatus;
        *remaining = byteOf(model.otkslAttempts);
    };
    return query(__func__, status && remaining, read, [=](const Call& call) {
        call.write("status", status);
        call.write("remaining", remaining);
    });
}

ORVA_API int ORVA_DevSrv_VerifyMSL(const char* msl)
{
    ORVASIM_FORWARD(ORVA_DevSrv_VerifyMSL, msl);
    return answer(__func__, [=] {
        QByteArray code;
        // Checks for null and for the NUL within the buffer; unlike a PIN, the code is not
        // required to consist of digits.
        if (!readCode(msl, &code))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            DeviceModel& card = device.model;
            // No count is kept for this code, so a refusal changes nothing on the card.
            if (code != card.msl.toLatin1()) {
                qCDebug(lcOrvaSim) << "MSL refused";
                return ORVA_ERROR_FAILED;
            }
            // Moves the status forward from this one state; in any other the code is accepted and
            // the status stays.
            if (card.otkslStatus == OTKSL_STATUS_MSL_REQUIRED)
                card.otkslStatus = OTKSL_STATUS_PROGRAMMABLE;
            qCDebug(lcOrvaSim) << "MSL accepted";
            return ORVA_ERROR_SUCCESS;
        });
    });
}

ORVA_API int ORVA_DevSrv_VerifyOTKSL(const char* key, unsigned char* remaining)
{
    ORVASIM_FORWARD(ORVA_DevSrv_VerifyOTKSL, key, remaining);
    const auto model = [=] {
        QByteArray code;
        if (!remaining || !readCode(key, &code))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            DeviceModel& card = device.model;
            // A wrong key spends an attempt that a later right key does not give back. At 1 left,
            // a wrong key leaves 0, and from then on the right one is refused as well.
            if (!presentCountedCode(code, card.otksl, card.otkslAttempts, remaining, "subsidy-lock key",
                                    "no attempts left"))
                return ORVA_ERROR_FAILED;
            // Opens the way for ORVA_DevSrv_ManualCHKOTKSLActive, which refuses to store anything
            // in another state. It is set whatever the status was before.
            card.otkslStatus = OTKSL_STATUS_PROGRAMMABLE;
            qCDebug(lcOrvaSim) << "subsidy-lock key accepted";
            return ORVA_ERROR_SUCCESS;
        });
    };
    return checkCode(__func__, model, remaining, [](const DeviceModel& card) { return card.otkslAttempts; });
}

// The model's esn and meid as NUL-terminated text; a script may deliver
// either field without its NUL (see below).
ORVA_API int ORVA_DevSrv_GetESN(ORVA_ST_ESN_INFO* info)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetESN, info);
    const auto read = [](const DeviceModel& model, ORVA_ST_ESN_INFO* target) {
        std::memset(target, 0, sizeof *target);
        copyText(target->szESN, sizeof target->szESN, model.esn.toLatin1());
        copyText(target->szMEID, sizeof target->szMEID, model.meid.toLatin1());
    };
    // A scripted value given as a QByteArray is copied byte for byte, the
    // rest of the field zero-filled: 32 bytes leave the field without its
    // NUL, as a faulty card might. Text values are cut to 31 and a NUL.
    const auto writeField = [](const Call& call, const char* name, char* field, size_t size) {
        // A field that the script does not name keeps what the model put there on a scripted
        // success.
        if (!call.has(name))
            return;
        const QVariant value = call.value(name);
        // The type of the scripted value decides how it is copied: a QString holding digits goes
        // through writeText and gets its NUL, while the same digits as a QByteArray are copied
        // raw.
        if (value.userType() != QMetaType::QByteArray) {
            call.writeText(name, field, size);
            return;
        }
        const QByteArray bytes = value.toByteArray();
        // Clears the whole field first, so a 10-byte value is followed by zeros and nothing of the
        // model's longer text shows behind it.
        std::memset(field, 0, size);
        std::memcpy(field, bytes.constData(), qMin(size, size_t(bytes.size())));
    };
    return queryInto(__func__, info, read, [=](const Call& call, ORVA_ST_ESN_INFO* target) {
        writeField(call, "esn", target->szESN, sizeof target->szESN);
        writeField(call, "meid", target->szMEID, sizeof target->szMEID);
    });
}

ORVA_API int ORVA_DevSrv_UpdatePRL(const char* data, int32_t length)
{
    ORVASIM_FORWARD(ORVA_DevSrv_UpdatePRL, data, length);
    // Null data is accepted only with a length of 0, which stores an empty list. A negative length
    // is refused before it can reach the copy.
    return act(__func__, length >= 0 && (data || length == 0), [=](Attached& device) {
        // QByteArray copies the bytes, so the caller may reuse or free its buffer when the call
        // returns.
        device.model.prl = length > 0 ? QByteArray(data, length) : QByteArray();
        qCDebug(lcOrvaSim) << "PRL stored," << length << "bytes";
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_ManualCHKOTKSLActive(ORVA_ST_MANUAL_ACT_INFO* info)
{
    ORVASIM_FORWARD(ORVA_DevSrv_ManualCHKOTKSLActive, info);
    return act(__func__, info != nullptr, [=](Attached& device) {
        DeviceModel& card = device.model;
        // ORVA_DevSrv_VerifyOTKSL sets this state, and ORVA_DevSrv_VerifyMSL does so when the MSL
        // was required. Without it nothing of `info` is stored.
        if (card.otkslStatus != OTKSL_STATUS_PROGRAMMABLE) {
            qCDebug(lcOrvaSim) << "manual activation refused: the subsidy lock is on";
            return ORVA_ERROR_FAILED;
        }
        // The caller's fields may be filled to the last byte without a NUL, so each is read up to
        // its own size and no further.
        const auto field = [](const char* text, size_t size) {
            return QString::fromLatin1(text, int(strnlen(text, size)));
        };
        card.mdn = field(info->szMDN, sizeof info->szMDN);
        card.min = field(info->szMIN, sizeof info->szMIN);
        card.sid = field(info->szSID, sizeof info->szSID);
        // From now on ORVA_DevSrv_GetOTAActStatus reports the card as activated, without any
        // over-the-air call.
        card.otaActStatus = OTA_ACT_STATUS_ACTIVATED;
        qCDebug(lcOrvaSim) << "manual activation stored";
        return ORVA_ERROR_SUCCESS;
    });
}

ORVA_API int ORVA_DevSrv_ResetMs(void)
{
    ORVASIM_FORWARD(ORVA_DevSrv_ResetMs);
    return act(__func__, [](Attached& device) {
        // A restart powers the card anew: the PIN has to be given again.
        device.model.pinVerified = false;
        qCDebug(lcOrvaSim) << "restarting" << device.model.name;
        // Comes after the PIN was marked as not given, so that the start-up finds the card in that
        // state. The attempts left are not restored by a restart.
        sim().startUpLocked(device);
        return ORVA_ERROR_SUCCESS;
    });
}

// ---------------------------------------------------------------------------
// User data directory

ORVA_API int ORVA_GetUserDataDirectory(char16_t** directory)
{
    ORVASIM_FORWARD(ORVA_GetUserDataDirectory, directory);
    const auto allocate = [directory](const QString& text) {
        // One unit more than the text for the NUL, so an empty directory still gives a valid
        // string. The buffer passes to the caller, who has to release it as an array made with
        // new[].
        char16_t* buffer = new char16_t[size_t(text.size()) + 1];
        // QString counts UTF-16 units, so the bytes are twice its size: 5 units are 10 bytes, and
        // the NUL goes into unit 5.
        std::memcpy(buffer, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        buffer[text.size()] = 0;
        *directory = buffer;
    };
    const auto model = [=] {
        if (!directory)
            return ORVA_ERROR_BAD_PARAM;
        // The text is copied out under the lock and the buffer is allocated after it is released,
        // which keeps the locked part short.
        QString text;
        {
            std::lock_guard<std::mutex> lock(sim().mutex);
            text = sim().userDataDirectoryLocked();
        }
        allocate(text);
        return ORVA_ERROR_SUCCESS;
    };
    // Does not go through answer(), which would run the model and then the script's part on a
    // scripted success. Each would allocate a buffer, and the first would be lost when *directory
    // was overwritten.
    const Call call(__func__);
    if (!call.scripted())
        return model();
    // A directory named by the script is handed out with any status, failures included, so the
    // caller then owns a buffer even though the call failed. Without one, a scripted success falls
    // back to the model's directory.
    if (directory && call.has("directory"))
        allocate(call.value("directory").toString());
    else if (call.status() == ORVA_ERROR_SUCCESS)
        model();
    // The script's status stands, whatever model() returned above.
    return call.status();
}

#undef ORVASIM_FIELD_QUERY
#undef ORVASIM_TEXT_QUERY

} // extern "C"
