#include "DeviceMgrTrace.h"

#include <QtCore/QTime>

Q_LOGGING_CATEGORY(lcDeviceMgr, "devicemgr.plugin")

QByteArray devmgrTraceTime()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz")).toLatin1();
}
