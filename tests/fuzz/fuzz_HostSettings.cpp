// The host's settings file (an INI file), read as the plugin reads its
// settings: through the host's store, by the plugin's own readers of the
// customisation, the network-lock support and the device record. Each value
// the store hands out must be what QSettings itself reads from the file.
#include "FuzzInput.h"

#include "CommonUtils.h"
#include "DeviceMgrUILogic.h"
#include "HostControl.h"

#include <QtCore/QDateTime>
#include <QtCore/QSettings>

#include <cstdio>

namespace {

struct Key
{
    const char* group;
    const char* key;
};

// Every setting the plugin reads.
const Key kPluginKeys[] = {
    {"customize", "imsi_detach"}, {"customize", "gprs_detach"}, {"customize", "simtype"},
    {"customize", "uimtype"},     {"support", "type"},          {"Device", "IsMultiMode"},
    {"Device", "ProductType"},
};

// What the store's reader answers for a value QSettings read.
QString asText(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::silenceLog();
    HostStub::setSettingsFile(FuzzInput::scratchFile(QStringLiteral("host/settings.ini")));
    HostStub::setPluginLibraryPath(FuzzInput::scratch().path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = HostStub::settingsFile();
    static qint64 generation = 0;
    FuzzInput::writeFile(path, data, size);
    {
        // The store reads the file again when it changed on disk. Two inputs
        // of one size written within the clock's tick look the same to it:
        // each input gets a modification time of its own.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::fromMSecsSinceEpoch(++generation * 1000, Qt::UTC),
                              QFileDevice::FileModificationTime))
            std::abort();
    }

    QSettings direct(path, QSettings::IniFormat);
    direct.setIniCodec("UTF-8");
    for (const Key& key : kPluginKeys) {
        const QString group = QLatin1String(key.group);
        const QString name = QLatin1String(key.key);
        const QString stored = CommonUtils::GetSettings(group, name);
        const QString expected = asText(direct.value(group + QLatin1Char('/') + name));
        if (stored != expected) {
            std::fprintf(stderr, "setting %s/%s read as \"%s\", the file holds \"%s\"\n", key.group, key.key,
                         qUtf8Printable(stored), qUtf8Printable(expected));
            std::abort();
        }
    }

    DeviceMgrUILogic* logic = DeviceMgrUILogic::GetInstance();
    volatile int seen = logic->GetCardCustomization() + (logic->IsIMSIDetachEnabled() ? 1 : 0) +
                        (logic->IsGPRSDetachEnabled() ? 2 : 0) + logic->GetSimTypeText().size();
    (void)seen;
    return 0;
}
