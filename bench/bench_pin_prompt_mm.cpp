// Time to the PIN prompt on ModemManager: the real daemon in its test mode
// on a private bus, with a PIN-locked modem (ModemManagerHarness of the
// tests), against a bare QtDBus client that shows one dialog.
//
// Each repetition starts a fresh daemon and both children on its bus: the
// plugin child (this program with --child: the plugin under the host
// stand-in with the SDK's ModemManager backend, started as the host starts
// it) and the floor (bench_pin_prompt_mm_floor), alternately first. Both
// start warm: each has its main window up before it says "ready". Once both
// are ready and listening, the daemon is told to probe the modem (its AT
// responder is already up). The sample is the time from that instant, seen
// by both alike (CLOCK_MONOTONIC here, just before Test.SetProfile), to
// each child's first paint of its dialog (CLOCK_MONOTONIC there); the
// plugin's child also waits for its stored settings to be in their file. A
// child's stage missing or out of order fails the run; it is never a
// sample.
#include "BenchResult.h"
#include "ModemManagerHarness.h"
#include "PromptPluginChild.h"
#include "PromptProbe.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>

#include <cstdio>
#include <cstring>

using InterfaceMap = QMap<QString, QVariantMap>;
// The alias above is needed here: the comma in QMap<QString, QVariantMap> would split the macro's
// argument in two.
Q_DECLARE_METATYPE(InterfaceMap)

namespace {

const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

QJsonArray toArray(const QVector<double>& values)
{
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

// Asks the bus itself, not a service on it, and blocks for at most 5 s. A failure comes back as a
// message of another type than ReplyMessage, so the caller has to test type() before it reads the
// arguments.
QDBusMessage busCall(const QDBusConnection& bus, const QString& iface, const QString& method,
                     const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kBusService, kBusPath, iface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 5000);
}

// The match rules the bus holds for the connections of process `pid`; -1
// while it has none, -2 when the bus does not tell (no statistics).
int matchRulesOf(const QDBusConnection& bus, qint64 pid)
{
    // A process can hold several connections, so the rules of each one whose pid matches are added
    // up.
    const QStringList names = bus.interface()->registeredServiceNames().value();
    int rules = -1;
    for (const QString& name : names) {
        // Just unique names (":1.7") are taken. A connection that also owns a well-known name is
        // listed under both, and its rules would be counted twice.
        if (!name.startsWith(QLatin1Char(':')) || bus.interface()->servicePid(name).value() != uint(pid))
            continue;
        const QDBusMessage stats = busCall(bus, QStringLiteral("org.freedesktop.DBus.Debug.Stats"),
                                           QStringLiteral("GetConnectionStats"), {name});
        if (stats.type() != QDBusMessage::ReplyMessage)
            return -2;
        // The reply's map arrives undecoded. Its signature is compared before the cast, so that a
        // bus which answers in another form counts as one that does not tell.
        const QDBusArgument argument = stats.arguments().value(0).value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sv}"))
            return -2;
        const QVariantMap values = qdbus_cast<QVariantMap>(argument);
        // qMax lifts the starting -1 to 0 at the first connection found. Two connections with 1
        // and 3 rules give -1, 1, 4; a connection without rules gives 0, which stays apart from
        // "no connection yet".
        rules = qMax(rules, 0) + int(values.value(QStringLiteral("MatchRules")).toUInt());
    }
    return rules;
}

