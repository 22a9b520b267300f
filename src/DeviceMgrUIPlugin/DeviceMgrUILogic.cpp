#include "DeviceMgrUILogic.h"

#include "CommonUtils.h"
#include "DeviceMgrTrace.h"
#include "HostServiceLookup.h"
#include "HostServices.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Passed to each PIN call below, so the status read and the verify, change and unblock calls all
// concern the same PIN.
const unsigned char kPinType = 0;
// Also limits the network lock reads in GetCardRetryTimes.
const int kPinStatusReads = 3;
const int kModeSlots = 10;
static_assert(kModeSlots >= CARD_MODE_AUTO + 1, "room for every mode a card can have");

// SDK PIN status numbers.
enum {
    // These are compared with what the SDK returns, so they cannot be renumbered.
    SDK_PIN_READY = 1,
    SDK_PIN_ENABLED = 2,
    SDK_PUK_REQUIRED = 3,
    SDK_PIN_BLOCKED = 4,
    SDK_PIN_NOT_NEEDED = 8
};

// A code as the SDK takes it: at most 8 ASCII characters and a NUL.
struct CodeBuffer
{
    explicit CodeBuffer(const QString& code)
    {
        const QByteArray ascii = code.toLatin1();
        // Copies one byte less than the buffer holds; as the buffer starts zeroed, the code always
        // ends in a NUL.
        std::memcpy(text, ascii.constData(), size_t(qMin(ascii.size(), int(sizeof text) - 1)));
    }
    ~CodeBuffer()
    {
        // Do not leave the code behind on the stack.
        volatile char* p = text;
        // Writes through a volatile pointer must really happen; plain writes to an object about to
        // die could be dropped by the compiler.
        for (size_t i = 0; i < sizeof text; ++i)
            p[i] = 0;
    }
    // Zero-filled to the end, which lets ValidatePINs compare two buffers over their full width.
    char text[ORVA_CODE_BUFFER] = {};
};

// Copies a text of at most `sourceSize` bytes (terminated or not) into a
// field of `targetSize` bytes, cut to fit and always terminated.
void copyBounded(char* target, size_t targetSize, const char* source, size_t sourceSize)
{
    // The target needs at least one byte, since a size of 0 would wrap in the subtraction. A
    // 30-character name going into 24 bytes keeps 23 characters; the remaining byte becomes the
    // NUL.
    const size_t length = qMin(strnlen(source, sourceSize), targetSize - 1);
    std::memcpy(target, source, length);
    std::memset(target + length, 0, targetSize - length);
}

// The SDK's attempt byte for a count the card does not know.
constexpr unsigned char kUnknownCount = 255;

// An attempt byte of the SDK as a count: -1 where it is unknown.
int attemptsOf(unsigned char remaining)
{
    return remaining == kUnknownCount ? -1 : remaining;
}

// One read of the SIM's PIN status: the SDK status number, whether the PIN
// has been given, and the attempts left (-1: unknown).
struct PinStatusRead
{
    int32_t status = 0;
    unsigned char satisfied = 0;
    int remaining = 0;
};

bool readPinStatus(PinStatusRead* read)
{
    unsigned char reserved = 0;
    unsigned char remaining = 0;
    if (ORVA_DevSrv_GetPinStatus(kPinType, &read->status, &read->satisfied, &reserved, &remaining) !=
        ORVA_ERROR_SUCCESS)
        return false;
    read->remaining = attemptsOf(remaining);
    // A PIN asked for with no attempts left cannot be given: the PUK's
    // turn, as a card reports it, with a PUK count that was not told.
    if (read->status == SDK_PIN_ENABLED && !read->satisfied && read->remaining == 0) {
        read->status = SDK_PUK_REQUIRED;
        read->remaining = -1;
    }
    return true;
}

// One read of the network lock: its state and the attempts left (-1:
// unknown).
bool readCardLockStatus(unsigned char* status, int* remaining)
{
    unsigned char reserved = 0;
    unsigned char left = 0;
    if (ORVA_DevSrv_GetCardLockStatus(status, &left, &reserved) != ORVA_ERROR_SUCCESS)
        return false;
    *remaining = attemptsOf(left);
    return true;
}

} // namespace

DeviceMgrUILogic* DeviceMgrUILogic::m_pDeviceMgrUILogic = nullptr;

