// Reader of the operator SIM group rules ("GIDConfig.xml" in the plugin
// directory): each group is a set of bit tests on bytes of the card's GID1
// and GID2. A singleton owned by the device manager service.
#ifndef GIDCONFIGPARSE_H
#define GIDCONFIGPARSE_H

#include <QtCore/QList>
#include <QtCore/QString>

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

private:
    GIDConfigParse();
    ~GIDConfigParse();
    Q_DISABLE_COPY(GIDConfigParse)

    static GIDConfigParse* m_pConfigInstance;
    QList<GIDGroup> m_lstGIDGroups;
};

#endif // GIDCONFIGPARSE_H
