// The tour against ModemManager (ORVA_SDK_BACKEND=modemmanager): the SDK
// calls go to the daemon instead of the simulated cards, so the tour meets a
// modem of ModemManager's test mode, served by the test bed (mm-testbed of
// the build, started here unless ORVA_MM_BUS names a bus already), and walks
// the PIN dialog it brings up: the daemon's three attempts, a wrong PIN that
// leaves two, the right one that ends the start-up. At each of those the
// side panel must list the daemon's modem with the state and attempts the
// plugin is told, and offer none of the simulated cards' controls.
#include "DemoTour.h"

#include "DemoTourSteps.h"
#include "DemoWindow.h"
#include "SimulatorPanel.h"

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTableWidget>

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

// "add <id> [responder options]" to the test bed.
QString addModem(const QByteArray& command)
{
    if (!s_testbedProblem.isEmpty())
        return s_testbedProblem;
    if (!s_testbed)
        return QString(); // a bus of the person's own, with its modem
    s_testbed->write("add " + command + "\n");
    if (!s_testbed->waitForReadyRead(15000))
        return QStringLiteral("the test bed did not answer");
    const QString answer = QString::fromUtf8(s_testbed->readLine()).trimmed();
    return answer.startsWith(QLatin1String("added")) ? QString() : answer;
}

// The test bed's modem: the AT responder's model, on the first object path
// a fresh daemon exports.
const char kTestbedModemName[] = "Responder 3G";
const int kTestbedModemPort = 0;

// Controls that act on simulated cards only.
const char* const kSimulatedOnly[] = {"DemoSim_Presets",   "DemoSim_PlugIn",     "DemoSim_Unplug",
                                      "DemoSim_Reject",    "DemoSim_RadioOn",    "DemoSim_ScenarioPin",
                                      "DemoSim_WwanReady", "DemoSim_OtaHoldCall"};

// The panel's rows: with the test bed, `modems` of its modems, the first
// one current with this state and these attempts, the others not current;
// and the host's status line.
QString checkPanelRows(DemoWindow* window, int modems, const QString& state, const QString& attempts)
{
    if (!window)
        return QStringLiteral("no host window");
    SimulatorPanel* panel = window->simulatorPanel();
    for (const char* name : kSimulatedOnly) {
        const auto* control = panel->findChild<QWidget*>(QLatin1String(name));
        if (control && control->isVisible())
            return QStringLiteral("the panel still offers %1 of the simulated cards")
                .arg(QLatin1String(name));
    }
    const auto* table = panel->findChild<QTableWidget*>(QStringLiteral("DemoSim_Modems"));
    if (!table || !table->isVisible())
        return QStringLiteral("the panel shows no table of modems");
    if (s_testbed && table->rowCount() != modems)
        return QStringLiteral("the panel lists %1 modems, not the test bed's %2")
            .arg(table->rowCount())
            .arg(modems);
    for (int other = 0; other < table->rowCount(); ++other) {
        const QTableWidgetItem* name = table->item(other, 0);
        const QTableWidgetItem* state = table->item(other, 2);
        if (name && !name->data(Qt::UserRole).toBool() &&
            !(state && state->text() == QLatin1String("not current")))
            return QStringLiteral("the panel gives \"%1\" a state of its own, but only the current device's "
                                  "is known")
                .arg(name->text());
    }
    int row = 0;
    while (row < table->rowCount() &&
           !(table->item(row, 0) && table->item(row, 0)->data(Qt::UserRole).toBool()))
        ++row;
    if (row == table->rowCount())
        return QStringLiteral("the panel marks no modem as the current one");
    const auto text = [table, row](int column) {
        return table->item(row, column) ? table->item(row, column)->text() : QString();
    };
    const QString name = text(0);
    if (s_testbed &&
        (name != QLatin1String(kTestbedModemName) || text(1) != QString::number(kTestbedModemPort)))
        return QStringLiteral("the panel's modem is \"%1\" on port %2, not \"%3\" on port %4")
            .arg(name, text(1), QLatin1String(kTestbedModemName))
            .arg(kTestbedModemPort);
    if (!text(2).contains(state))
        return QStringLiteral("the panel's state is \"%1\", without \"%2\"").arg(text(2), state);
    if (text(3) != attempts)
        return QStringLiteral("the panel's attempts are \"%1\", not \"%2\"").arg(text(3), attempts);
    const QString summary =
        QStringLiteral("current device \"%1\", %2 attached").arg(name).arg(table->rowCount());
    const QList<QLabel*> labels = window->statusBar()->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (label->text().contains(summary))
            return QString();
    }
    return QStringLiteral("the status line does not say %1").arg(summary);
}

} // namespace

bool DemoTour::buildModemManagerSteps()
{
    if (qgetenv("ORVA_SDK_BACKEND") != "modemmanager")
        return false;
    say(QStringLiteral(
        "the SDK calls go to ModemManager: a modem of its test mode instead of the simulated cards"));
    startTestbed(this);
    const auto panelShows = [this](const char* state, const char* attempts) -> Task {
        return [this, state, attempts] {
            return checkPanelRows(m_window, 1, QLatin1String(state), QLatin1String(attempts));
        };
    };

    addSteps({
        Step("mm-pin-locked-modem")
            .does([] { return addModem("modem0"); })
            .opens(kVerifyPin.window)
            .until(all({attemptsLeft(kVerifyPin, 3), panelShows("asks for the PIN", "PIN: 3 left")}))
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
            .until(all({attemptsLeft(kVerifyPin, 2), panelShows("asks for the PIN", "PIN: 2 left")}))
            .keepsWindows(),
        Step("mm-right-pin")
            .does(enterCode(kVerifyPin, QLatin1String(kPin)))
            .until(all({closed(kVerifyPin.window), panelShows("ready, PIN on", "PIN: 3 left")}))
            .sends({578, 581})
            .within(kProbeMs),
    });
    if (s_testbed)
        addSteps({
            // Its SIM asks for nothing; with two modems the plugin offers
            // its chooser, closed without a switch at the step's end.
            Step("mm-second-modem")
                .does([] { return addModem("modem1 --pin-disabled"); })
                .opens(kChooser)
                .until([this] {
                    return checkPanelRows(m_window, 2, QStringLiteral("ready"),
                                          QStringLiteral("PIN: 3 left"));
                })
                .sendsNone({583})
                .within(kProbeMs),
        });
    return true;
}