// Creates the object on first use. The nothrow form yields null instead of an exception when
// memory runs out, so callers check the pointer.
DeviceMgrUILogic* DeviceMgrUILogic::GetInstance()
{
    if (!m_pDeviceMgrUILogic)
        m_pDeviceMgrUILogic = new (std::nothrow) DeviceMgrUILogic;
    return m_pDeviceMgrUILogic;
}

DeviceMgrUILogic::DeviceMgrUILogic() : QObject(nullptr)
{
    std::memset(&m_stDeviceList, 0, sizeof m_stDeviceList);
    std::memset(&m_stCurrentDevice, 0, sizeof m_stCurrentDevice);
    init();
}

DeviceMgrUILogic::~DeviceMgrUILogic()
{
    // A later GetInstance must build a fresh object, not hand out this one.
    if (m_pDeviceMgrUILogic == this)
        m_pDeviceMgrUILogic = nullptr;
}

void DeviceMgrUILogic::init()
{
    m_iRetryTimes = 0;
    m_iPinStatus = 0;
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    // Differs from the 0 that ClearDeviceInfo leaves. Code that loops up to this count simply runs
    // zero times.
    m_stDeviceList.nDevNum = -1;
    resetCurrentDevice();
}

// The caller must already hold m_deviceMutex, as init and ClearDeviceInfo do. Locking it here too
// would deadlock, because std::mutex is not recursive.
void DeviceMgrUILogic::resetCurrentDevice()
{
    m_stCurrentDevice.nPortNo = -1;
    m_stCurrentDevice.nProtocol = 0;
    std::memset(m_stCurrentDevice.szDeviceName, 0, sizeof m_stCurrentDevice.szDeviceName);
}

// ---------------------------------------------------------------------------
// Device list and current device

void DeviceMgrUILogic::ClearDeviceInfo()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    std::memset(&m_stDeviceList, 0, sizeof m_stDeviceList);
    resetCurrentDevice();
}

// Replaces the cached list. A null list or one with too many devices is refused whole and the old
// cache stays. Entries past the new count are not cleared, so readers must go by nDevNum.
void DeviceMgrUILogic::SetDeviceInfo(const ORVA_ST_MULTI_DEVICE_INFO* list)
{
    if (!list) {
        DEVMGR_TRACE("Input params NULL");
        return;
    }
    const int count = list->nDevNum;
    if (count > MAX_DEVICE_COUNT) {
        DEVMGR_TRACE("Error :pstLocalDeviceinfo->nDevNum > MAX_DEVICE_COUNT");
        return;
    }

    std::lock_guard<std::mutex> lock(m_deviceMutex);
    m_stDeviceList.nDevNum = count;
    for (int i = 0; i < count; ++i) {
        const ORVA_ST_DEVICE_INFO& from = list->astDevice[i];
        ORVA_ST_DEVICE_INFO& to = m_stDeviceList.astDevice[i];
        to.nPortNo = from.nPortNo;
        to.nProtocol = from.nProtocol;
        // The source name may fill its field without a NUL, which copyBounded allows for.
        copyBounded(to.szDeviceName, sizeof to.szDeviceName, from.szDeviceName, sizeof from.szDeviceName);
    }
    // A single device is taken as the current one. With two or more the current device stays as it
    // was until SelectDevice or GetSystemDevStatus settles it.
    if (count == 1) {
        const ORVA_ST_DEVICE_INFO& only = list->astDevice[0];
        copyBounded(m_stCurrentDevice.szDeviceName, sizeof m_stCurrentDevice.szDeviceName, only.szDeviceName,
                    sizeof only.szDeviceName);
        m_stCurrentDevice.nProtocol = only.nProtocol;
        m_stCurrentDevice.nPortNo = only.nPortNo;
    }
}

