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

using Member = std::variant<int DeviceModel::*, bool DeviceModel::*, QString DeviceModel::*,
                            QByteArray DeviceModel::*, QList<int> DeviceModel::*>;

// One DeviceModel field a preset may set, by its key.
struct Field
{
    const char* key;
    Member member;
};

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

const Field* findField(const QString& key)
{
    for (const Field& field : kFields) {
        if (key == QLatin1String(field.key))
            return &field;
    }
    return nullptr;
}

bool toInt(const QJsonValue& value, int* result)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (std::floor(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    *result = int(number);
    return true;
}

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
            if (!value.isString() || !isHexText(value.toString()))
                return QStringLiteral("\"%1\" must be hexadecimal text, two digits a byte").arg(key);
            device->*member = QByteArray::fromHex(value.toString().toLatin1());
            return QString();
        }
        QString operator()(QList<int> DeviceModel::*member) const
        {
            if (!value.isArray())
                return QStringLiteral("\"%1\" must be a list of whole numbers").arg(key);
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
    return std::visit(Visitor{value, key, device}, field.member);
}

} // namespace

bool loadPreset(const QString& file, DeviceModel* device, QString* error)
{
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
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("malformed JSON at offset %1: %2")
                        .arg(parseError.offset)
                        .arg(parseError.errorString()));
    if (!document.isObject())
        return fail(QStringLiteral("the top level must be a JSON object"));

    // Into a copy, so that a bad value further down leaves *device as it was.
    DeviceModel loaded = *device;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const Field* field = findField(it.key());
        if (!field)
            return fail(QStringLiteral("unknown key \"%1\"").arg(it.key()));
        const QString problem = apply(*field, it.value(), &loaded);
        if (!problem.isEmpty())
            return fail(problem);
    }
    *device = loaded;
    qCDebug(lcOrvaSim).noquote() << "preset" << file << "loaded:" << loaded.name;
    return true;
}

} // namespace OrvaSim

namespace OrvaSim {

bool loadPreset(const QString& file, DeviceModel* device, QString* error, QStringList* warnings)
{
    if (warnings)
        warnings->clear();
    return loadPreset(file, device, error);
}

} // namespace OrvaSim
