// The tour against ModemManager (ORVA_SDK_BACKEND=modemmanager): the SDK
// calls go to the daemon instead of the simulated cards, so the tour meets a
// modem of ModemManager's test mode, served by the test bed (mm-testbed of
// the build, started here unless ORVA_MM_BUS names a bus already), and walks
// the PIN dialog it brings up: the daemon's three attempts, a wrong PIN that
// leaves two, the right one that ends the start-up.
#include "DemoTour.h"

#include "DemoTourSteps.h"

#include <QtCore/QPointer>
#include <QtCore/QProcess>

using namespace DemoTourSteps;

namespace {

const int kProbeMs = 20000;

// Told to quit when the tour ends, so that it ends its daemon and
// responders itself rather than leaving them to die with it.
class Testbed : public QProcess
{
public:
    using QProcess::QProcess;
    ~Testbed() override
    {
        if (state() == QProcess::NotRunning)
            return;
        write("quit\n");
        closeWriteChannel();
        if (!waitForFinished(10000))
            kill();
        waitForFinished(3000);
    }
};

QPointer<QProcess> s_testbed;
QString s_testbedProblem;

// Starts the test bed and points the SDK's backend at its bus; before the
// host makes its first SDK call.
void startTestbed(QObject* owner)
{
    if (!qEnvironmentVariableIsEmpty("ORVA_MM_BUS"))
        return;
    auto* testbed = new Testbed(owner);
    testbed->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testbed->start(QStringLiteral(DEVMGR_BUILD_DIR "/bin/mm-testbed"), {QStringLiteral("--no-modem")});
    if (!testbed->waitForStarted(5000)) {
        s_testbedProblem = QStringLiteral("cannot start %1").arg(testbed->program());
        return;
    }
    while (!testbed->canReadLine() && testbed->waitForReadyRead(30000)) {
    }
    const QString line = QString::fromUtf8(testbed->readLine()).trimmed();
    if (!line.startsWith(QLatin1String("ORVA_MM_BUS="))) {
        s_testbedProblem = QStringLiteral("the ModemManager test bed did not start: %1").arg(line);
        return;
    }
    qputenv("ORVA_MM_BUS", line.mid(int(strlen("ORVA_MM_BUS="))).toUtf8());
    s_testbed = testbed;
}

QString addModem()
{
    if (!s_testbedProblem.isEmpty())
        return s_testbedProblem;
    if (!s_testbed)
        return QString(); // a bus of the person's own, with its modem
    s_testbed->write("add modem0\n");
    if (!s_testbed->waitForReadyRead(15000))
        return QStringLiteral("the test bed did not answer");
    const QString answer = QString::fromUtf8(s_testbed->readLine()).trimmed();
    return answer.startsWith(QLatin1String("added")) ? QString() : answer;
}

} // namespace

bool DemoTour::buildModemManagerSteps()
{
    if (qgetenv("ORVA_SDK_BACKEND") != "modemmanager")
        return false;
    say(QStringLiteral(
        "the SDK calls go to ModemManager: a modem of its test mode instead of the simulated cards"));
    startTestbed(this);

    addSteps({
        Step("mm-pin-locked-modem")
            .does(addModem)
            .opens(kVerifyPin.window)
            .until(attemptsLeft(kVerifyPin, 3))
            .sends({579})
            .keepsWindows()
            .within(kProbeMs),
        Step("mm-wrong-pin")
            .does(enterCode(kVerifyPin, QStringLiteral("9999")))
            .opens(kMessageBox)
            .until(boxSays("IDS_PIN_CHECK_FAILED"))
            .keepsWindows()
            .within(5000),
        Step("mm-pin-failed-answered")
            .does(answers("IDS_OK"))
            .opens(kVerifyPin.window)
            .until(attemptsLeft(kVerifyPin, 2))
            .keepsWindows(),
        Step("mm-right-pin")
            .does(enterCode(kVerifyPin, QLatin1String(kPin)))
            .until(closed(kVerifyPin.window))
            .sends({578, 581})
            .within(kProbeMs),
    });
    return true;
}