// Asks the SDK each time and returns a copy; the cached list changes only if the caller passes the
// result to SetDeviceInfo. A failed call gives an empty list.
ORVA_ST_MULTI_DEVICE_INFO DeviceMgrUILogic::GetDeviceInfo()
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    std::memset(&list, 0, sizeof list);
    if (ORVA_DevSrv_GetAvailableDeviceList(&list) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetAvailableDeviceList returned error");
        list.nDevNum = 0;
        return list;
    }
    // The record holds no more than MAX_DEVICE_COUNT entries, whatever the
    // SDK claims, and every name ends inside its field.
    if (list.nDevNum < 0)
        list.nDevNum = 0;
    if (list.nDevNum > MAX_DEVICE_COUNT) {
        DEVMGR_WARN("the SDK reported %d devices, more than the list holds", list.nDevNum);
        list.nDevNum = MAX_DEVICE_COUNT;
    }
    for (ORVA_ST_DEVICE_INFO& entry : list.astDevice)
        entry.szDeviceName[sizeof entry.szDeviceName - 1] = '\0';
    DEVMGR_TRACE("The num of device = %d", list.nDevNum);
    return list;
}

QString DeviceMgrUILogic::GetDeviceName()
{
    char name[ORVA_DEVICE_NAME_BUFFER] = {};
    if (ORVA_DevSrv_GetDeviceName(name) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetDeviceName returned error");
        return QString();
    }
    return DeviceNameText(name, sizeof name - 1);
}

QString DeviceMgrUILogic::DeviceNameText(const char* text, size_t size)
{
    int length = int(strnlen(text, size));
    // The last sequence: its lead byte, and whether all its bytes are there.
    int lead = length;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
        const int needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (length - (lead - 1) < needed)
            length = lead - 1;
    }
    return QString::fromUtf8(text, length);
}

QString DeviceMgrUILogic::CurrentNameOf(const ORVA_ST_DEVICE_INFO& device)
{
    return DeviceNameText(device.szDeviceName, ORVA_DEVICE_NAME_BUFFER - 1);
}

// Comes from the SDK, not from the cached current device, which cachedCurrentDevice returns.
QString DeviceMgrUILogic::GetCurrentDeviceName()
{
    return GetDeviceName();
}

// A failed read returns 0, so the caller cannot tell it from a port numbered 0.
qint32 DeviceMgrUILogic::GetCurrentDevicePortNo()
{
    int32_t port = 0;
    if (ORVA_DevSrv_GetDevicePort(&port) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetDevicePort returned error");
        return 0;
    }
    return port;
}

// Unlike the name and port, this comes from the cache. SetDeviceInfo fills it when its list has
// exactly one device, and a reset sets it to 0.
qint32 DeviceMgrUILogic::GetCurrentDeviceProtocol()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_stCurrentDevice.nProtocol;
}

int DeviceMgrUILogic::GetDeviceStatus(ORVA_EN_DEVICE_STATUS& status)
{
    if (ORVA_DevSrv_GetDevStatus(&status) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetDevStatus returned error");
        return DEVMGR_ERROR;
    }
    return DEVMGR_OK;
}

// Status, name and port must all be read before anything is cached, so a failure halfway leaves
// the current device untouched and returns 0. The cached name and port change only for an
// available device.
int DeviceMgrUILogic::GetSystemDevStatus()
{
    char name[ORVA_DEVICE_NAME_BUFFER] = {};
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    if (ORVA_DevSrv_GetDevStatus(&status) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetDevStatus returned error");
        return 0;
    }
    if (ORVA_DevSrv_GetDeviceName(name) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetDeviceName returned error");
        return 0;
    }
    int32_t port = 0;
    if (ORVA_DevSrv_GetDevicePort(&port) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetDevicePort returned error");
        return 0;
    }
    if (status == DEVICE_STATUS_AVAILABLE) {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        // The name buffer holds at most 24 characters; keep 23 and the NUL.
        copyBounded(m_stCurrentDevice.szDeviceName, ORVA_DEVICE_NAME_BUFFER - 1, name, sizeof name);
        // copyBounded was given one byte less than ORVA_DEVICE_NAME_BUFFER, so the rest of the
        // field is cleared here and nothing of an earlier name remains.
        std::memset(m_stCurrentDevice.szDeviceName + ORVA_DEVICE_NAME_BUFFER - 1, 0,
                    sizeof m_stCurrentDevice.szDeviceName - (ORVA_DEVICE_NAME_BUFFER - 1));
        m_stCurrentDevice.nPortNo = port;
    }
    return status;
}

// A failed read gives 0, which handleSIMStateChangeEvent treats as a SIM that is not ready.
int DeviceMgrUILogic::GetSimStatus()
{
    int32_t state = 0;
    if (ORVA_DevSrv_GetSimStatus(&state) != ORVA_ERROR_SUCCESS)
        return 0;
    DEVMGR_TRACE("The SIM State is %d", state);
    return state;
}

