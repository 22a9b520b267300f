// What the ModemManager backend reads from D-Bus: the answers to
// GetManagedObjects and GetAll, the InterfacesAdded, InterfacesRemoved and
// PropertiesChanged signals, and each modem and SIM property in them. The
// input builds D-Bus messages of any signature (or shaped like one of those,
// with values of any signature under the property names); each goes over a
// peer-to-peer D-Bus connection of this process, so that the backend's
// readers get the QVariant and QDBusArgument values QtDBus makes of a message
// from the bus, and reads them as the worker does. What they kept is then
// read back through the backend's SDK functions, as the plugin reads it.
#include "FuzzInput.h"

#include "Backend.h"
#include "ModemManagerNames.h"
#include "OrvaSdk.h"
#include "Worker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusServer>

#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace OrvaMm;

namespace {

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    quint64 bytes(int count)
    {
        quint64 value = 0;
        for (int i = 0; i < count; ++i)
            value |= quint64(byte()) << (8 * i);
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

const char* const kNames[] = {
    // interfaces
    "org.freedesktop.ModemManager1.Modem", "org.freedesktop.ModemManager1.Modem.Modem3gpp",
    "org.freedesktop.ModemManager1.Modem.ModemCdma", "org.freedesktop.ModemManager1.Sim",
    // properties
    "State", "StateFailedReason", "UnlockRequired", "UnlockRetries", "Sim", "Manufacturer", "Model", "Device",
    "CurrentCapabilities", "EnabledFacilityLocks", "PacketServiceState", "ActivationState", "Esn", "Meid",
    "Imsi", "Gid1", "Gid2"};
constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);

// The types ModemManager gives the properties, and a few it does not.
const char* const kLikelyTypes[] = {"i", "u", "s", "o", "ay", "a{uu}", "v", "as", "a{sv}", "(uu)"};
constexpr int kLikelyTypeCount = int(sizeof kLikelyTypes / sizeof kLikelyTypes[0]);

constexpr int kMaxDepth = 4;
constexpr int kMaxVariants = 3;
constexpr int kMaxValues = 1024;
constexpr int kMaxMessages = 16;

// A complete type, at most `depth` containers deep.
std::string anyType(Reader& in, int depth)
{
    static const char basic[] = "ybnqiuxtdsog";
    const uint8_t pick = in.byte();
    if (depth <= 0 || pick < 128)
        return std::string(1, basic[pick % (sizeof basic - 1)]);
    switch (pick % 4) {
    case 0:
        return "v";
    case 1:
        return "a" + anyType(in, depth - 1);
    case 2:
        return std::string("a{") + basic[in.byte() % (sizeof basic - 1)] + anyType(in, depth - 1) + "}";
    default: {
        std::string fields = "(";
        const int count = 1 + in.byte() % 3;
        for (int i = 0; i < count; ++i)
            fields += anyType(in, depth - 1);
        return fields + ")";
    }
    }
}

// The end of the complete type that starts at `from`.
size_t typeEnd(const std::string& type, size_t from)
{
    const char c = type[from];
    if (c == 'a')
        return typeEnd(type, from + 1);
    if (c == '(' || c == '{') {
        const char close = c == '(' ? ')' : '}';
        size_t at = from + 1;
        while (type[at] != close)
            at = typeEnd(type, at) + 1;
        return at;
    }
    return from;
}

std::string text(Reader& in)
{
    const uint8_t pick = in.byte();
    if (pick < kNameCount * 4)
        return kNames[pick % kNameCount];
    // Any characters but NUL, as UTF-8.
    const int length = in.byte() % 24;
    QString chars;
    for (int i = 0; i < length; ++i) {
        const ushort unit = ushort(in.bytes(pick & 1 ? 2 : 1));
        chars += QChar(unit == 0 || QChar::isSurrogate(unit) ? ushort('x') : unit);
    }
    return chars.toUtf8().toStdString();
}

std::string objectPath(Reader& in)
{
    const uint8_t pick = in.byte();
    if (pick % 8 == 0)
        return "/";
    std::string path = pick % 8 == 1 ? "/org/freedesktop/ModemManager1/SIM/" : "/org/freedesktop/ModemManager1/Modem/";
    static const char element[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    const int length = 1 + in.byte() % 12;
    for (int i = 0; i < length; ++i)
        path += element[in.byte() % (sizeof element - 1)];
    return path;
}


void appendBasic(Reader& in, DBusMessageIter* iter, char code)
{
    switch (code) {
    case 'y': {
        unsigned char v = in.byte();
        dbus_message_iter_append_basic(iter, DBUS_TYPE_BYTE, &v);
        return;
    }
    case 'b': {
        dbus_bool_t v = in.byte() & 1;
        dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &v);
        return;
    }
    case 'n': {
        dbus_int16_t v = dbus_int16_t(in.bytes(2));
        dbus_message_iter_append_basic(iter, DBUS_TYPE_INT16, &v);
        return;
    }
    case 'q': {
        dbus_uint16_t v = dbus_uint16_t(in.bytes(2));
        dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT16, &v);
        return;
    }
    case 'i': {
        dbus_int32_t v = dbus_int32_t(in.bytes(4));
        dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &v);
        return;
    }
    case 'u': {
        dbus_uint32_t v = dbus_uint32_t(in.bytes(4));
        dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &v);
        return;
    }
    case 'x': {
        dbus_int64_t v = dbus_int64_t(in.bytes(8));
        dbus_message_iter_append_basic(iter, DBUS_TYPE_INT64, &v);
        return;
    }
    case 't': {
        dbus_uint64_t v = in.bytes(8);
        dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT64, &v);
        return;
    }
    case 'd': {
        const quint64 bits = in.bytes(8);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        dbus_message_iter_append_basic(iter, DBUS_TYPE_DOUBLE, &v);
        return;
    }
    case 's': {
        const std::string v = text(in);
        const char* p = v.c_str();
        dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &p);
        return;
    }
    case 'o': {
        const std::string v = objectPath(in);
        const char* p = v.c_str();
        dbus_message_iter_append_basic(iter, DBUS_TYPE_OBJECT_PATH, &p);
        return;
    }
    default: { // 'g'
        const std::string v = anyType(in, 2);
        const char* p = v.c_str();
        dbus_message_iter_append_basic(iter, DBUS_TYPE_SIGNATURE, &p);
        return;
    }
    }
}

