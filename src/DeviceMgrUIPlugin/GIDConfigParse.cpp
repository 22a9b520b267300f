#include "GIDConfigParse.h"

#include "CommonUtils.h"
#include "DeviceMgrTrace.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

// The readers walk the token stream and count depth themselves: nothing
// recurses, so a deeply nested or very large file costs time, not stack.

GIDConfigParse* GIDConfigParse::m_pConfigInstance = nullptr;

namespace {

// The rule file is a few kilobytes; a file far larger is not one, and a
// single huge element text would be held in memory whole.
const qint64 kMaxRuleFileSize = 1024 * 1024;

// False when the document broke off inside the item.
bool readItem(QXmlStreamReader& reader, GIDItem& item)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    bool ok = false;
    item.uByte = attributes.value(QLatin1String("byte")).toUInt(&ok, 10);
    if (!ok)
        item.uByte = 0;
    item.bResult = attributes.value(QLatin1String("result")) == QLatin1String("1");
    item.strMethod = attributes.value(QLatin1String("method")).toString();

    // Child elements inside an item are not part of its mask; skipping them
    // is iterative, unlike IncludeChildElements.
    const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
    if (reader.hasError())
        return false;
    item.uValue = text.toUInt(&ok, 16);
    if (!ok) {
        DEVMGR_TRACE("GID config value convert error");
        item.uValue = 0;
    }
    return true;
}

// Walks from a start element to its end element (or the document's end),
// handing every start element on the way to `take` with its name. One that
// `take` reads to its end returns true; one it does not want is stepped
// into, and what it holds is offered the same way.
template <class Take> void walkElement(QXmlStreamReader& reader, Take take)
{
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (!take(reader.name()))
                ++depth;
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
}

} // namespace

GIDConfigParse* GIDConfigParse::GetInstance()
{
    if (!m_pConfigInstance)
        m_pConfigInstance = new GIDConfigParse;
    return m_pConfigInstance;
}

void GIDConfigParse::DestroyConfigInstance()
{
    delete m_pConfigInstance;
    m_pConfigInstance = nullptr;
}

GIDConfigParse::GIDConfigParse()
{
    LoadFile(QStringLiteral("GIDConfig.xml"));
}

GIDConfigParse::~GIDConfigParse() = default;

QList<GIDGroup> GIDConfigParse::GetGIDGroups() const
{
    return m_lstGIDGroups;
}

int GIDConfigParse::LoadFile(const QString& name)
{
    DEVMGR_TRACE("Entered");
    const QString path =
        CommonUtils::GetPluginLibraryPath() + QStringLiteral("/plugins/DeviceMgrUIPlugin/") + name;
    QFile file(path);
    if (!file.exists()) {
        DEVMGR_TRACE("File %s does not exist", qUtf8Printable(path));
        return 3;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        DEVMGR_TRACE("Error open file:%s", qUtf8Printable(path));
        return 3;
    }
    if (file.size() > kMaxRuleFileSize) {
        DEVMGR_WARN("%s: %lld bytes, more than the %lld a SIM group rule file may have: not read",
                    qUtf8Printable(path), file.size(), kMaxRuleFileSize);
        return 3;
    }
    QXmlStreamReader reader(&file);
    const bool complete = readFile(reader);
    if (reader.hasError()) {
        DEVMGR_WARN("SIM group rules read only up to %s:%lld:%lld: %s", qUtf8Printable(path),
                    reader.lineNumber(), reader.columnNumber(), qUtf8Printable(reader.errorString()));
    }
    file.close();
    DEVMGR_TRACE("Exit: %d groups", m_lstGIDGroups.size());
    return complete ? 0 : 3;
}

bool GIDConfigParse::readFile(QXmlStreamReader& reader)
{
    if (!reader.device()) {
        DEVMGR_TRACE("Error int binding with device");
        return false;
    }
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError()) {
            DEVMGR_TRACE("Read Error: %s", qUtf8Printable(reader.errorString()));
            return false;
        }
        if (reader.isStartElement() && reader.name() == QLatin1String("orvadoc")) {
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isStartElement() && reader.name() == QLatin1String("GID"))
                    readGIDInfo(reader);
            }
            if (reader.hasError()) {
                DEVMGR_TRACE("GroupInfo Read Error: %s", qUtf8Printable(reader.errorString()));
                return false;
            }
            return true;
        }
    }
    return true;
}

void GIDConfigParse::readGIDInfo(QXmlStreamReader& reader)
{
    walkElement(reader, [this, &reader](const QStringRef& name) {
        if (name != QLatin1String("group"))
            return false;
        readGroup(reader);
        return true;
    });
}

void GIDConfigParse::readGroup(QXmlStreamReader& reader)
{
    GIDGroup group;
    group.strName = reader.attributes().value(QLatin1String("name")).toString();
    // Appended before its sections are read, so that a document that breaks
    // off inside the group keeps what was read of it.
    m_lstGIDGroups.append(group);
    GIDGroup& current = m_lstGIDGroups.last();

    walkElement(reader, [this, &reader, &current](const QStringRef& name) {
        if (name == QLatin1String("GID1"))
            readSection(reader, current.lstGID1Items);
        else if (name == QLatin1String("GID2"))
            readSection(reader, current.lstGID2Items);
        else
            return false;
        return true;
    });
}

void GIDConfigParse::readSection(QXmlStreamReader& reader, QList<GIDItem>& items)
{
    walkElement(reader, [&reader, &items](const QStringRef& name) {
        if (name != QLatin1String("item"))
            return false;
        // Reading the text leaves the reader on the item's end.
        GIDItem item;
        if (readItem(reader, item))
            items.append(item);
        return true;
    });
}