// A state that cannot be read counts as valid, so only an actual answer from the SDK can condemn
// the card.
bool DeviceMgrUILogic::isSimValid()
{
    int32_t state = 0;
    if (ORVA_DevSrv_GetSimStatus(&state) != ORVA_ERROR_SUCCESS)
        return true;
    // The unsigned cast lets one comparison reject negatives too: 253 is valid, 254 is not, and -1
    // turns into 4294967295 and is not.
    return static_cast<quint32>(state) <= 253;
}

// An unreadable product type falls back to the "simtype" setting. The result can be empty; unlike
// showInvalidSimMsg, this method puts no default in its place.
QString DeviceMgrUILogic::GetSimTypeText()
{
    ORVA_EN_PRODUCT_TYPE type = PRODUCT_TYPE_UNKNOWN;
    const bool read = ORVA_DevSrv_GetProductType(&type) == ORVA_ERROR_SUCCESS;
    const QString key =
        read && type == PRODUCT_TYPE_CDMA ? QStringLiteral("uimtype") : QStringLiteral("simtype");
    return CommonUtils::GetSettings(QStringLiteral("customize"), key);
}

// Each output pointer may be null, and the SDK is then not asked for that value. Outputs are
// written only after the call succeeds, and modes are appended to whatever the list already holds.
int DeviceMgrUILogic::GetMultiModeCardStatus(bool* multiMode, QList<EN_CARD_MODE>* modes,
                                             EN_CARD_MODE* currentMode)
{
    std::unique_ptr<EN_CARD_MODE[]> buffer;
    int32_t slotCount = 0;
    int32_t count = 0;
    EN_CARD_MODE current = CARD_MODE_GSM;
    unsigned char flag = 0;

    if (modes) {
        // The count goes in as the room available and comes back as the SDK's answer; slotCount
        // keeps the original number for the check after the call.
        count = slotCount = kModeSlots;
        buffer.reset(new (std::nothrow) EN_CARD_MODE[kModeSlots]);
        if (!buffer) {
            DEVMGR_TRACE("ORVA_DevSrv_GetMultiModeCardStatus returned error. mem alloc failed 1.");
            return DEVMGR_NO_MEMORY;
        }
    }

    if (ORVA_DevSrv_GetMultiModeCardStatus(multiMode ? &flag : nullptr, modes ? buffer.get() : nullptr,
                                           modes ? &count : nullptr,
                                           currentMode ? &current : nullptr) != ORVA_ERROR_SUCCESS) {
        // The slots handed in already exceed the modes a card can have, so a
        // refusal asking for more is not an answer to retry with.
        if (modes)
            DEVMGR_TRACE("ORVA_DevSrv_GetMultiModeCardStatus returned error (%d modes asked for).", count);
        return DEVMGR_FAILED;
    }

    if (multiMode)
        *multiMode = flag != 0;
    if (modes) {
        // Never read past the slots handed in, whatever count came back.
        const int reported = qBound(0, int(count), int(slotCount));
        if (reported != count)
            DEVMGR_WARN("the SDK reported %d modes for %d slots", count, slotCount);
        for (int i = 0; i < reported; ++i)
            modes->append(buffer[size_t(i)]);
    }
    if (currentMode)
        *currentMode = current;
    return DEVMGR_OK;
}

bool DeviceMgrUILogic::SelectDevice(ORVA_ST_DEVICE_INFO device)
{
    if (CurrentNameOf(device) == GetCurrentDeviceName() && device.nPortNo == GetCurrentDevicePortNo()) {
        DEVMGR_TRACE("Same Device selected, No change required");
        return false;
    }

    InterruptServers();

    char name[sizeof device.szDeviceName];
    copyBounded(name, sizeof name, device.szDeviceName, sizeof device.szDeviceName);
    if (ORVA_DevSrv_ManualChangeDevice(name, "", device.nPortNo) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_ManualChangeDevice returned error");
        return true;
    }
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    copyBounded(m_stCurrentDevice.szDeviceName, sizeof m_stCurrentDevice.szDeviceName, name, sizeof name);
    m_stCurrentDevice.nPortNo = device.nPortNo;
    return false;
}

