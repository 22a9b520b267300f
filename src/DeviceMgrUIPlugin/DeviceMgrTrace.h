// Trace of the plugin: one line per step, "hh:mm:ss:zzz : file : operation :
// text", on the category "devicemgr.plugin". A shipped plugin writes only its
// info and warning lines; a host turns the debug lines on with
// QT_LOGGING_RULES="devicemgr.plugin.debug=true". The arguments of a line
// that is not written are not evaluated, so a silent line costs one check.
// Codes a user types never go in here.
#ifndef DEVICEMGRTRACE_H
#define DEVICEMGRTRACE_H

#include <QtCore/QLoggingCategory>

#include <cstddef>
#include <type_traits>

Q_DECLARE_LOGGING_CATEGORY(lcDeviceMgr)

namespace DevMgrTrace {

// Where the file name starts in a source path: after its last separator.
constexpr std::size_t baseNameOffset(const char* path)
{
    std::size_t offset = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/' || path[i] == '\\')
            offset = i + 1;
    }
    return offset;
}

// The local time as "hh:mm:ss:zzz", held by value.
struct Stamp
{
    char text[16];
};

Stamp now();

} // namespace DevMgrTrace

// The name of the source file without its folders, found by the compiler:
// the build machine's paths stay out of the trace.
#define DEVMGR_TRACE_FILE                                                                                    \
    (&__FILE__[std::integral_constant<std::size_t, DevMgrTrace::baseNameOffset(__FILE__)>::value])

// The time of a line, read only when the line is written.
#define DEVMGR_TRACE_TIME (DevMgrTrace::now().text)

#define DEVMGR_TRACE(fmt, ...)                                                                               \
    qCDebug(lcDeviceMgr, "%s : %s : %s : " fmt, DEVMGR_TRACE_TIME, DEVMGR_TRACE_FILE, __func__, ##__VA_ARGS__)

#define DEVMGR_WARN(fmt, ...)                                                                                \
    qCWarning(lcDeviceMgr, "%s : %s : %s : " fmt, DEVMGR_TRACE_TIME, DEVMGR_TRACE_FILE, __func__,            \
              ##__VA_ARGS__)

#endif // DEVICEMGRTRACE_H
