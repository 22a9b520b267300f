// The ORVA_ functions of the stand-in: each takes a scripted answer first,
// then asks the model of the current card.
#include "BackendChoice.h"
#include "OrvaSdk.h"
#include "Simulator.h"

#include <cstring>

using namespace OrvaSim;

namespace {

Simulator& sim()
{
    return Simulator::instance();
}

template <typename Model> int answer(const char* function, Model model)
{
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
    if (call.status() == ORVA_ERROR_SUCCESS)
        fromModel();
    outputs(call);
    return call.status();
}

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
    if (!code)
        return false;
    const size_t length = strnlen(code, ORVA_CODE_BUFFER);
    if (length == ORVA_CODE_BUFFER)
        return false;
    *text = QByteArray(code, int(length));
    return true;
}

bool isDigits(const QByteArray& text, int minimum, int maximum)
{
    if (text.size() < minimum || text.size() > maximum)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

unsigned char byteOf(int value)
{
    return static_cast<unsigned char>(qBound(0, value, 255));
}

QByteArray word(quint32 value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

bool pinUnusable(const DeviceModel& model)
{
    return model.pinAttempts <= 0 || model.pukAttempts <= 0;
}

int pinRemaining(const DeviceModel& model)
{
    return pinUnusable(model) ? 0 : model.pinAttempts;
}

void pinRight(Attached& device)
{
    device.model.pinAttempts = kPinAttempts;
    device.model.pinVerified = true;
    qCDebug(lcOrvaSim) << "PIN accepted";
    sim().pinAcceptedLocked(device);
}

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

// Enable, disable and change all present the PIN first.
int presentPin(Attached& device, const QByteArray& pin)
{
    if (pinUnusable(device.model)) {
        qCDebug(lcOrvaSim) << "PIN operation refused: the PIN is blocked";
        return ORVA_ERROR_FAILED;
    }
    if (pin != device.model.pin.toLatin1()) {
        pinWrong(device);
        return ORVA_ERROR_FAILED;
    }
    return ORVA_ERROR_SUCCESS;
}

int modelPinStatus(unsigned char btType, int32_t* status, unsigned char* satisfied, unsigned char* reserved,
                   unsigned char* remaining)
{
    if (btType != 0 || !status || !satisfied || !reserved || !remaining)
        return ORVA_ERROR_BAD_PARAM;
    return withDevice([&](Attached& device) {
        const DeviceModel& model = device.model;
        *satisfied = 0;
        *reserved = 0;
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
        return ORVA_ERROR_SUCCESS;
    });
}

int modelCardLockStatus(unsigned char* status, unsigned char* remaining, unsigned char* reserved)
{
    if (!status || !remaining || !reserved)
        return ORVA_ERROR_BAD_PARAM;
    return withDevice([&](Attached& device) {
        const DeviceModel& model = device.model;
        *reserved = 0;
        *remaining = byteOf(model.cardLockAttempts);
        if (!model.cardLocked)
            *status = CARD_LOCK_STATUS_NOT_LOCKED;
        else if (model.cardLockAttempts <= 0)
            *status = CARD_LOCK_STATUS_DEADLOCK;
        else
            *status = CARD_LOCK_STATUS_LOCKED;
        return ORVA_ERROR_SUCCESS;
    });
}

// Reading out-values from the model for a scripted success, without a card
// leaves them as they are.
template <typename Reader> void readModel(Reader reader)
{
    std::lock_guard<std::mutex> lock(sim().mutex);
    if (const Attached* device = sim().currentLocked())
        reader(device->model);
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
#define ORVASIM_UNREGISTRATION(function, channel)                                                            \
    ORVA_API int function(ORVA_EVENT_CALLBACK callback)                                                      \
    {                                                                                                        \
        ORVASIM_FORWARD(function, callback);                                                                 \
        const Call call(#function);                                                                          \
        const int removed = sim().hub->removeCallback(channel, callback);                                    \
        return call.scripted() ? call.status() : removed;                                                    \
    }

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
    ORVASIM_FORWARD(ORVA_DevSrv_DetectDevice);
    return answer(__func__, [] {
        return withDevice([](Attached&) {
            sim().postLocked(Channel::MultiDevice, ORVA_EVENT_DEV_DETECTED, sim().deviceListLocked());
            return ORVA_ERROR_SUCCESS;
        });
    });
}

ORVA_API int ORVA_DevSrv_GetAvailableDeviceList(ORVA_ST_MULTI_DEVICE_INFO* list)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetAvailableDeviceList, list);
    const auto model = [list] {
        if (!list)
            return ORVA_ERROR_BAD_PARAM;
        std::lock_guard<std::mutex> lock(sim().mutex);
        const QByteArray record = sim().deviceListLocked();
        std::memcpy(list, record.constData(), sizeof *list);
        return ORVA_ERROR_SUCCESS;
    };
    return answer(__func__, model, model, [list](const Call& call) {
        if (!list)
            return;
        if (call.has("devices")) {
            const QVariantList entries = call.value("devices").toList();
            const int count = qMin(entries.size(), MAX_DEVICE_COUNT);
            for (int i = 0; i < count; ++i) {
                const QVariantMap entry = entries.at(i).toMap();
                ORVA_ST_DEVICE_INFO& target = list->astDevice[i];
                target.nPortNo = entry.value(QStringLiteral("port")).toInt();
                target.nProtocol = entry.value(QStringLiteral("protocol")).toInt();
                copyText(target.szDeviceName, sizeof target.szDeviceName,
                         entry.value(QStringLiteral("name")).toString().toLocal8Bit());
            }
            list->nDevNum = count;
        }
        call.write("count", &list->nDevNum);
    });
}

ORVA_API int ORVA_DevSrv_GetDeviceName(char* name)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetDeviceName, name);
    const auto model = [name] {
        if (!name)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([name](Attached& device) {
            copyText(name, ORVA_DEVICE_NAME_BUFFER, device.model.name.toLocal8Bit());
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model,
                  [name](const Call& call) { call.writeText("name", name, ORVA_DEVICE_NAME_BUFFER); });
}

ORVA_API int ORVA_DevSrv_GetDevicePort(int32_t* port)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetDevicePort, port);
    const auto model = [port] {
        if (!port)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([port](Attached& device) {
            *port = device.model.port;
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [port](const Call& call) { call.write("port", port); });
}

ORVA_API int ORVA_DevSrv_GetDevStatus(ORVA_EN_DEVICE_STATUS* status)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetDevStatus, status);
    const auto model = [status] {
        if (!status)
            return ORVA_ERROR_BAD_PARAM;
        std::lock_guard<std::mutex> lock(sim().mutex);
        const Attached* device = sim().currentLocked();
        if (!device)
            *status = DEVICE_STATUS_NONE;
        else if (!device->initialised)
            *status = DEVICE_STATUS_INITIALIZING;
        else
            *status = static_cast<ORVA_EN_DEVICE_STATUS>(device->model.deviceStatus);
        return ORVA_ERROR_SUCCESS;
    };
    return answer(__func__, model, model, [status](const Call& call) { call.write("status", status); });
}