// A refused disconnect is only traced, so SelectDevice goes on to the change regardless. No
// dial-up service, or one that is not connected, means nothing to do.
void DeviceMgrUILogic::InterruptServers()
{
    HostLookupFailure failure = HostLookupFailure::None;
    IDialupUIService* dialup = hostService<IDialupUIService>(CLSID_DIALUP, NUM_DIALUP, nullptr, &failure);
    if (failure == HostLookupFailure::NoContainer) {
        DEVMGR_TRACE("GetPluginContainer returned NULL");
        return;
    }
    if (!dialup || !dialup->IsConnected())
        return;
    if (dialup->GlobalDisconnect(0) != 0)
        DEVMGR_TRACE("pDialup->GlobalDisconnect returned failed");
}

ORVA_ST_MULTI_DEVICE_INFO DeviceMgrUILogic::cachedDeviceList() const
{
    // The returned copy is made before the guard releases the mutex, so the caller gets a
    // consistent list and needs no lock of its own.
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_stDeviceList;
}

ORVA_ST_DEVICE_INFO DeviceMgrUILogic::cachedCurrentDevice() const
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_stCurrentDevice;
}

// ---------------------------------------------------------------------------
// PIN and PUK

int DeviceMgrUILogic::GetPinStatus(E_DEVMGR_PIN_STATE* state)
{
    if (!state) {
        DEVMGR_TRACE("Pre-condtions failed");
        return DEVMGR_INVALID_PARAM;
    }
    PinStatusRead read;
    // On failure the caller's state is left alone and the attempts become -1 for unknown, while
    // m_iPinStatus keeps the last number read.
    if (!readPinStatus(&read)) {
        m_iRetryTimes = -1;
        return DEVMGR_FAILED;
    }
    m_iRetryTimes = read.remaining;
    m_iPinStatus = read.status;

    // Turns the SDK number into the state that picks the dialog. An enabled PIN depends on whether
    // it was already given: status 2 with satisfied 0 asks for the PIN, with satisfied 1 it is
    // ready.
    switch (read.status) {
    case SDK_PIN_READY:
    case SDK_PIN_NOT_NEEDED:
        *state = DEVMGR_PIN_READY;
        break;
    case SDK_PIN_ENABLED:
        *state = read.satisfied ? DEVMGR_PIN_READY : DEVMGR_PIN_VERIFY;
        break;
    case SDK_PUK_REQUIRED:
        *state = DEVMGR_UNLOCK_PIN;
        break;
    case SDK_PIN_BLOCKED:
        *state = DEVMGR_PIN_BLOCKED;
        break;
    // An unlisted number still returns DEVMGR_OK but leaves the state as the caller preset it.
    // Callers therefore start with DEVMGR_PIN_UNKNOWN, for which launchSpecificPinDlg opens no
    // dialog.
    default:
        break;
    }
    return DEVMGR_OK;
}

// Reads again at once after a failure, without a pause. If all three reads fail, both members keep
// their earlier values, whereas GetPinStatus sets the attempts to -1.
bool DeviceMgrUILogic::readPinStatusWithRetries()
{
    for (int attempt = 0; attempt < kPinStatusReads; ++attempt) {
        PinStatusRead read;
        if (readPinStatus(&read)) {
            m_iPinStatus = read.status;
            m_iRetryTimes = read.remaining;
            return true;
        }
        DEVMGR_WARN("ORVA_DevSrv_GetPinStatus returned error, read %d of %d", attempt + 1, kPinStatusReads);
    }
    return false;
}

// Once the PUK is required the card's count belongs to the PUK. Status 3 with 10 remaining
// therefore gives 0 here and 10 from GetPUKRetryTimes; -1 means the status could not be read.
int DeviceMgrUILogic::GetPINRetryTimes()
{
    if (!readPinStatusWithRetries())
        return -1;
    return m_iPinStatus == SDK_PUK_REQUIRED ? 0 : m_iRetryTimes;
}

int DeviceMgrUILogic::GetPUKRetryTimes()
{
    if (!readPinStatusWithRetries())
        return -1;
    return m_iPinStatus == SDK_PUK_REQUIRED ? m_iRetryTimes : 0;
}

// Checks the length only, not that the characters are digits. The upper limit matches what
// CodeBuffer can hold, so a code that passes is not cut.
bool DeviceMgrUILogic::isPINValid(const QString& pin)
{
    return pin.length() >= 4 && pin.length() <= 8;
}

