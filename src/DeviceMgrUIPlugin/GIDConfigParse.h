// Reader of the operator SIM group rules ("GIDConfig.xml" in the plugin
// directory): each group is a set of bit tests on bytes of the card's GID1
// and GID2. A singleton owned by the device manager service.
#ifndef GIDCONFIGPARSE_H
#define GIDCONFIGPARSE_H

#include <QtCore/QList>
#include <QtCore/QString>

class QXmlStreamReader;

struct GIDItem
{
    quint32 uByte = 0;    // which GID byte, counting from 1
    QString strMethod;    // only "and" is defined
    bool bResult = false; // true: the masked bits must be set; false: clear
    quint32 uValue = 0;   // the bit mask
};

struct GIDGroup
{
    QString strName;
    QList<GIDItem> lstGID1Items;
    QList<GIDItem> lstGID2Items;
};

class GIDConfigParse
{
public:
    static GIDConfigParse* GetInstance();
    static void DestroyConfigInstance();

    QList<GIDGroup> GetGIDGroups() const;

    // Reads `name` from the plugin directory into the groups: 0 when the
    // whole file was read, 3 otherwise. Groups read before a fault stay.
    int LoadFile(const QString& name);
    // Whole document read without an XML error.
    bool readFile(QXmlStreamReader& reader);
    // From a "GID" start element to its end element (or the document's).
    void readGIDInfo(QXmlStreamReader& reader);

private:
    GIDConfigParse();
    ~GIDConfigParse();
    Q_DISABLE_COPY(GIDConfigParse)

    // From a "group" start element to its end; the group is kept even when
    // the document breaks off inside it.
    void readGroup(QXmlStreamReader& reader);
    // From a "GID1" or "GID2" start element to its end.
    void readSection(QXmlStreamReader& reader, QList<GIDItem>& items);

    static GIDConfigParse* m_pConfigInstance;
    QList<GIDGroup> m_lstGIDGroups;
};

#endif // GIDCONFIGPARSE_H