// Values left to the message being built: arrays of arrays of variants
// that hold arrays would otherwise grow it by a power of the input's size.
int g_budget = 0;

// A value of the complete type at `at`. A variant holds another variant
// at most `variants` deep: D-Bus refuses a message nested deeper than 32
// containers, and the connection with it.
void appendValue(Reader& in, DBusMessageIter* iter, const std::string& type, size_t at, int variants)
{
    const char code = type[at];
    --g_budget;
    DBusMessageIter sub;
    if (code == 'v') {
        const uint8_t pick = in.byte();
        std::string inner = pick < 160 ? kLikelyTypes[pick % kLikelyTypeCount] : anyType(in, kMaxDepth - 1);
        if (variants <= 0 || g_budget <= 0)
            inner = "u";
        dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, inner.c_str(), &sub);
        appendValue(in, &sub, inner, 0, variants - 1);
        dbus_message_iter_close_container(iter, &sub);
    } else if (code == 'a') {
        const std::string element = type.substr(at + 1, typeEnd(type, at + 1) - at);
        dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, element.c_str(), &sub);
        const int count = in.byte() % 5;
        for (int i = 0; i < count && !in.atEnd() && g_budget > 0; ++i)
            appendValue(in, &sub, type, at + 1, variants);
        dbus_message_iter_close_container(iter, &sub);
    } else if (code == '{') {
        dbus_message_iter_open_container(iter, DBUS_TYPE_DICT_ENTRY, nullptr, &sub);
        appendValue(in, &sub, type, at + 1, variants);
        appendValue(in, &sub, type, at + 2, variants);
        dbus_message_iter_close_container(iter, &sub);
    } else if (code == '(') {
        dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &sub);
        for (size_t field = at + 1; type[field] != ')'; field = typeEnd(type, field) + 1)
            appendValue(in, &sub, type, field, variants);
        dbus_message_iter_close_container(iter, &sub);
    } else {
        appendBasic(in, iter, code);
    }
}

