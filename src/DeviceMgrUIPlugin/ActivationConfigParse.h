// Reader of active.xml, the file installed beside the plugin that says how a
// CDMA device is activated (over the air, by hand or at the user's choice)
// and what the manual pages offer. Read-only; used on the GUI thread.
#ifndef ACTIVATIONCONFIGPARSE_H
#define ACTIVATIONCONFIGPARSE_H

#include <QtCore/QString>
#include <QtCore/QXmlStreamReader>

// How the activation wizard runs; copied by value.
struct ActivationInfo
{
    int strActiveType = 0;                       // 0 over the air, 1 by hand, else the user chooses
    QString strAutoNum = QStringLiteral("*228"); // number dialled for over-the-air activation
    bool bDisplayCode = false;                   // the subsidy-lock page shows the ESN or MEID
    int iShowType = 0;                           // 0: that code in decimal; else as the device gives it
    bool bShowMIN = false;
    int iMINLength = 0;
    bool bShowMDN = false;
    int iMDNLength = 0;
    bool bShowSID = false;
    int iSIDLength = 0;                          // most digits of the SID
    bool bShowPRL = false;
};

class ActivationConfigParse
{
public:
    // Result codes of the two reading steps.
    enum {
        RESULT_SUCCESS = 0,
        RESULT_FILE_MISSING = 3,
        RESULT_XML_ERROR = 6,
        RESULT_NO_DEVICE = 13,
        RESULT_NULL_PARAM = 23,
        RESULT_OPEN_FAILED = 25
    };

    // The one instance, created on the first call. Callers take the record
    // and Release() right away, so that each read sees the file as it is now.
    static ActivationConfigParse* GetInstance();
    void Release();

    // The record read from the file on the first call; ok tells whether the
    // whole file was read. After a failed read the record holds what was
    // read before the failure and the defaults for the rest. Valid until
    // Release().
    ActivationInfo* GetActivationInfo(bool& ok);

    int GetSettingsFromXML(ActivationInfo* info);
    int ReadValues(ActivationInfo* info);

    // Where the file is looked for.
    static QString filePath();

    // Line of the "activetype" element whose value was taken, 0 when none
    // was: for messages about a value the caller cannot use.
    qint64 activeTypeLine() const;

private:
    ActivationConfigParse() = default;
    ~ActivationConfigParse() = default;
    Q_DISABLE_COPY(ActivationConfigParse)

    QXmlStreamReader m_xmlReader;
    ActivationInfo m_stActivationInfo;
    bool m_bLoaded = false;
    qint64 m_iActiveTypeLine = 0;

    static ActivationConfigParse* m_spInstance;
};

#endif // ACTIVATIONCONFIGPARSE_H
