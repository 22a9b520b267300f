// Translation of user texts. Keys begin with "IDS_"; a key without a
// translation comes back unchanged.
#ifndef HOST_CHANGE_H
#define HOST_CHANGE_H

#include "HostExport.h"

#include <QtCore/QString>

class HOSTFW_EXPORT Change
{
public:
    static QString tr(const QString& key, const QString& context);
};

#endif // HOST_CHANGE_H
