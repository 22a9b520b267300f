// Device presets: DeviceModel values read from a small JSON object.
#include "Simulator.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>

#include <cmath>
#include <limits>
#include <variant>

namespace OrvaSim {

namespace {

// A preset is a few hundred bytes; a file far larger is not one, and would
// be read whole into memory.
const qint64 kMaxPresetFileSize = 1024 * 1024;

using Member = std::variant<int DeviceModel::*, bool DeviceModel::*, QString DeviceModel::*,
                            QByteArray DeviceModel::*, QList<int> DeviceModel::*>;

// One DeviceModel field a preset may set, by its key.
struct Field
{
    // The JSON key, matched exactly and with case: "Pin" does not find "pin".
    const char* key;
    // The pointer type held here decides which JSON type apply() accepts for the key.
    Member member;
};

// To make another field settable takes one row here, provided its type is one of those in Member.
// Changing a field's type in DeviceModel also changes the JSON accepted for it, with no edit in
// this table. A key without a row makes loadPreset() refuse the whole file.
const Field kFields[] = {
    {"name", &DeviceModel::name},
    {"port", &DeviceModel::port},
    {"protocol", &DeviceModel::protocol},
    {"productType", &DeviceModel::productType},
    {"deviceStatus", &DeviceModel::deviceStatus},
    {"simStatus", &DeviceModel::simStatus},
    {"simType", &DeviceModel::simType},
    {"imsi", &DeviceModel::imsi},
    {"gid1", &DeviceModel::gid1},
    {"gid2", &DeviceModel::gid2},
    {"multiMode", &DeviceModel::multiMode},
    {"cardModes", &DeviceModel::cardModes},
    {"currentCardMode", &DeviceModel::currentCardMode},
    {"pin", &DeviceModel::pin},
    {"pinEnabled", &DeviceModel::pinEnabled},
    {"pinVerified", &DeviceModel::pinVerified},
    {"pinAttempts", &DeviceModel::pinAttempts},
    {"puk", &DeviceModel::puk},
    {"pukAttempts", &DeviceModel::pukAttempts},
    {"unblockNeedsPrivilege", &DeviceModel::unblockNeedsPrivilege},
    {"cardLocked", &DeviceModel::cardLocked},
    {"cardLockCode", &DeviceModel::cardLockCode},
    {"cardLockAttempts", &DeviceModel::cardLockAttempts},
    {"rfState", &DeviceModel::rfState},
    {"rfSoftwareSwitch", &DeviceModel::rfSoftwareSwitch},
    {"rfHardwareSwitch", &DeviceModel::rfHardwareSwitch},
    {"offline", &DeviceModel::offline},
    {"psAttached", &DeviceModel::psAttached},
    {"otaActStatus", &DeviceModel::otaActStatus},
    {"otaStates", &DeviceModel::otaStates},
    {"otaHoldCall", &DeviceModel::otaHoldCall},
    {"otkslStatus", &DeviceModel::otkslStatus},
    {"msl", &DeviceModel::msl},
    {"otksl", &DeviceModel::otksl},
    {"otkslAttempts", &DeviceModel::otkslAttempts},
    {"esn", &DeviceModel::esn},
    {"meid", &DeviceModel::meid},
    {"prl", &DeviceModel::prl},
    {"mdn", &DeviceModel::mdn},
    {"min", &DeviceModel::min},
    {"sid", &DeviceModel::sid},
    {"fpLocked", &DeviceModel::fpLocked},
};

// The result points into the static table, so it stays valid and is not to be freed. It is null
// for an unknown key.
const Field* findField(const QString& key)
{
    for (const Field& field : kFields) {
        if (key == QLatin1String(field.key))
            return &field;
    }
    return nullptr;
}

// Works on the double that Qt gives for a JSON number, so 3 and 3.0 both pass, while 3.5 and the
// text "3" do not. On failure *result is left untouched.
bool toInt(const QJsonValue& value, int* result)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The limits must be tested before the cast, since converting a double that does not fit an
    // int is undefined behaviour. With a 32-bit int, 2147483647 passes and 2147483648 is refused.
    if (std::floor(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    *result = int(number);
    return true;
}

// Empty text passes, and so sets an empty byte array. "3f00" passes as two bytes, "3f0" fails for
// its odd length.
bool isHexText(const QString& text)
{
    if (text.size() % 2 != 0)
        return false;
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// Sets one field; returns an empty text or what is wrong with the value.
QString apply(const Field& field, const QJsonValue& value, DeviceModel* device)
{
    const QString key = QLatin1String(field.key);
    // Checks the JSON type for the field's type, then stores the value.
    struct Visitor
    {
        // The references are good only during the std::visit() call below, so a Visitor must not
        // be kept.
        const QJsonValue& value;
        const QString& key;
        DeviceModel* device;

        QString operator()(int DeviceModel::*member) const
        {
            int number = 0;
            if (!toInt(value, &number))
                return QStringLiteral("\"%1\" must be a whole number").arg(key);
            device->*member = number;
            return QString();
        }
        QString operator()(bool DeviceModel::*member) const
        {
            if (!value.isBool())
                return QStringLiteral("\"%1\" must be true or false").arg(key);
            device->*member = value.toBool();
            return QString();
        }
        QString operator()(QString DeviceModel::*member) const
        {
            if (!value.isString())
                return QStringLiteral("\"%1\" must be a text").arg(key);
            device->*member = value.toString();
            return QString();
        }
        QString operator()(QByteArray DeviceModel::*member) const
        {
            // The digits are checked first because QByteArray::fromHex() skips characters that are
            // not hexadecimal, and a typing error would silently give other bytes.
            if (!value.isString() || !isHexText(value.toString()))
                return QStringLiteral("\"%1\" must be hexadecimal text, two digits a byte").arg(key);
            device->*member = QByteArray::fromHex(value.toString().toLatin1());
            return QString();
        }
        QString operator()(QList<int> DeviceModel::*member) const
        {
            if (!value.isArray())
                return QStringLiteral("\"%1\" must be a list of whole numbers").arg(key);
            // Collected apart, so the member changes only once every item has passed. The new list
            // replaces the old one rather than adding to it, and [] empties it.
            QList<int> numbers;
            for (const QJsonValue& item : value.toArray()) {
                int number = 0;
                if (!toInt(item, &number))
                    return QStringLiteral("\"%1\" must be a list of whole numbers").arg(key);
                numbers.append(number);
            }
            device->*member = numbers;
            return QString();
        }
    };
    // Calls the overload for the pointer type held in the field. Each type in Member needs its own
    // operator(), or this does not compile. None of them takes a JSON null, so null cannot be used
    // to reset a field.
    return std::visit(Visitor{value, key, device}, field.member);
}

// Values a card never reports, though they load: a preset may want them
// to see how the plugin copes, but a typing error should not pass unseen.
struct Range
{
    // Must be spelled as in kFields and name the same member there, since rangeWarnings() looks up
    // the key in the JSON but reads the value through the member.
    const char* key;
    int DeviceModel::*member;
    int minimum;
    // Both limits are inclusive. The largest int stands for no upper limit and also changes the
    // wording of the warning.
    int maximum;
};

const Range kRanges[] = {
    {"port", &DeviceModel::port, 0, 65535},
    {"simStatus", &DeviceModel::simStatus, 0, 255},
    {"pinAttempts", &DeviceModel::pinAttempts, 0, kPinAttempts},
    {"pukAttempts", &DeviceModel::pukAttempts, 0, kPukAttempts},
    {"cardLockAttempts", &DeviceModel::cardLockAttempts, 0, std::numeric_limits<int>::max()},
    {"otkslAttempts", &DeviceModel::otkslAttempts, 0, std::numeric_limits<int>::max()},
};

QStringList rangeWarnings(const QString& file, const QJsonObject& object, const DeviceModel& loaded)
{
    QStringList warnings;
    for (const Range& range : kRanges) {
        const QString key = QLatin1String(range.key);
        // A field the preset does not set keeps the device's earlier value, which is not this
        // file's doing and gets no warning.
        if (!object.contains(key))
            continue;
        const int value = loaded.*range.member;
        if (value >= range.minimum && value <= range.maximum)
            continue;
        // A port of 70000 gives "outside 0..65535", a cardLockAttempts of -1 gives "below 0". That
        // second text is fixed, so a row without an upper limit needs 0 as its minimum.
        const QString allowed = range.maximum == std::numeric_limits<int>::max()
                                    ? QStringLiteral("below 0")
                                    : QStringLiteral("outside %1..%2").arg(range.minimum).arg(range.maximum);
        warnings << QStringLiteral("preset %1: \"%2\" is %3, %4").arg(file, key).arg(value).arg(allowed);
    }
    return warnings;
}

// Line and column, both from 1, of a byte offset into UTF-8 text; the
// column counts characters, not bytes.
QString lineAndColumn(const QByteArray& text, int offset)
{
    offset = qBound(0, offset, text.size());
    int line = 1;
    int column = 1;
    for (int i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(text.at(i));
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            // UTF-8 continuation bytes have 10 as their top bits and are passed over. An e with
            // acute accent is C3 A9: C3 counts, A9 does not, so the column moves by one.
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

} // namespace

// For callers that do not collect the warnings; they still go to the log.
bool loadPreset(const QString& file, DeviceModel* device, QString* error)
{
    return loadPreset(file, device, error, nullptr);
}

// On success, fields the preset does not name keep their values, so presets can be loaded one over
// another. *error is written only on failure, so test the return value and not the text.
bool loadPreset(const QString& file, DeviceModel* device, QString* error, QStringList* warnings)
{
    // Cleared before anything can fail, so a refused preset does not leave the warnings of an
    // earlier call.
    if (warnings)
        warnings->clear();
    const auto fail = [&](const QString& what) {
        if (error)
            *error = QStringLiteral("preset %1: %2").arg(file, what);
        qCWarning(lcOrvaSim).noquote() << "preset" << file << "refused:" << what;
        return false;
    };
    if (!device)
        return fail(QStringLiteral("no device to load into"));

    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot be read (%1)").arg(input.errorString()));
    if (input.size() > kMaxPresetFileSize)
        return fail(QStringLiteral("%1 bytes, more than the %2 a preset may have: not read")
                        .arg(input.size())
                        .arg(kMaxPresetFileSize));
    const QByteArray text = input.readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("malformed JSON at %1: %2")
                        .arg(lineAndColumn(text, parseError.offset), parseError.errorString()));
    // An array is valid JSON too, but object() would give an empty object for it, and the load
    // would succeed without setting anything.
    if (!document.isObject())
        return fail(QStringLiteral("the top level must be a JSON object"));

    // Into a copy, so that a bad value further down leaves *device as it was.
    DeviceModel loaded = *device;
    const QJsonObject object = document.object();
    // QJsonObject goes through its keys in sorted order, not in file order, so with several bad
    // entries the one reported need not be the first in the file.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const Field* field = findField(it.key());
        if (!field)
            return fail(QStringLiteral("unknown key \"%1\"").arg(it.key()));
        const QString problem = apply(*field, it.value(), &loaded);
        if (!problem.isEmpty())
            return fail(problem);
    }
    // Runs after the loop because it reads the converted values from the copy. Its findings do not
    // stop the load.
    const QStringList outOfRange = rangeWarnings(file, object, loaded);
    for (const QString& warning : outOfRange)
        qCWarning(lcOrvaSim).noquote() << warning;
    if (warnings)
        *warnings = outOfRange;
    *device = loaded;
    qCDebug(lcOrvaSim).noquote() << "preset" << file << "loaded:" << loaded.name;
    return true;
}

} // namespace OrvaSim
