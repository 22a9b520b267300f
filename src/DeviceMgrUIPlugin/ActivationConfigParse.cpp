/*
 * Loads the activation settings from an XML file into one record, leaving fields at their earlier
 * or default values when the file is missing, too large or broken. GetActivationInfo starts the
 * read, GetSettingsFromXML opens the file and looks for "main", and ReadValues turns the elements
 * after it into fields. The last two share the member reader, so ReadValues depends on where its
 * caller left it. The record lives inside the instance, so it has to be copied before Release().
 */
#include "ActivationConfigParse.h"

#include "CommonUtils.h"
#include "DeviceMgrTrace.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamAttributes>

ActivationConfigParse* ActivationConfigParse::m_spInstance = nullptr;

namespace {

// The shipped file is a few hundred bytes; a file far larger is not the
// settings file, and a single huge element text would be held in memory.
const qint64 kMaxSettingsFileSize = 1024 * 1024;

// Decimal text; anything else counts as 0.
int number(const QString& text)
{
    // Text beyond the int range fails too: "3000000000" gives 0, while "-1" comes through as -1.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

bool flag(const QString& text)
{
    // An exact match on untrimmed text: "true", "01" and " 1" all count as false.
    return text == QLatin1String("1");
}

} // namespace

ActivationConfigParse* ActivationConfigParse::GetInstance()
{
    // Nothing guards the pointer, so calls must stay on one thread.
    if (!m_spInstance)
        m_spInstance = new ActivationConfigParse;
    return m_spInstance;
}

void ActivationConfigParse::Release()
{
    // Cleared before the delete, so that the next GetInstance() builds a fresh object, with
    // nothing loaded, instead of returning this one.
    if (m_spInstance == this)
        m_spInstance = nullptr;
    delete this;
}

ActivationInfo* ActivationConfigParse::GetActivationInfo(bool& ok)
{
    // A failed read leaves the flag false, so the next call reads the file again, into the same
    // record; after a success the file is not touched again.
    if (!m_bLoaded)
        m_bLoaded = GetSettingsFromXML(&m_stActivationInfo) == RESULT_SUCCESS;
    ok = m_bLoaded;
    return &m_stActivationInfo;
}

qint64 ActivationConfigParse::activeTypeLine() const
{
    return m_iActiveTypeLine;
}

QString ActivationConfigParse::filePath()
{
    return CommonUtils::GetPluginLibraryPath() + QStringLiteral("/plugins/DeviceMgrUIPlugin/") +
           QStringLiteral("active.xml");
}

int ActivationConfigParse::GetSettingsFromXML(ActivationInfo* info)
{
    const QString path = filePath();
    if (!info) {
        DEVMGR_TRACE("one of the param is null");
        return RESULT_NULL_PARAM;
    }
    QFile file(path);
    if (!file.exists()) {
        qCWarning(lcDeviceMgr, "%s: %s: %s:The XML File does not exist", "DeviceMgrUIPlugin",
                  "ActivationConfigParse.cpp", Q_FUNC_INFO);
        DEVMGR_TRACE("The File %s does not exist", qPrintable(path));
        return RESULT_FILE_MISSING;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        DEVMGR_TRACE("Error in opening the file: ");
        return RESULT_OPEN_FAILED;
    }
    // Exactly 1048576 bytes still pass; one more is refused with the code of a failed open.
    if (file.size() > kMaxSettingsFileSize) {
        DEVMGR_WARN("%s: %lld bytes, more than the %lld an activation settings file may have: not read",
                    qUtf8Printable(path), file.size(), kMaxSettingsFileSize);
        return RESULT_OPEN_FAILED;
    }

    int result = RESULT_SUCCESS;
    m_xmlReader.clear();
    m_xmlReader.setDevice(&file);
    if (!m_xmlReader.device()) {
        DEVMGR_TRACE("Stream reader not bind with device");
        result = RESULT_NO_DEVICE;
    } else {
        while (!m_xmlReader.atEnd()) {
            m_xmlReader.readNext();
            if (m_xmlReader.hasError()) {
                DEVMGR_TRACE("Read Error: n");
                result = RESULT_XML_ERROR;
                break;
            }
            if (m_xmlReader.isStartElement() && m_xmlReader.name() == QLatin1String("main")) {
                // Steps past the "main" tag. ReadValues goes on to the end of the document, not
                // just to the closing tag, so this loop ends after it.
                m_xmlReader.readNext();
                result = ReadValues(info);
            }
        }
    }
    if (m_xmlReader.hasError()) {
        DEVMGR_WARN("activation settings read only up to %s:%lld:%lld: %s", qUtf8Printable(path),
                    m_xmlReader.lineNumber(), m_xmlReader.columnNumber(),
                    qUtf8Printable(m_xmlReader.errorString()));
    }
    // The reader outlives the local file and must not keep a pointer to it.
    m_xmlReader.setDevice(nullptr);
    file.close();
    return result;
}

int ActivationConfigParse::ReadValues(ActivationInfo* info)
{
    if (!info) {
        DEVMGR_TRACE("input param is null");
        return RESULT_NULL_PARAM;
    }
    // The element's text counts only when the reader took it whole: a file
    // that breaks off inside an element must not leave a partial value
    // (an empty dial string, a cut length).
    const auto readText = [this](QString* text) {
        *text = m_xmlReader.readElementText();
        return !m_xmlReader.hasError();
    };
    // A row of the manual page: whether it is shown (the text) and how many
    // digits it takes (the "length" attribute), both or neither.
    const auto readRow = [this, &readText](bool* shown, int* length) {
        // Taken before readText, which moves the reader off the start tag and its attributes. A
        // row of "1" with length="10" is shown with 10 digits; without the attribute the length is
        // 0.
        const int attribute = number(m_xmlReader.attributes().value(QLatin1String("length")).toString());
        QString text;
        if (readText(&text)) {
            *length = attribute;
            *shown = flag(text);
        }
    };

    // The current token is examined before the reader advances, so an element directly after
    // "main" is not missed. Names match at any depth, others are passed over, and a repeated
    // element overwrites the earlier value.
    while (!m_xmlReader.atEnd()) {
        if (m_xmlReader.isStartElement()) {
            const QStringRef name = m_xmlReader.name();
            QString text;
            if (name == QLatin1String("activetype")) {
                DEVMGR_TRACE("reading ActiveType");
                // Noted before the text is read, since reading moves on to the end tag, possibly
                // lines below.
                const qint64 line = m_xmlReader.lineNumber();
                if (readText(&text)) {
                    m_iActiveTypeLine = line;
                    info->strActiveType = number(text);
                }
            } else if (name == QLatin1String("autonum")) {
                DEVMGR_TRACE("reading AutoNum");
                // An empty but complete element replaces the default number with an empty string;
                // a missing one keeps it.
                if (readText(&text))
                    info->strAutoNum = text;
            } else if (name == QLatin1String("displaycode")) {
                DEVMGR_TRACE("reading DisplayCode");
                if (readText(&text))
                    info->bDisplayCode = flag(text);
            } else if (name == QLatin1String("showtype")) {
                DEVMGR_TRACE("reading SHOW Type");
                if (readText(&text))
                    info->iShowType = number(text);
            } else if (name == QLatin1String("min")) {
                DEVMGR_TRACE("reading MIN");
                readRow(&info->bShowMIN, &info->iMINLength);
            } else if (name == QLatin1String("mdn")) {
                DEVMGR_TRACE("reading MDN");
                readRow(&info->bShowMDN, &info->iMDNLength);
            } else if (name == QLatin1String("sid")) {
                DEVMGR_TRACE("reading SID");
                readRow(&info->bShowSID, &info->iSIDLength);
            } else if (name == QLatin1String("prl")) {
                DEVMGR_TRACE("reading PRL");
                if (readText(&text))
                    info->bShowPRL = flag(text);
            }
        }
        m_xmlReader.readNext();
        // Also catches an error raised inside readText, where the branches above merely skip the
        // assignment.
        if (m_xmlReader.hasError()) {
            DEVMGR_TRACE(" GroupInfo Read Error");
            return RESULT_XML_ERROR;
        }
    }
    return RESULT_SUCCESS;
}