// Until the bus has the child's subscriptions (at least `rules` match
// rules), so that the announcement cannot overtake them.
bool waitForListener(const QDBusConnection& bus, qint64 pid, int rules, QString* error)
{
    // Polls matchRulesOf until the count is reached. A result of -2 ends the wait as a success,
    // because more polling would not tell more; main notes that case in `statistics`. A child that
    // has not connected yet gives -1 and is waited for.
    const QDeadlineTimer deadline(20000);
    for (;;) {
        const int held = matchRulesOf(bus, pid);
        if (held >= rules || held == -2)
            return true;
        // The deadline is looked at after the query, so the bus is asked at least once and the
        // message names the count that was last seen.
        if (deadline.hasExpired()) {
            *error = QStringLiteral("the child's connection holds %1 match rules after 20 s, not %2")
                         .arg(held)
                         .arg(rules);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// A PIN-locked modem's AT responder on a socket of `dir`, up and listening;
// the daemon is not told yet.
std::unique_ptr<HarnessProcess> startResponder(const QString& socket, QString* error)
{
    // The caller owns the process and must keep it for as long as the modem has to answer. On
    // failure the pointer goes out of scope here and nullptr is returned with *error set.
    auto responder = std::make_unique<HarnessProcess>();
    // The responder's stderr goes straight to this program's stderr, which leaves its stdout to
    // the "ready" line that is read below.
    responder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    responder->start(QStringLiteral(AT_RESPONDER), {QStringLiteral("--socket"), socket});
    const QDeadlineTimer deadline(10000);
    // Ends at the first whole line, when the process is gone, or after 10 s. The wait is cut into
    // pieces of 200 ms so that all three conditions are looked at again.
    while (!responder->canReadLine() && responder->state() != QProcess::NotRunning && !deadline.hasExpired())
        responder->waitForReadyRead(200);
    if (!responder->canReadLine() || responder->readLine().trimmed() != "ready") {
        *error = QStringLiteral("the AT responder did not start");
        return nullptr;
    }
    return responder;
}

// Tells the daemon to probe the modem on `socket`; *toldUs is the instant
// just before the call.
bool probeModem(const QDBusConnection& bus, const QString& id, const QString& socket, qint64* toldUs,
                QString* error)
{
    // The message is complete before the clock is read, so building it is not part of the sample.
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/ModemManager1"),
        QStringLiteral("org.freedesktop.ModemManager1.Test"), QStringLiteral("SetProfile"));
    message.setArguments({id, QStringLiteral("generic"), QStringList{socket}});
    *toldUs = Prompt::monotonicUs();
    // The call blocks until the daemon replies, but the children run on meanwhile and stamp their
    // own stages, so the time of the reply does not enter a sample. *toldUs is set even when the
    // call fails; it means something just with a result of true.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("Test.SetProfile failed: ") + reply.errorMessage();
        return false;
    }
    return true;
}

// Every stage of the child there and in order, from the instant `from`.
bool stagesInOrder(const Prompt::ChildRun& child, qint64 from, const QStringList& stages, QString* why)
{
    // Each stage is compared with the one before it, the first with the probe itself; equal times
    // pass. With from = 1000, "event" at 5000 and "built" at 4000, the second fails and is
    // reported as 3000 us from the probe, after 4000 us. A negative time stands for a stage that
    // is not there and is printed as -1.
    qint64 previous = from;
    for (const QString& stage : stages) {
        const qint64 at = child.absoluteUs(stage);
        if (at < 0 || at < previous) {
            *why = QStringLiteral("stage \"%1\" at %2 us from the probe, after %3 us: not a possible sample")
                       .arg(stage)
                       .arg(at < 0 ? -1 : at - from)
                       .arg(previous - from);
            return false;
        }
        previous = at;
    }
    return true;
}

} // namespace

// Notes when this process sees the daemon announce a modem. The slot runs from this thread's event
// loop, so its time includes any wait until that loop gets its turn. As the class is declared in a
// .cpp file, the moc output is included at the end of it.
class AnnouncementWatch : public QObject
{
    Q_OBJECT

public:
    // 0 means nothing seen yet. main sets it back before each probe, and the slot keeps the first
    // announcement after that.
    qint64 announcedUs = 0;

public slots:
    void onInterfacesAdded(const QDBusMessage& message)
    {
        // The clock is read before the message is unpacked, so that decoding does not add to the
        // time.
        const qint64 now = Prompt::monotonicUs();
        if (announcedUs || message.signature() != QLatin1String("oa{sa{sv}}"))
            return;
        const QDBusArgument argument = message.arguments().value(1).value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sa{sv}}"))
            return;
        // An added object without the Modem interface leaves announcedUs at 0, and the watch goes
        // on.
        if (qdbus_cast<InterfaceMap>(argument).contains(
                QStringLiteral("org.freedesktop.ModemManager1.Modem")))
            announcedUs = now;
    }
};