bool DeviceMgrUILogic::isPUKValid(const QString& puk)
{
    return puk.length() == 8;
}

// Checks both lengths, then compares the zero-padded buffers whole: "1234" and "12345" differ at
// the fifth byte. DEVMGR_ERROR does not say whether the length or the match failed.
int DeviceMgrUILogic::ValidatePINs(QString newPin, QString confirmation)
{
    if (!isPINValid(newPin) || !isPINValid(confirmation)) {
        DEVMGR_TRACE("Input params are invalid");
        return DEVMGR_ERROR;
    }
    const CodeBuffer first(newPin);
    const CodeBuffer second(confirmation);
    return std::memcmp(first.text, second.text, sizeof first.text) == 0 ? DEVMGR_OK : DEVMGR_ERROR;
}

// Sends the code to the operation that the kind names. Any failure comes back as DEVMGR_FAILED, so
// the attempts are what the caller has to go by; an unlisted kind leaves them untouched.
int DeviceMgrUILogic::ProcessPIN(QString code, int& attempts, E_DEVMGR_PIN_STATE kind)
{
    int result = DEVMGR_FAILED;
    switch (kind) {
    case DEVMGR_PIN_VERIFY:
        result = processVerifyPIN(attempts, code);
        break;
    case DEVMGR_PIN_ENABLE:
    case DEVMGR_PIN_DISABLE:
        result = processEnableDisablePIN(attempts, code, kind == DEVMGR_PIN_ENABLE);
        break;
    case DEVMGR_CARD_VERIFY:
        result = VerifyCardLock(code, attempts);
        break;
    default:
        break;
    }
    // The helpers return SDK results, DEVMGR codes or -1; 0 is taken as success for all of them.
    if (result == 0)
        return DEVMGR_OK;
    DEVMGR_TRACE("ProcessPIN: SimState %d Failed", int(kind));
    return DEVMGR_FAILED;
}

int DeviceMgrUILogic::processVerifyPIN(int& attempts, QString pin)
{
    if (!isPINValid(pin)) {
        DEVMGR_TRACE("Invalid input params");
        return -1;
    }
    const CodeBuffer code(pin);
    unsigned char remaining = 0;
    const int result = ORVA_DevSrv_VerifyPin(kPinType, code.text, &remaining);
    attempts = attemptsOf(remaining);
    if (remaining == 0) {
        m_iPinStatus = SDK_PUK_REQUIRED;
        attempts = 0;
    }
    return result;
}

// Reads the status again after a refused change, so that m_iRetryTimes is current when the caller
// copies it. PinStateChanged is emitted even if the read failed, then with the unknown state.
void DeviceMgrUILogic::reportPinStateAfterFailure()
{
    E_DEVMGR_PIN_STATE state = DEVMGR_PIN_UNKNOWN;
    GetPinStatus(&state);
    if (state == DEVMGR_UNLOCK_PIN) {
        // The read has just stored the PUK's count, for example 10; callers want PIN attempts, and
        // none are left.
        m_iRetryTimes = 0;
        m_iPinStatus = SDK_PUK_REQUIRED;
    }
    emit PinStateChanged(state);
}

int DeviceMgrUILogic::processEnableDisablePIN(int& attempts, const QString& pin, bool enable)
{
    if (!isPINValid(pin)) {
        DEVMGR_TRACE("Invalid input params");
        return -1;
    }
    const CodeBuffer code(pin);
    // Neither call returns a count, so after a failure the attempts have to come from a fresh
    // status read.
    const int result =
        enable ? ORVA_DevSrv_EnablePin(kPinType, code.text) : ORVA_DevSrv_DisablePin(kPinType, code.text);
    if (result == ORVA_ERROR_SUCCESS) {
        m_iRetryTimes = 0;
        return 0;
    }
    // Must come before the next line, which would otherwise report the count from before this
    // failed try.
    reportPinStateAfterFailure();
    attempts = m_iRetryTimes;
    return result;
}

int DeviceMgrUILogic::processEnablePIN(int& attempts, QString pin)
{
    return processEnableDisablePIN(attempts, pin, true);
}

