// What the process costs while it idles: its CPU time (all its threads) over
// a stretch of wall time in which its event loop runs with nothing to do.
// CPU time, not wall time, so that a busy machine makes no test pass or fail.
#ifndef TESTS_IDLECPU_H
#define TESTS_IDLECPU_H

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <sys/resource.h>

namespace IdleCpu {

// A second of idle time may cost a few percent of one core.
constexpr int kWallMs = 1000;
constexpr double kBudgetMs = 50;

// CPU time of the whole process so far, in milliseconds.
inline double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The CPU time the process takes while its event loop runs for `wallMs`,
// once what was pending is handled.
inline double idleCpuMs(int wallMs = kWallMs)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double before = processCpuMs();
    QEventLoop loop;
    QTimer::singleShot(wallMs, &loop, &QEventLoop::quit);
    loop.exec();
    return processCpuMs() - before;
}

} // namespace IdleCpu

#endif // TESTS_IDLECPU_H