int main(int argc, char* argv[])
{
    // Decided before the QCoreApplication below is made, since a process can have just one and the
    // child is handed argc and argv itself. The flag has to be the first argument, which is why
    // the child is created with it and gets --settings after it.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return Prompt::runPluginChild(argc, argv, Prompt::Card::FromModemManager);

    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<InterfaceMap>();

    Bench::Measurement time = Bench::measurement(QStringLiteral("Time to the PIN prompt on ModemManager"),
                                                 QStringLiteral("ms"), Bench::Compare::Ratio, 1.5);

    const QString missing = ModemManagerHarness::missingTools();
    if (!missing.isEmpty()) {
        // Without the tools a result is still written, with the reason and no samples, and the
        // exit code is 0 if the writing succeeded.
        std::fprintf(stderr, "bench_pin_prompt_mm: no samples: %s\n", qPrintable(missing));
        time.details.insert(QStringLiteral("not measured"), missing);
        return Bench::writeResults(QStringLiteral("bench_pin_prompt_mm"), {time}) ? 0 : 1;
    }

    const QString self = QCoreApplication::applicationFilePath();
    const QString floorProgram = QFileInfo(self).dir().filePath(QStringLiteral("bench_pin_prompt_mm_floor"));
    // The floor is looked for next to this program. Unlike a missing tool, its absence ends the
    // run with 1 and no results.
    if (!QFileInfo(floorProgram).isExecutable()) {
        std::fprintf(stderr, "bench_pin_prompt_mm: %s is not built\n", qPrintable(floorProgram));
        return 1;
    }

    ModemManagerHarness harness;
    QTemporaryDir userData;
    QTemporaryDir sockets;
    QString error;
    if (!harness.startBus(&error)) {
        std::fprintf(stderr, "bench_pin_prompt_mm: %s\n", qPrintable(error));
        return 1;
    }
    // Connected once for all repetitions and before a daemon runs: the match names the service and
    // not its present owner, so it holds for each fresh daemon.
    AnnouncementWatch watch;
    harness.bus().connect(kService, QStringLiteral("/org/freedesktop/ModemManager1"),
                          QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                          QStringLiteral("InterfacesAdded"), &watch, SLOT(onInterfacesAdded(QDBusMessage)));

    // Both children get the same environment. ORVA_MM_BUS leads them to the private bus; the user
    // data directory is one for the whole run, while the settings file is new in each repetition.
    QProcessEnvironment environment = Prompt::childEnvironment();
    environment.insert(QStringLiteral("ORVA_MM_BUS"), harness.busAddress());
    environment.insert(QStringLiteral("ORVA_SDK_BACKEND"), QStringLiteral("modemmanager"));
    environment.insert(QStringLiteral("ORVA_SDK_BACKEND_LIBRARY"), QStringLiteral(MM_BACKEND_LIBRARY));
    environment.insert(QStringLiteral("ORVA_SDK_USER_DATA_DIR"), userData.path());

    const int reps = Prompt::repetitions();
    // One entry for each repetition that succeeds. The exception is profileToAnnounceMs, which
    // gets one just when the announcement was seen here.
    QVector<double> profileToAnnounceMs, pluginEventMs, pluginBuiltMs, pluginShownMs, pluginReadyMs;
    QVector<double> toPaintRatio, pluginStoredMs, floorEventMs, floorBuiltMs, floorShownMs, floorReadyMs;
    int failures = 0;
    bool statistics = true;

    for (int rep = 0; rep < reps; ++rep) {
        // Counts the failure and stops the daemon, so that the next repetition starts a fresh one.
        // It does not leave the loop: each caller has to follow it with `continue`.
        auto failed = [&](const char* what, const QString& why) {
            std::fprintf(stderr, "bench_pin_prompt_mm: repetition %d: %s: %s\n", rep + 1, what,
                         qPrintable(why));
            ++failures;
            harness.stopDaemon();
        };
        if (!harness.startDaemon(&error)) {
            failed("daemon", error);
            continue;
        }
        Prompt::ChildRun plugin(self, {QStringLiteral("--child")}, environment);
        // The path lies in the child's own directory, so the object must exist first and the
        // argument is added afterwards. The file has to be written before the child starts.
        const QString settings = plugin.filePath(QStringLiteral("settings.ini"));
        Prompt::writeHostSettings(settings);
        plugin.addArguments({QStringLiteral("--settings"), settings});
        Prompt::ChildRun floor(floorProgram, {}, environment);
        // Even repetitions start the floor first, odd ones the plugin, so that neither has the
        // advantage of its place in each repetition.
        Prompt::ChildRun* order[2] = {&floor, &plugin};
        if (rep % 2)
            std::swap(order[0], order[1]);
        bool started = true;
        // If the first child does not start, the && keeps the second from being started.
        for (Prompt::ChildRun* child : order)
            started = started && child->start();
        if (!started || !plugin.waitReady(60000) || !floor.waitReady(60000)) {
            failed("children", plugin.error() + floor.error());
            continue;
        }
        // The backend watches the daemon's name and its three signals; the
        // floor two signals.
        if (!waitForListener(harness.bus(), plugin.pid(), 4, &error) ||
            !waitForListener(harness.bus(), floor.pid(), 2, &error)) {
            failed("subscriptions", error);
            continue;
        }
        statistics = statistics && matchRulesOf(harness.bus(), plugin.pid()) != -2;

        // A new name for each repetition (modem0, modem1, ...) gives each responder a socket path
        // of its own.
        const QString id = QStringLiteral("modem%1").arg(rep);
        const QString socket = sockets.filePath(id);
        // Held until the end of the iteration, so the modem answers while both prompts come up,
        // and it is destroyed after the daemon has been stopped.
        const std::unique_ptr<HarnessProcess> responder = startResponder(socket, &error);
        if (!responder) {
            failed("modem", error);
            continue;
        }
        watch.announcedUs = 0;
        qint64 toldUs = 0;
        if (!probeModem(harness.bus(), id, socket, &toldUs, &error)) {
            failed("modem", error);
            continue;
        }
        // Both children work at the same time and stamp their own stages, so waiting for one after
        // the other does not change the samples. The daemon's log goes into the message, as the
        // cause may lie there.
        if (!plugin.finish(60000) || !floor.finish(60000)) {
            failed("prompt", plugin.error() + floor.error() + QStringLiteral("; the daemon's log:\n") +
                                 harness.daemonLog());
            continue;
        }
        QString why;
        // The plugin is checked for one stage more than the floor, "stored", because its sample
        // ends there. Both checks come before the first append, so a rejected repetition leaves no
        // entry in any of the lists.
        if (!stagesInOrder(plugin, toldUs,
                           {QStringLiteral("event"), QStringLiteral("built"), QStringLiteral("shown"),
                            QStringLiteral("stored")},
                           &why) ||
            !stagesInOrder(floor, toldUs,
                           {QStringLiteral("event"), QStringLiteral("built"), QStringLiteral("shown")},
                           &why)) {
            failed("sample", why);
            continue;
        }
        // Whatever the parent saw of the announcement is for the details only.
        QCoreApplication::processEvents();
        // Milliseconds from the probe: told at 2,000,000 us and shown at 2,350,000 us gives 350.0.
        auto since = [toldUs](const Prompt::ChildRun& child, const char* stage) {
            return (child.absoluteUs(QString::fromLatin1(stage)) - toldUs) / 1000.0;
        };
        const double floorMs = since(floor, "shown");
        const double pluginMs = since(plugin, "stored");
        // Floor and plugin of one repetition must be appended together: the report pairs them by
        // index for the ratio.
        time.floor.append(floorMs);
        time.plugin.append(pluginMs);
        toPaintRatio.append(since(plugin, "shown") / floorMs);
        if (watch.announcedUs)
            profileToAnnounceMs.append((watch.announcedUs - toldUs) / 1000.0);
        // These stages come before the probe, so they are taken with stageUs and not with since(),
        // which would give negative times.
        pluginReadyMs.append(plugin.stageUs(QStringLiteral("notified")) / 1000.0);
        floorReadyMs.append(floor.stageUs(QStringLiteral("frame")) / 1000.0);
        // The parts add up to the sample. With event, built, shown and stored at 100, 180, 260 and
        // 300 ms they are 100, 80, 80 and 40.
        pluginEventMs.append(since(plugin, "event"));
        pluginBuiltMs.append(since(plugin, "built") - since(plugin, "event"));
        pluginShownMs.append(since(plugin, "shown") - since(plugin, "built"));
        pluginStoredMs.append(pluginMs - since(plugin, "shown"));
        floorEventMs.append(since(floor, "event"));
        floorBuiltMs.append(since(floor, "built") - since(floor, "event"));
        floorShownMs.append(floorMs - since(floor, "built"));
        std::fprintf(stderr, "bench_pin_prompt_mm: repetition %d/%d: floor %.1f ms, plugin %.1f ms (x%.2f)\n",
                     rep + 1, reps, floorMs, pluginMs, pluginMs / floorMs);
        // The way out of a successful repetition; the failed ones stopped the daemon in failed().
        harness.stopDaemon();
    }
    harness.stop();

    // The digits in the keys keep the stages in order, because a JSON object of Qt lists its keys
    // sorted. The report prints each array as a median with its interval.
    time.details.insert(QStringLiteral("plugin, ms: 1 probe told to the first SDK event on the GUI thread"),
                        toArray(pluginEventMs));
    time.details.insert(QStringLiteral("plugin, ms: 2 to dialog built (its Show)"), toArray(pluginBuiltMs));
    time.details.insert(QStringLiteral("plugin, ms: 3 dialog built to its first paint"),
                        toArray(pluginShownMs));
    time.details.insert(QStringLiteral("plugin, ms: 4 first paint to the stored settings in their file"),
                        toArray(pluginStoredMs));
    time.details.insert(QStringLiteral("plugin, ms: process start to ready (not in the sample)"),
                        toArray(pluginReadyMs));
    time.details.insert(QStringLiteral("floor, ms: 1 probe told to its slot (the modem's announcement)"),
                        toArray(floorEventMs));
    time.details.insert(QStringLiteral("floor, ms: 2 to dialog built (the lock and count read)"),
                        toArray(floorBuiltMs));
    time.details.insert(QStringLiteral("floor, ms: 3 dialog built to its first paint"),
                        toArray(floorShownMs));
    time.details.insert(
        QStringLiteral("floor, ms: process start to its window's first paint (not in the sample)"),
        toArray(floorReadyMs));
    time.details.insert(
        QStringLiteral("daemon, ms: probe told to InterfacesAdded seen here (not in the sample)"),
        toArray(profileToAnnounceMs));
    time.details.insert(QStringLiteral("shown"), QStringLiteral("the dialog's first QEvent::Paint"));
    time.details.insert(QStringLiteral("plugin up to the first paint, x the floor"), toArray(toPaintRatio));
    auto median = [](const QVector<double>& v) { return Bench::spreadOf(v).median; };
    // Filled in whether or not the target is met; the report prints it as the cause under a missed
    // one.
    time.missedNote =
        QStringLiteral("%1 ms of the plugin's %2 ms go from the prompt's first paint until the settings "
                       "the plugin stored are in their file; up to the paint the ratio is x%3, where the "
                       "backend's read of the modem and its SIM and the plugin's build of its dialog "
                       "take what the floor's read of the lock does not (see the stages)")
            .arg(median(pluginStoredMs), 0, 'f', 1)
            .arg(median(time.plugin), 0, 'f', 1)
            .arg(median(toPaintRatio), 0, 'f', 2);
    if (!statistics)
        time.details.insert(
            QStringLiteral("listening"),
            QStringLiteral("the bus keeps no statistics: children were taken as listening once "
                           "connected"));
    if (failures)
        time.details.insert(QStringLiteral("failed repetitions"), failures);
    // Written even after failed repetitions, so that the good samples are kept. The exit code is
    // still 1 if one failed or if there is no sample at all.
    if (!Bench::writeResults(QStringLiteral("bench_pin_prompt_mm"), {time}))
        return 1;
    return failures || time.plugin.isEmpty() ? 1 : 0;
}

#include "bench_pin_prompt_mm.moc"