int DeviceMgrUILogic::processDisablePIN(int& attempts, QString pin)
{
    return processEnableDisablePIN(attempts, pin, false);
}

// Sets the attempts on every path. Only ORVA_ERROR_FAILED reads them again from the card; the
// other failures return the last count known.
int DeviceMgrUILogic::ModifyPIN(QString oldPin, QString newPin, int& attempts)
{
    if (!isPINValid(oldPin) || !isPINValid(newPin)) {
        DEVMGR_TRACE("Invalid input params");
        attempts = m_iRetryTimes;
        return DEVMGR_INVALID_PARAM;
    }
    const CodeBuffer oldCode(oldPin);
    const CodeBuffer newCode(newPin);
    const int result = ORVA_DevSrv_ChangePin(kPinType, oldCode.text, newCode.text);
    switch (result) {
    case ORVA_ERROR_SUCCESS:
        m_iRetryTimes = 0;
        attempts = 0;
        return DEVMGR_OK;
    case ORVA_ERROR_BAD_PARAM:
        DEVMGR_TRACE("ORVA_DevSrv_ChangePin returned bad param,");
        attempts = m_iRetryTimes;
        return DEVMGR_INVALID_PARAM;
    case ORVA_ERROR_FAILED:
        DEVMGR_WARN("ORVA_DevSrv_ChangePin returned failure");
        reportPinStateAfterFailure();
        attempts = m_iRetryTimes;
        return DEVMGR_FAILED;
    default:
        // An answer we do not know is no proof that the PIN changed.
        DEVMGR_WARN("ORVA_DevSrv_ChangePin returned %d", result);
        attempts = m_iRetryTimes;
        return DEVMGR_FAILED;
    }
}

int DeviceMgrUILogic::UnlockPIN(QString puk, QString newPin, int& attempts)
{
    if (!isPINValid(newPin) || !isPUKValid(puk)) {
        DEVMGR_TRACE("Invalid input params");
        return DEVMGR_INVALID_PARAM;
    }
    const CodeBuffer pukCode(puk);
    const CodeBuffer pinCode(newPin);
    unsigned char remaining = 0;
    const int result = ORVA_DevSrv_UnblockPin(kPinType, pukCode.text, pinCode.text, &remaining);
    attempts = attemptsOf(remaining);
    switch (result) {
    case ORVA_ERROR_SUCCESS:
        m_iRetryTimes = 0;
        m_iPinStatus = 0;
        return DEVMGR_OK;
    case ORVA_ERROR_BAD_PARAM:
        DEVMGR_TRACE("ORVA_DevSrv_UnblockPin returned bad param,");
        return DEVMGR_INVALID_PARAM;
    case ORVA_ERROR_NO_PRIVILEGE:
        m_iRetryTimes = 0;
        m_iPinStatus = 0;
        return DEVMGR_NO_PRIVILEGE;
    case ORVA_ERROR_FAILED:
        DEVMGR_WARN("ORVA_DevSrv_UnblockPin returned failure");
        if (isSimValid())
            m_iRetryTimes = attempts;
        else
            attempts = -1;
        m_iPinStatus = SDK_PUK_REQUIRED;
        return DEVMGR_FAILED;
    default:
        // An answer we do not know is no proof that the SIM is unblocked.
        DEVMGR_WARN("ORVA_DevSrv_UnblockPin returned %d", result);
        return DEVMGR_FAILED;
    }
}

// Counts one attempt down without asking the card, so it expects a known count above 0. Going from
// 1 to 0 marks the PUK as required.
void DeviceMgrUILogic::handleEnableDisableErrorCondition()
{
    DEVMGR_TRACE("remaining attempts %d", m_iRetryTimes);
    --m_iRetryTimes;
    if (m_iRetryTimes == 0)
        m_iPinStatus = SDK_PUK_REQUIRED;
}

// ---------------------------------------------------------------------------
// Network lock, radio, offline, packet service

int DeviceMgrUILogic::GetCardLockedState()
{
    unsigned char status = 0;
    int remaining = 0;
    if (!readCardLockStatus(&status, &remaining)) {
        DEVMGR_WARN("ORVA_DevSrv_GetCardLockStatus returned error");
        return CARDLOCK_UNKNOWN;
    }
    DEVMGR_TRACE("ORVA_DevSrv_GetCardLockStatus returned success  card state = %d", status);
    return status;
}

