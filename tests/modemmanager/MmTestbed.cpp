// A ModemManager test bed for a person or the demo's tour: the private bus,
// the daemon in its test mode and AT responders, kept running until told to
// stop. It prints the line "ORVA_MM_BUS=<address>" once the daemon is up;
// run the demo host (or any program on the SDK) with ORVA_SDK_BACKEND=
// modemmanager and that variable to meet its modems. Commands on standard
// input, one a line:
//   add <id> [responder options]   a modem; prints "added <id>" or "failed <why>"
//   close <id>                     ends that modem's responder; prints "closed <id>"
//   quit                           (or end of input) ends everything
// Without --no-modem a PIN-locked modem "modem0" (PIN 1234, PUK 12345678) is
// added at once, with any further arguments as its responder's options.
#include "ModemManagerHarness.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void onSignal(int)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

void reply(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Ends with whoever started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    QStringList arguments = app.arguments().mid(1);
    const bool modemAtStart = !arguments.removeAll(QStringLiteral("--no-modem"));

    const QString missing = ModemManagerHarness::missingTools();
    if (!missing.isEmpty()) {
        reply(QStringLiteral("failed ") + missing);
        return 2;
    }
    ModemManagerHarness harness;
    QString error;
    if (!harness.startBus(&error) || !harness.startDaemon(&error)) {
        reply(QStringLiteral("failed ") + error);
        return 1;
    }
    if (modemAtStart && !harness.addModem(QStringLiteral("modem0"), arguments, &error)) {
        reply(QStringLiteral("failed ") + error);
        return 1;
    }
    reply(QStringLiteral("ORVA_MM_BUS=") + harness.busAddress());

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        static QByteArray pending;
        pending.append(buffer, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList words =
                QString::fromUtf8(pending.left(end)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            pending.remove(0, end + 1);
            if (words.isEmpty())
                continue;
            if (words.first() == QLatin1String("quit")) {
                app.quit();
                return;
            }
            if (words.size() >= 2 && words.first() == QLatin1String("add")) {
                QString why;
                if (harness.addModem(words.at(1), words.mid(2), &why))
                    reply(QStringLiteral("added ") + words.at(1));
                else
                    reply(QStringLiteral("failed ") + why);
            } else if (words.size() == 2 && words.first() == QLatin1String("close")) {
                harness.closeModem(words.at(1));
                reply(QStringLiteral("closed ") + words.at(1));
            } else {
                reply(QStringLiteral("failed unknown command ") + words.first());
            }
        }
    });
    const int result = app.exec();
    harness.stop();
    return result;
}
