// The service's SIM group (GID) check and the record of the device used last.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

#include <cstring>

namespace {

// The record holds one line a known device: a few kilobytes at most. A file
// far larger is no such record, and a single huge element text would be
// held in memory whole.
const qint64 kMaxLastDeviceFileSize = 1024 * 1024;

// The GID text the SDK wrote into a fixed field: twice the byte count, but
// never past the field, whatever count the SDK reports. The count is widened
// before doubling so that a huge one cannot wrap round to a small length.
template <size_t N> QByteArray gidText(const char (&field)[N], int32_t count)
{
    if (count <= 0)
        return QByteArray();
    const qint64 length = qMin<qint64>(2 * qint64(count), qint64(N));
    return QByteArray(field, int(length));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

bool CDeviceMgrService::checkGIDRule(ORVA_EN_GIDTYPE type, const GIDItem& item)
{
    DEVMGR_TRACE("Entered");
    ORVA_ST_GID_INFO gid;
    std::memset(&gid, 0, sizeof gid);
    const int status = ORVA_DevSrv_GetGID(&gid);
    if (status != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetGID returned %d", status);
        return false;
    }

    QByteArray text;
    if (type == GID_TYPE_GID1)
        text = gidText(gid.szGID1, gid.nGID1Len);
    else if (type == GID_TYPE_GID2)
        text = gidText(gid.szGID2, gid.nGID2Len);

    // Byte 1 is the first; 0 selects nothing. The index is taken in 64 bits
    // so that no "byte" value can wrap round to one inside the text.
    const quint64 end = 2 * quint64(item.uByte);
    if (end > quint64(text.size())) {
        DEVMGR_TRACE("byte %u lies beyond the GID's %d digits", item.uByte, int(text.size()));
        return false;
    }
    const int high = item.uByte == 0 ? -1 : hexDigit(text.at(int(end - 2)));
    const int low = item.uByte == 0 ? -1 : hexDigit(text.at(int(end - 1)));
    if (high < 0 || low < 0) {
        DEVMGR_TRACE("gid value can not convert to uint");
        return false;
    }
    if (item.strMethod != QLatin1String("and")) {
        DEVMGR_TRACE("unknown method");
        return false;
    }

    const quint32 masked = quint32(high * 16 + low) & item.uValue;
    return item.bResult ? masked == item.uValue : masked == 0;
}

bool CDeviceMgrService::IsGIDMatched(QString group)
{
    DEVMGR_TRACE("Entered: %s", qUtf8Printable(group));
    if (!m_pGIDConfig) {
        DEVMGR_TRACE("no SIM group rules");
        return false;
    }
    const QList<GIDGroup> groups = m_pGIDConfig->GetGIDGroups();
    for (const GIDGroup& candidate : groups) {
        if (candidate.strName != group)
            continue;
        for (const GIDItem& item : candidate.lstGID1Items) {
            if (!checkGIDRule(GID_TYPE_GID1, item))
                return false;
        }
        for (const GIDItem& item : candidate.lstGID2Items) {
            if (!checkGIDRule(GID_TYPE_GID2, item))
                return false;
        }
        return true;
    }
    // A group the file does not describe has no rules to fail.
    return true;
}

QString CDeviceMgrService::getUserDataDirectory()
{
    char16_t* directory = nullptr;
    const int status = ORVA_GetUserDataDirectory(&directory);
    QString result;
    if (status == ORVA_ERROR_SUCCESS && directory)
        result = QString::fromUtf16(directory);
    else
        DEVMGR_TRACE("ORVA_GetUserDataDirectory returned %d", status);
    // The SDK hands the buffer over even when it reports a failure.
    delete[] directory;
    return result;
}

QString CDeviceMgrService::GetLastUsedDeviceName()
{
    DEVMGR_TRACE("Entered");
    // The directory text ends with its own separator.
    const QString name = readLastUsedDevice(getUserDataDirectory() + QStringLiteral("localdeviceinfo.xml"));
    DEVMGR_TRACE("Exit: %s", qUtf8Printable(name));
    return name;
}

QString CDeviceMgrService::readLastUsedDevice(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        DEVMGR_TRACE("File %s does not exist", qUtf8Printable(path));
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        DEVMGR_TRACE("Error open file: %s", qUtf8Printable(path));
        return QString();
    }
    if (file.size() > kMaxLastDeviceFileSize) {
        DEVMGR_WARN("%s: %lld bytes, more than the %lld a device record may have: not read",
                    qUtf8Printable(path), file.size(), kMaxLastDeviceFileSize);
        return QString();
    }

    QString name;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("item")) {
            const QString id = reader.attributes().value(QLatin1String("id")).toString();
            // An item that breaks off inside its text is no match: the text
            // may have gone on.
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
            if (!reader.hasError() && text == QLatin1String("1")) {
                name = id;
                break;
            }
        }
    }
    if (reader.hasError())
        DEVMGR_TRACE("Read Error: %s", qUtf8Printable(reader.errorString()));
    file.close();
    return name;
}