int DeviceMgrUILogic::GetCardRetryTimes()
{
    for (int attempt = 0; attempt < kPinStatusReads; ++attempt) {
        unsigned char status = 0;
        int remaining = 0;
        if (readCardLockStatus(&status, &remaining))
            return remaining;
        DEVMGR_WARN("ORVA_DevSrv_GetCardLockStatus returned error, read %d of %d", attempt + 1,
                    kPinStatusReads);
    }
    return -1;
}

int DeviceMgrUILogic::VerifyCardLock(QString& code, int& attempts)
{
    if (!isPINValid(code)) {
        DEVMGR_TRACE("Password is invalid");
        return DEVMGR_INVALID_PARAM;
    }
    const CodeBuffer buffer(code);
    unsigned char remaining = 0;
    const int result = ORVA_DevSrv_VerifyCardLock(buffer.text, &remaining);
    attempts = attemptsOf(remaining);
    if (result == ORVA_ERROR_SUCCESS)
        return DEVMGR_OK;
    DEVMGR_WARN("ORVA_DevSrv_VerifyCardLock returned error");
    return DEVMGR_FAILED;
}

int DeviceMgrUILogic::GetCardCustomization()
{
    const QString type = CommonUtils::GetSettings(QStringLiteral("support"), QStringLiteral("type"));
    if (type == QLatin1String("0"))
        return CARD_SUPPORT_UNLOCK;
    if (type == QLatin1String("1"))
        return CARD_ONLY_REMINDER;
    if (type == QLatin1String("2"))
        return CARD_NO_REMINDER;
    // A missing setting, or one other than "0", "1" or "2", ends up here.
    return CARD_EXIT;
}

int DeviceMgrUILogic::SwitchRFMode(bool on)
{
    ORVA_ST_RF_SWITCH_INFO info;
    std::memset(&info, 0, sizeof info);
    if (ORVA_DevSrv_GetRFSwitch(&info) != ORVA_ERROR_SUCCESS) {
        DEVMGR_WARN("ORVA_DevSrv_GetRFSwitch returned error");
        return DEVMGR_FAILED;
    }
    // DEVMGR_ERROR stands for a device that cannot switch by software, while DEVMGR_FAILED means
    // that an SDK call went wrong.
    if (info.nSoftwareSwitch == 0) {
        DEVMGR_TRACE("device dosent support RF switch");
        return DEVMGR_ERROR;
    }
    // No SDK switch is made when the radio is already as wanted. This still counts as success, so
    // switchRadio goes on to refresh the menu and notify the host.
    if ((on && info.nRFState == 1) || (!on && info.nRFState == 0)) {
        DEVMGR_TRACE("device is already in same state");
        return DEVMGR_OK;
    }
    if (ORVA_DevSrv_SetRFSwitch(on ? 1 : 0) != ORVA_ERROR_SUCCESS) {
        DEVMGR_WARN("ORVA_DevSrv_SetRFSwitch returned error");
        return DEVMGR_FAILED;
    }
    return DEVMGR_OK;
}

// Does not look at the customization itself; runDetachCommand asks IsIMSIDetachEnabled first.
// DetachGPRS relies on IsGPRSDetachEnabled in the same way.
int DeviceMgrUILogic::SetOffline()
{
    return ORVA_DevSrv_SetOffline() == ORVA_ERROR_SUCCESS ? DEVMGR_OK : DEVMGR_ERROR;
}

int DeviceMgrUILogic::DetachGPRS()
{
    return ORVA_NetSrv_SetPSState(0) == ORVA_ERROR_SUCCESS ? DEVMGR_OK : DEVMGR_ERROR;
}

bool DeviceMgrUILogic::IsIMSIDetachEnabled()
{
    // A "y" anywhere in the setting, in either case, enables the command: "yes" and "Y" do, while
    // "no" and a missing value do not.
    return CommonUtils::GetSettings(QStringLiteral("customize"), QStringLiteral("imsi_detach"))
        .contains(QLatin1Char('y'), Qt::CaseInsensitive);
}

bool DeviceMgrUILogic::IsGPRSDetachEnabled()
{
    return CommonUtils::GetSettings(QStringLiteral("customize"), QStringLiteral("gprs_detach"))
        .contains(QLatin1Char('y'), Qt::CaseInsensitive);
}