ORVA_API int ORVA_DevSrv_GetProductType(ORVA_EN_PRODUCT_TYPE* type)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetProductType, type);
    const auto model = [type] {
        if (!type)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([type](Attached& device) {
            *type = static_cast<ORVA_EN_PRODUCT_TYPE>(device.model.productType);
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [type](const Call& call) { call.write("type", type); });
}

ORVA_API int ORVA_DevSrv_GetSimStatus(int32_t* state)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetSimStatus, state);
    const auto model = [state] {
        if (!state)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([state](Attached& device) {
            *state = device.model.simStatus;
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [state](const Call& call) { call.write("state", state); });
}

ORVA_API int ORVA_DevSrv_GetSimType(int32_t* type)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetSimType, type);
    const auto model = [type] {
        if (!type)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([type](Attached& device) {
            *type = device.model.simType;
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [type](const Call& call) { call.write("type", type); });
}

ORVA_API int ORVA_DevSrv_GetImsiInfo(char* imsi)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetImsiInfo, imsi);
    const auto model = [imsi] {
        if (!imsi)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([imsi](Attached& device) {
            copyText(imsi, ORVA_IMSI_BUFFER, device.model.imsi.toLatin1());
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model,
                  [imsi](const Call& call) { call.writeText("imsi", imsi, ORVA_IMSI_BUFFER); });
}

ORVA_API int ORVA_DevSrv_GetGID(ORVA_ST_GID_INFO* gid)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetGID, gid);
    const auto model = [gid] {
        if (!gid)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([gid](Attached& device) {
            std::memset(gid, 0, sizeof *gid);
            // Two digits a byte and the NUL must fit the 256-byte field.
            const QByteArray gid1 = device.model.gid1.left(127);
            const QByteArray gid2 = device.model.gid2.left(127);
            copyText(gid->szGID1, sizeof gid->szGID1, gid1.toHex().toUpper());
            gid->nGID1Len = gid1.size();
            copyText(gid->szGID2, sizeof gid->szGID2, gid2.toHex().toUpper());
            gid->nGID2Len = gid2.size();
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [gid](const Call& call) {
        if (!gid)
            return;
        call.writeText("gid1", gid->szGID1, sizeof gid->szGID1);
        call.write("gid1Len", &gid->nGID1Len);
        call.writeText("gid2", gid->szGID2, sizeof gid->szGID2);
        call.write("gid2Len", &gid->nGID2Len);
    });
}

ORVA_API int ORVA_DevSrv_GetMultiModeCardStatus(unsigned char* multiMode, EN_CARD_MODE* modes, int32_t* count,
                                                EN_CARD_MODE* currentMode)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetMultiModeCardStatus, multiMode, modes, count, currentMode);
    const int slotCount = count ? *count : 0;
    const auto model = [=] {
        if (modes && !count)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            const DeviceModel& card = device.model;
            const int needed = card.cardModes.size();
            if (modes) {
                if (slotCount < needed) {
                    *count = needed;
                    return ORVA_ERROR_FAILED;
                }
                for (int i = 0; i < needed; ++i)
                    modes[i] = static_cast<EN_CARD_MODE>(card.cardModes.at(i));
            }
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
            const int written = qMin(list.size(), slotCount);
            for (int i = 0; i < written; ++i)
                modes[i] = static_cast<EN_CARD_MODE>(list.at(i).toInt());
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
        const QString wanted =
            QString::fromLocal8Bit(name, int(strnlen(name, sizeof(ORVA_ST_DEVICE_INFO::szDeviceName))));
        return withDevice([&](Attached&) {
            Attached* target = nullptr;
            for (const auto& device : sim().devices) {
                // A long name travels cut to the list's 127 characters.
                const QByteArray listed = device->model.name.toLocal8Bit().left(127);
                if (QString::fromLocal8Bit(listed) == wanted && device->model.port == port) {
                    target = device.get();
                    break;
                }
            }
            if (!target) {
                qCDebug(lcOrvaSim) << "no card" << wanted << "on port" << port << "to change to";
                return ORVA_ERROR_FAILED;
            }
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
    const auto model = [=] { return modelPinStatus(btType, status, satisfied, reserved, remaining); };
    return answer(__func__, model, model, [=](const Call& call) {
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
        if (btType != 0 || !remaining || !readCode(pin, &code) || !isDigits(code, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            const int result = presentPin(device, code);
            if (result == ORVA_ERROR_SUCCESS)
                pinRight(device);
            *remaining = byteOf(pinRemaining(device.model));
            return result;
        });
    };
    return answer(
        __func__, model,
        [=] {
            readModel([=](const DeviceModel& card) {
                if (remaining)
                    *remaining = byteOf(pinRemaining(card));
            });
        },
        [=](const Call& call) { call.write("remaining", remaining); });
}

static int switchProtection(const char* function, unsigned char btType, const char* pin, bool enable)
{
    return answer(function, [=] {
        QByteArray code;
        if (btType != 0 || !readCode(pin, &code) || !isDigits(code, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            const int result = presentPin(device, code);
            if (result == ORVA_ERROR_SUCCESS) {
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
        if (btType != 0 || !readCode(oldPin, &oldCode) || !isDigits(oldCode, 4, 8) ||
            !readCode(newPin, &newCode) || !isDigits(newCode, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            const int result = presentPin(device, oldCode);
            if (result == ORVA_ERROR_SUCCESS) {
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
        if (btType != 0 || !remaining || !readCode(puk, &pukCode) || !isDigits(pukCode, 8, 8) ||
            !readCode(newPin, &newCode) || !isDigits(newCode, 4, 8))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            DeviceModel& card = device.model;
            if (card.unblockNeedsPrivilege)
                return ORVA_ERROR_NO_PRIVILEGE;
            if (card.pukAttempts <= 0) {
                *remaining = 0;
                qCDebug(lcOrvaSim) << "PUK refused: the SIM is blocked for good";
                return ORVA_ERROR_FAILED;
            }
            if (pukCode != card.puk.toLatin1()) {
                --card.pukAttempts;
                *remaining = byteOf(card.pukAttempts);
                if (card.pukAttempts == 0) {
                    card.pinVerified = false;
                    qCDebug(lcOrvaSim) << "PUK refused; no attempts left, the SIM is blocked for good";
                } else {
                    qCDebug(lcOrvaSim) << "PUK refused;" << card.pukAttempts << "attempts left";
                }
                return ORVA_ERROR_FAILED;
            }
            card.pin = QString::fromLatin1(newCode);
            card.pukAttempts = kPukAttempts;
            *remaining = byteOf(card.pukAttempts);
            qCDebug(lcOrvaSim) << "PUK accepted, new PIN set";
            pinRight(device);
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(
        __func__, model,
        [=] {
            readModel([=](const DeviceModel& card) {
                if (remaining)
                    *remaining = byteOf(card.pukAttempts);
            });
        },
        [=](const Call& call) { call.write("remaining", remaining); });
}

// ---------------------------------------------------------------------------
// Network (card) lock, radio, offline, packet service

ORVA_API int ORVA_DevSrv_GetCardLockStatus(unsigned char* status, unsigned char* remaining,
                                           unsigned char* reserved)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetCardLockStatus, status, remaining, reserved);
    const auto model = [=] { return modelCardLockStatus(status, remaining, reserved); };
    return answer(__func__, model, model, [=](const Call& call) {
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
            if (!card.cardLocked) {
                *remaining = byteOf(card.cardLockAttempts);
                return ORVA_ERROR_SUCCESS;
            }
            if (card.cardLockAttempts <= 0) {
                *remaining = 0;
                qCDebug(lcOrvaSim) << "unlock code refused: the card is dead-locked";
                return ORVA_ERROR_FAILED;
            }
            if (text != card.cardLockCode.toLatin1()) {
                --card.cardLockAttempts;
                *remaining = byteOf(card.cardLockAttempts);
                qCDebug(lcOrvaSim) << "unlock code refused;" << card.cardLockAttempts << "attempts left";
                return ORVA_ERROR_FAILED;
            }
            card.cardLocked = false;
            *remaining = byteOf(card.cardLockAttempts);
            qCDebug(lcOrvaSim) << "unlock code accepted, network lock lifted";
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(
        __func__, model,
        [=] {
            readModel([=](const DeviceModel& card) {
                if (remaining)
                    *remaining = byteOf(card.cardLockAttempts);
            });
        },
        [=](const Call& call) { call.write("remaining", remaining); });
}

ORVA_API int ORVA_DevSrv_GetRFSwitch(ORVA_ST_RF_SWITCH_INFO* info)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetRFSwitch, info);
    const auto model = [=] {
        if (!info)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            info->nRFState = device.model.rfState;
            info->nSoftwareSwitch = device.model.rfSoftwareSwitch ? 1 : 0;
            info->nHardwareSwitch = device.model.rfHardwareSwitch;
            info->nReserved = 0;
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [=](const Call& call) {
        if (!info)
            return;
        call.write("state", &info->nRFState);
        call.write("softwareSwitch", &info->nSoftwareSwitch);
        call.write("hardwareSwitch", &info->nHardwareSwitch);
        call.write("reserved", &info->nReserved);
    });
}

ORVA_API int ORVA_DevSrv_SetRFSwitch(int32_t on)
{
    ORVASIM_FORWARD(ORVA_DevSrv_SetRFSwitch, on);
    return answer(__func__, [=] {
        return withDevice([=](Attached& device) {
            DeviceModel& card = device.model;
            if (!card.rfSoftwareSwitch)
                return ORVA_ERROR_FAILED;
            card.rfState = on ? 1 : 0;
            qCDebug(lcOrvaSim) << "radio" << (on ? "on" : "off");
            sim().postLocked(Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH,
                             word(quint32(card.rfState)) + word(quint32(card.rfHardwareSwitch)));
            return ORVA_ERROR_SUCCESS;
        });
    });
}

ORVA_API int ORVA_DevSrv_SetOffline(void)
{
    ORVASIM_FORWARD(ORVA_DevSrv_SetOffline);
    return answer(__func__, [] {
        return withDevice([](Attached& device) {
            device.model.offline = true;
            return ORVA_ERROR_SUCCESS;
        });
    });
}

ORVA_API int ORVA_NetSrv_SetPSState(int32_t attach)
{
    ORVASIM_FORWARD(ORVA_NetSrv_SetPSState, attach);
    return answer(__func__, [=] {
        return withDevice([=](Attached& device) {
            device.model.psAttached = attach != 0;
            return ORVA_ERROR_SUCCESS;
        });
    });
}

// ---------------------------------------------------------------------------
// Platform WWAN service

ORVA_API int ORVA_DevSrv_IsWin7(void)
{
    ORVASIM_FORWARD(ORVA_DevSrv_IsWin7);
    return answer(__func__, [] {
        std::lock_guard<std::mutex> lock(sim().mutex);
        return sim().wwanPresent ? ORVA_ERROR_SUCCESS : ORVA_ERROR_FAILED;
    });
}

ORVA_API int ORVA_DevSrv_IsWWanReady(void)
{
    ORVASIM_FORWARD(ORVA_DevSrv_IsWWanReady);
    return answer(__func__, [] {
        std::lock_guard<std::mutex> lock(sim().mutex);
        return sim().wwanReady ? ORVA_ERROR_SUCCESS : ORVA_ERROR_FAILED;
    });
}

ORVA_API int ORVA_DevSrv_IsWWanServiceActive(void)
{
    ORVASIM_FORWARD(ORVA_DevSrv_IsWWanServiceActive);
    return answer(__func__, [] {
        std::lock_guard<std::mutex> lock(sim().mutex);
        return sim().wwanActive ? ORVA_ERROR_SUCCESS : ORVA_ERROR_FAILED;
    });
}

// ---------------------------------------------------------------------------
// CDMA activation

ORVA_API int ORVA_DevSrv_GetOTAActStatus(int32_t* status)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetOTAActStatus, status);
    const auto model = [=] {
        if (!status)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            *status = device.model.otaActStatus;
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [=](const Call& call) { call.write("status", status); });
}

// Places the over-the-air call. Without otaHoldCall it plays the model's
// otaStates (DevMgr 6617 each) and the end of call (Call 6618) at once; with
// it the call runs until endOtaCall, and the states come from sendOtaState
// (SdkControl.h). OTAAutoActClear does not hang up a held call, so a late
// end of call can still be sent after the caller gave up.
ORVA_API int ORVA_DevSrv_AutoCHKOTKSLActive(const char* number)
{
    ORVASIM_FORWARD(ORVA_DevSrv_AutoCHKOTKSLActive, number);
    return answer(__func__, [=] {
        if (!number)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([](Attached& device) {
            qCDebug(lcOrvaSim) << "over-the-air activation of" << device.model.name << "started"
                               << (device.model.otaHoldCall ? "(call held)" : "");
            // A new call replaces one still running, without its end of call.
            device.otaLastState = -1;
            device.otaCall = device.model.otaHoldCall;
            if (device.otaCall)
                return ORVA_ERROR_SUCCESS;
            const QList<int> states = device.model.otaStates;
            for (int state : states) {
                const qint32 value = state;
                sim().postLocked(Channel::DevMgr, ORVA_EVENT_DEV_OTA_STATE,
                                 QByteArray(reinterpret_cast<const char*>(&value), sizeof value));
            }
            sim().postOtaCallEndLocked(device, states.isEmpty() ? -1 : states.last());
            return ORVA_ERROR_SUCCESS;
        });
    });
}

ORVA_API int ORVA_DevSrv_OTAAutoActClear(const char* number)
{
    ORVASIM_FORWARD(ORVA_DevSrv_OTAAutoActClear, number);
    return answer(__func__, [=] {
        if (!number)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([](Attached&) { return ORVA_ERROR_SUCCESS; });
    });
}

ORVA_API int ORVA_DevSrv_GetOTKSLStatus(int32_t* status, unsigned char* remaining)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetOTKSLStatus, status, remaining);
    const auto model = [=] {
        if (!status || !remaining)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            *status = device.model.otkslStatus;
            *remaining = byteOf(device.model.otkslAttempts);
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(__func__, model, model, [=](const Call& call) {
        call.write("status", status);
        call.write("remaining", remaining);
    });
}

ORVA_API int ORVA_DevSrv_VerifyMSL(const char* msl)
{
    ORVASIM_FORWARD(ORVA_DevSrv_VerifyMSL, msl);
    return answer(__func__, [=] {
        QByteArray code;
        if (!readCode(msl, &code))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([&](Attached& device) {
            DeviceModel& card = device.model;
            if (code != card.msl.toLatin1()) {
                qCDebug(lcOrvaSim) << "MSL refused";
                return ORVA_ERROR_FAILED;
            }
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
            if (card.otkslAttempts <= 0) {
                *remaining = 0;
                qCDebug(lcOrvaSim) << "subsidy-lock key refused: no attempts left";
                return ORVA_ERROR_FAILED;
            }
            if (code != card.otksl.toLatin1()) {
                --card.otkslAttempts;
                *remaining = byteOf(card.otkslAttempts);
                qCDebug(lcOrvaSim) << "subsidy-lock key refused;" << card.otkslAttempts << "attempts left";
                return ORVA_ERROR_FAILED;
            }
            card.otkslStatus = OTKSL_STATUS_PROGRAMMABLE;
            *remaining = byteOf(card.otkslAttempts);
            qCDebug(lcOrvaSim) << "subsidy-lock key accepted";
            return ORVA_ERROR_SUCCESS;
        });
    };
    return answer(
        __func__, model,
        [=] {
            readModel([=](const DeviceModel& card) {
                if (remaining)
                    *remaining = byteOf(card.otkslAttempts);
            });
        },
        [=](const Call& call) { call.write("remaining", remaining); });
}

// The model's esn and meid as NUL-terminated text; a script may deliver
// either field without its NUL (see below).
ORVA_API int ORVA_DevSrv_GetESN(ORVA_ST_ESN_INFO* info)
{
    ORVASIM_FORWARD(ORVA_DevSrv_GetESN, info);
    const auto model = [=] {
        if (!info)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            std::memset(info, 0, sizeof *info);
            copyText(info->szESN, sizeof info->szESN, device.model.esn.toLatin1());
            copyText(info->szMEID, sizeof info->szMEID, device.model.meid.toLatin1());
            return ORVA_ERROR_SUCCESS;
        });
    };
    // A scripted value given as a QByteArray is copied byte for byte, the
    // rest of the field zero-filled: 32 bytes leave the field without its
    // NUL, as a faulty card might. Text values are cut to 31 and a NUL.
    const auto writeField = [](const Call& call, const char* name, char* field, size_t size) {
        if (!call.has(name))
            return;
        const QVariant value = call.value(name);
        if (value.userType() != QMetaType::QByteArray) {
            call.writeText(name, field, size);
            return;
        }
        const QByteArray bytes = value.toByteArray();
        std::memset(field, 0, size);
        std::memcpy(field, bytes.constData(), qMin(size, size_t(bytes.size())));
    };
    return answer(__func__, model, model, [=](const Call& call) {
        if (!info)
            return;
        writeField(call, "esn", info->szESN, sizeof info->szESN);
        writeField(call, "meid", info->szMEID, sizeof info->szMEID);
    });
}

ORVA_API int ORVA_DevSrv_UpdatePRL(const char* data, int32_t length)
{
    ORVASIM_FORWARD(ORVA_DevSrv_UpdatePRL, data, length);
    return answer(__func__, [=] {
        if (length < 0 || (!data && length > 0))
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            device.model.prl = length > 0 ? QByteArray(data, length) : QByteArray();
            qCDebug(lcOrvaSim) << "PRL stored," << length << "bytes";
            return ORVA_ERROR_SUCCESS;
        });
    });
}

ORVA_API int ORVA_DevSrv_ManualCHKOTKSLActive(ORVA_ST_MANUAL_ACT_INFO* info)
{
    ORVASIM_FORWARD(ORVA_DevSrv_ManualCHKOTKSLActive, info);
    return answer(__func__, [=] {
        if (!info)
            return ORVA_ERROR_BAD_PARAM;
        return withDevice([=](Attached& device) {
            DeviceModel& card = device.model;
            if (card.otkslStatus != OTKSL_STATUS_PROGRAMMABLE) {
                qCDebug(lcOrvaSim) << "manual activation refused: the subsidy lock is on";
                return ORVA_ERROR_FAILED;
            }
            const auto field = [](const char* text, size_t size) {
                return QString::fromLatin1(text, int(strnlen(text, size)));
            };
            card.mdn = field(info->szMDN, sizeof info->szMDN);
            card.min = field(info->szMIN, sizeof info->szMIN);
            card.sid = field(info->szSID, sizeof info->szSID);
            card.otaActStatus = OTA_ACT_STATUS_ACTIVATED;
            qCDebug(lcOrvaSim) << "manual activation stored";
            return ORVA_ERROR_SUCCESS;
        });
    });
}

ORVA_API int ORVA_DevSrv_ResetMs(void)
{
    ORVASIM_FORWARD(ORVA_DevSrv_ResetMs);
    return answer(__func__, [] {
        return withDevice([](Attached& device) {
            // A restart powers the card anew: the PIN has to be given again.
            device.model.pinVerified = false;
            qCDebug(lcOrvaSim) << "restarting" << device.model.name;
            sim().startUpLocked(device);
            return ORVA_ERROR_SUCCESS;
        });
    });
}

// ---------------------------------------------------------------------------
// User data directory

ORVA_API int ORVA_GetUserDataDirectory(char16_t** directory)
{
    ORVASIM_FORWARD(ORVA_GetUserDataDirectory, directory);
    const auto allocate = [directory](const QString& text) {
        char16_t* buffer = new char16_t[size_t(text.size()) + 1];
        std::memcpy(buffer, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        buffer[text.size()] = 0;
        *directory = buffer;
    };
    const auto model = [=] {
        if (!directory)
            return ORVA_ERROR_BAD_PARAM;
        QString text;
        {
            std::lock_guard<std::mutex> lock(sim().mutex);
            text = sim().userDataDirectoryLocked();
        }
        allocate(text);
        return ORVA_ERROR_SUCCESS;
    };
    const Call call(__func__);
    if (!call.scripted())
        return model();
    if (directory && call.has("directory"))
        allocate(call.value("directory").toString());
    else if (call.status() == ORVA_ERROR_SUCCESS)
        model();
    return call.status();
}

} // extern "C"