// The signatures of the messages the backend reads, and any other.
const char* const kShapes[] = {"a{oa{sa{sv}}}", "a{sv}", "oa{sa{sv}}", "oas", "sa{sv}as"};
constexpr int kShapeCount = int(sizeof kShapes / sizeof kShapes[0]);

void appendArguments(Reader& in, DBusMessage* message)
{
    DBusMessageIter iter;
    dbus_message_iter_init_append(message, &iter);
    g_budget = kMaxValues;
    const uint8_t shape = in.byte();
    if (shape < 200) {
        const std::string type = kShapes[shape % kShapeCount];
        for (size_t at = 0; at < type.size(); at = typeEnd(type, at) + 1)
            appendValue(in, &iter, type, at, kMaxVariants);
        return;
    }
    // A message's signature holds at most 255 characters; libdbus does not
    // refuse a longer one, but writes a message nobody can read.
    const int count = shape % 4;
    size_t signature = 0;
    for (int i = 0; i < count; ++i) {
        const std::string type = anyType(in, kMaxDepth);
        signature += type.size();
        if (signature > DBUS_MAXIMUM_SIGNATURE_LENGTH)
            break;
        appendValue(in, &iter, type, 0, kMaxVariants);
    }
}

// The receiving end: QtDBus's own reading of what came over the connection.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
    bool ended = false;

public slots:
    void take(const QDBusMessage& message) { messages.append(message); }
    void end() { ended = true; }
};

QDBusServer* g_server = nullptr;
Receiver* g_receiver = nullptr;
DBusConnection* g_sender = nullptr;
bool g_connected = false;

const QString kPath = QStringLiteral("/fuzz");
const QString kIface = QStringLiteral("org.devicemgr.Fuzz");

