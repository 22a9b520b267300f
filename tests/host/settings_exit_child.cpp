// A host process that writes two settings and ends at once, for the test of
// what reaches the file when an application exits.
// Arguments: <settings file> <how>, where <how> is
//   return  main returns, the application object goes;
//   quit    the event loop quits; the file is checked before the application
//           object goes, and the exit status says whether it held the values;
//   thread  written on a worker thread, then main returns;
//   SIGTERM, SIGINT, SIGKILL, abort
//           ended by that signal (or abort()) as soon as SetSettings returns,
//           with nothing of the process's own exit running.
#include "CommonUtils.h"
#include "HostControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>

namespace {

void writeSettings()
{
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"), QStringLiteral("2"));
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("IsMultiMode"), QStringLiteral("true"));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString file = args.at(1);
    const QString how = args.at(2);
    HostStub::setSettingsFile(file);

    if (how == QLatin1String("thread")) {
        std::thread writer(writeSettings);
        writer.join();
        return 0;
    }
    const struct
    {
        const char* name;
        int signal;
    } ends[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGKILL", SIGKILL}, {"abort", SIGABRT}};
    for (const auto& end : ends) {
        if (how != QLatin1String(end.name))
            continue;
        // No core file for the test's own abort.
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        writeSettings();
        if (end.signal == SIGABRT)
            std::abort();
        std::raise(end.signal);
        return 4;
    }

    writeSettings();
    if (how == QLatin1String("return"))
        return 0;
    if (how == QLatin1String("quit")) {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        QFile settings(file);
        const bool written =
            settings.open(QIODevice::ReadOnly) && settings.readAll().contains("IsMultiMode=true");
        // Past everything that runs when the application object goes.
        std::_Exit(written ? 0 : 3);
    }
    return 2;
}
