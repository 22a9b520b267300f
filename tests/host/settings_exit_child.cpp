// A host process that writes two settings and ends at once, for the test of
// what reaches the file when an application exits.
// Arguments: <settings file> <how>, where <how> is
//   return  main returns, the application object goes;
//   quit    the event loop quits; the file is checked before the application
//           object goes, and the exit status says whether it held the values;
//   thread  written on a worker thread, then main returns.
#include "CommonUtils.h"
#include "HostControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <cstdlib>
#include <thread>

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