void waitFor(const bool& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition) {
        if (waited.elapsed() > 10000) {
            // The connection itself failed, not a reader.
            std::fprintf(stderr, "no answer over the peer connection (%s)\n",
                         g_sender && dbus_connection_get_is_connected(g_sender) ? "still connected"
                                                                                : "disconnected");
            std::abort();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

const QString kModemPath = QStringLiteral("/org/freedesktop/ModemManager1/Modem/0");

// The worker's reading of one message, whichever it is taken for.
void readAsWorker(const QDBusMessage& message, Modem& modem)
{
    ManagedObjects objects;
    if (readManagedObjects(message, &objects)) {
        for (auto object = objects.constBegin(); object != objects.constEnd(); ++object) {
            if (!object->contains(kModemIface))
                continue;
            for (auto it = object->constBegin(); it != object->constEnd(); ++it)
                applyModem(modem, it.key(), it.value());
        }
    }
    QVariantMap properties;
    if (readProperties(message, modem.path, &properties)) {
        applyModem(modem, kModemIface, properties);
        applyModem(modem, kModem3gppIface, properties);
        applySim(modem, properties);
    }
    QDBusObjectPath path;
    InterfaceMap interfaces;
    if (readInterfacesAdded(message, &path, &interfaces)) {
        for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it)
            applyModem(modem, it.key(), it.value());
    }
    QStringList removed;
    if (readInterfacesRemoved(message, &path, &removed)) {
        volatile bool gone = removed.contains(kModemIface) && path.path() == modem.path;
        (void)gone;
    }
    QString iface;
    QVariantMap changed;
    if (readPropertiesChanged(message, &iface, &changed)) {
        if (iface == kSimIface)
            applySim(modem, changed);
        else
            applyModem(modem, iface, changed);
    }
}

// What the plugin reads of the modem through the SDK.
void readAsPlugin(const Modem& modem)
{
    Backend& backend = Backend::instance();
    {
        std::lock_guard<std::mutex> lock(backend.mutex);
        backend.modems.assign(1, modem);
        backend.currentPath = modem.path;
    }
    ORVA_ST_MULTI_DEVICE_INFO list;
    ORVA_DevSrv_GetAvailableDeviceList(&list);
    char name[ORVA_DEVICE_NAME_BUFFER];
    ORVA_DevSrv_GetDeviceName(name);
    int32_t value = 0;
    ORVA_DevSrv_GetDevicePort(&value);
    ORVA_EN_DEVICE_STATUS status;
    ORVA_DevSrv_GetDevStatus(&status);
    ORVA_EN_PRODUCT_TYPE type;
    ORVA_DevSrv_GetProductType(&type);
    ORVA_DevSrv_GetSimStatus(&value);
    ORVA_DevSrv_GetSimType(&value);
    char imsi[ORVA_IMSI_BUFFER];
    ORVA_DevSrv_GetImsiInfo(imsi);
    ORVA_ST_GID_INFO gid;
    ORVA_DevSrv_GetGID(&gid);
    unsigned char multiMode = 0;
    EN_CARD_MODE modes[8];
    int32_t count = 8;
    EN_CARD_MODE current;
    ORVA_DevSrv_GetMultiModeCardStatus(&multiMode, modes, &count, &current);
    unsigned char satisfied = 0, reserved = 0, remaining = 0;
    ORVA_DevSrv_GetPinStatus(0, &value, &satisfied, &reserved, &remaining);
    unsigned char lock = 0;
    ORVA_DevSrv_GetCardLockStatus(&lock, &remaining, &reserved);
    ORVA_ST_RF_SWITCH_INFO rf;
    ORVA_DevSrv_GetRFSwitch(&rf);
    ORVA_DevSrv_GetOTAActStatus(&value);
    ORVA_DevSrv_GetOTKSLStatus(&value, &remaining);
    ORVA_ST_ESN_INFO esn;
    ORVA_DevSrv_GetESN(&esn);
    volatile bool seen = modem.simUnusable() || modem.pinPending() || modem.networkLockDead() ||
                         modem.networkLockFacility() != 0 || modem.rfState() != 0 || modem.simStatus() != 0;
    (void)seen;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInput::silenceLog();
    // The backend's worker finds no bus here and stays idle: the SDK's
    // queries answer from its cache, which the target fills.
    qputenv("ORVA_MM_BUS", "unix:path=" + QFile::encodeName(FuzzInput::scratch().filePath(QStringLiteral("no-bus"))));
    new QCoreApplication(*argc, *argv);
    g_receiver = new Receiver;
    g_server = new QDBusServer(QStringLiteral("unix:dir=") + FuzzInput::scratch().path());
    if (!g_server->isConnected())
        std::abort();
    QObject::connect(g_server, &QDBusServer::newConnection, [](const QDBusConnection& connection) {
        QDBusConnection peer = connection;
        peer.connect(QString(), kPath, kIface, QStringLiteral("Value"), g_receiver, SLOT(take(QDBusMessage)));
        peer.connect(QString(), kPath, kIface, QStringLiteral("End"), g_receiver, SLOT(end()));
        g_connected = true;
    });
    DBusError error;
    dbus_error_init(&error);
    g_sender = dbus_connection_open_private(g_server->address().toUtf8().constData(), &error);
    if (!g_sender)
        std::abort();
    waitFor(g_connected);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    g_receiver->messages.clear();
    g_receiver->ended = false;
    for (int n = 0; n < kMaxMessages && !in.atEnd(); ++n) {
        DBusMessage* message = dbus_message_new_signal("/fuzz", "org.devicemgr.Fuzz", "Value");
        appendArguments(in, message);
        dbus_connection_send(g_sender, message, nullptr);
        dbus_message_unref(message);
    }
    DBusMessage* end = dbus_message_new_signal("/fuzz", "org.devicemgr.Fuzz", "End");
    dbus_connection_send(g_sender, end, nullptr);
    dbus_message_unref(end);
    dbus_connection_flush(g_sender);
    waitFor(g_receiver->ended);

    Modem modem;
    modem.path = kModemPath;
    modem.index = 0;
    modem.simPath = QStringLiteral("/org/freedesktop/ModemManager1/SIM/0");
    for (const QDBusMessage& message : qAsConst(g_receiver->messages))
        readAsWorker(message, modem);
    readAsPlugin(modem);
    // An error answer is told apart by its name alone.
    if (!g_receiver->messages.isEmpty()) {
        const QVariant first = g_receiver->messages.first().arguments().value(0);
        const QDBusMessage failed = QDBusMessage::createError(kErrorPrefix + first.toString(), QString());
        volatile int status = Worker::statusOf(failed);
        (void)status;
    }
    return 0;
}

#include "fuzz_ModemManager.moc"
