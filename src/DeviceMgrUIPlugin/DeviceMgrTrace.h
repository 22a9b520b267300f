// Debug trace of the plugin: one line per step, "hh:mm:ss:zzz : file :
// operation : text", on the category "devicemgr.plugin" so that a host can
// silence it with QT_LOGGING_RULES. Codes a user types never go in here.
#ifndef DEVICEMGRTRACE_H
#define DEVICEMGRTRACE_H

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDeviceMgr)

// Current time as "hh:mm:ss:zzz".
QByteArray devmgrTraceTime();

#define DEVMGR_TRACE(fmt, ...)                                                                        \
    qCDebug(lcDeviceMgr, "%s : %s : %s : " fmt, devmgrTraceTime().constData(), __FILE__, __func__,    \
            ##__VA_ARGS__)

#define DEVMGR_WARN(fmt, ...)                                                                         \
    qCWarning(lcDeviceMgr, "%s : %s : %s : " fmt, devmgrTraceTime().constData(), __FILE__, __func__,  \
              ##__VA_ARGS__)

#endif // DEVICEMGRTRACE_H
