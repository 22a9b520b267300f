// The tour against ModemManager (ORVA_SDK_BACKEND=modemmanager): the SDK
// calls go to the daemon instead of the simulated cards, so the tour meets a
// modem of ModemManager's test mode, served by the test bed (mm-testbed of
// the build, started here unless ORVA_MM_BUS names a bus already), and walks
// the PIN dialog it brings up: the daemon's three attempts, a wrong PIN that
// leaves two, the right one that ends the start-up.
#include "DemoTour.h"

#include "Change.h"

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtWidgets/QLabel>

namespace {

const char kVerifyDlg[] = "DeviceMgrUI_VerifyPINDlg";
const char kVerifyEntry[] = "DeviceMgrUI_VerifyeditPINText";
const char kVerifyOk[] = "DeviceMgrUI_VerifyPINO";
const char kVerifyTimes[] = "DeviceMgrUI_VerifyPINTimes";
const char kPinRemain[] = "IDS_MAINFRM_PIN_REMAIN_PROMPT";
// The test bed's modem asks for this PIN.
const char kPin[] = "1234";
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

QString attempts(int count)
{
    const QString text = Change::tr(QLatin1String(kPinRemain), QStringLiteral("DeviceMgrUIPlugin"));
    const int at = text.indexOf(QLatin1String("%d"));
    return (at < 0 ? QString() : text.left(at)) + QString::number(count);
}

} // namespace

bool DemoTour::buildModemManagerSteps()
{
    if (qgetenv("ORVA_SDK_BACKEND") != "modemmanager")
        return false;
    say(QStringLiteral(
        "the SDK calls go to ModemManager: a modem of its test mode instead of the simulated cards"));
    startTestbed(this);

    const auto checkAttempts = [this](int count) {
        return [this, count]() -> QString {
            QWidget* window = findWindow(QLatin1String(kVerifyDlg));
            auto* label = window ? window->findChild<QLabel*>(QLatin1String(kVerifyTimes)) : nullptr;
            if (!label)
                return QStringLiteral("no attempts label");
            return label->text() == attempts(count)
                       ? QString()
                       : QStringLiteral("the attempts label reads \"%1\", not \"%2\"")
                             .arg(label->text(), attempts(count));
        };
    };

    Step plug;
    plug.name = QStringLiteral("mm-pin-locked-modem");
    plug.act = [] { return addModem(); };
    plug.window = QLatin1String(kVerifyDlg);
    plug.check = checkAttempts(3);
    plug.expect = {579};
    plug.keepWindows = true;
    plug.maxWaitMs = kProbeMs;
    m_steps << plug;

    Step wrong;
    wrong.name = QStringLiteral("mm-wrong-pin");
    wrong.act = [this] {
        const QString typed = typeCode(kVerifyDlg, kVerifyEntry, QStringLiteral("9999"));
        return typed.isEmpty() ? pressButton(kVerifyDlg, kVerifyOk) : typed;
    };
    wrong.window = QStringLiteral("QMessageBox");
    wrong.check = [this] { return checkBox("IDS_PIN_CHECK_FAILED"); };
    wrong.keepWindows = true;
    wrong.maxWaitMs = 5000;
    m_steps << wrong;

    Step answered;
    answered.name = QStringLiteral("mm-pin-failed-answered");
    answered.act = [this] { return answerBox("IDS_OK"); };
    answered.window = QLatin1String(kVerifyDlg);
    answered.check = checkAttempts(2);
    answered.keepWindows = true;
    m_steps << answered;

    Step right;
    right.name = QStringLiteral("mm-right-pin");
    right.act = [this] {
        const QString typed = typeCode(kVerifyDlg, kVerifyEntry, QLatin1String(kPin));
        return typed.isEmpty() ? pressButton(kVerifyDlg, kVerifyOk) : typed;
    };
    right.check = [this] { return checkGone(kVerifyDlg); };
    right.expect = {578, 581};
    right.maxWaitMs = kProbeMs;
    m_steps << right;
    return true;
}
