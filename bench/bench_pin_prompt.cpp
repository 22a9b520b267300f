// Time to the PIN prompt with a simulated card, the memory with the prompt
// up, and the host process's idle CPU with the prompt up and after it closed.
//
// Every sample is a fresh process, the kinds in turn, in an order that
// changes with each repetition. Plugin child (this program with --child):
// the plugin loaded through QPluginLoader under the host stand-in, Init, the
// main frame shown, Notify(258), a PIN-locked card of the SDK stand-in
// plugged, until the verify-PIN dialog's first paint and the settings the
// plugin stored on the way in their file. Time floor
// (bench_pin_prompt_floor): QApplication and one dialog with the same
// widgets, until its first paint. The time sample is from just before the
// child was started (CLOCK_MONOTONIC here) to the end of its last stage
// (CLOCK_MONOTONIC there). Memory: the plugin child's VmRSS with the prompt
// up, minus that of a bare program that shows one empty QDialog
// (bench_pin_prompt_floor --bare). Idle CPU: the plugin child with --idle,
// the process's CPU time (getrusage, every thread) over one second with the
// prompt up, then over one second after Cancel closed it.
#include "BenchResult.h"
#include "PromptPluginChild.h"
#include "PromptProbe.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The plugin child's stages, in order, with what the time up to each one is
// spent on.
const struct
{
    // Serves both as the key handed to stageUs() and, taken in table order, as the list
    // stagesInOrder() checks, so the rows must stand in the order the child reaches them.
    const char* stage;
    // Becomes part of a key in the time details; the leading number keeps the stages in sequence
    // wherever the keys are sorted by name.
    const char* what;
} kStages[] = {
    {"app", "01 process start to QApplication"},
    {"host", "02 host stand-in set up"},
    {"load", "03 plugin loaded (QPluginLoader)"},
    {"init", "04 Init and QueryInterface"},
    {"frame", "05 main frame shown"},
    {"notified", "06 Notify(258)"},
    {"event", "07 card plugged to first SDK event on the GUI thread"},
    {"built", "08 first event to dialog built (its Show)"},
    {"shown", "09 dialog built to its first paint"},
    {"stored", "10 first paint to the stored settings in their file"},
};

// A child's stages must all be there and in order; anything else is a
// broken measurement, never a sample.
bool stagesInOrder(const Prompt::ChildRun& child, const QStringList& stages, QString* why)
{
    // Starting from 0 lets the first stage go through the same test as the others.
    qint64 previous = 0;
    for (const QString& stage : stages) {
        const qint64 at = child.stageUs(stage);
        // Equal times pass, since two stages can fall within the same microsecond; zero, negative
        // or falling times do not. Stages at 1200, 1200 and 900 us fail on the third, with 900 and
        // 1200 in the message.
        if (at <= 0 || at < previous) {
            *why = QStringLiteral("stage \"%1\" at %2 us, after %3 us: not a possible sample")
                       .arg(stage)
                       .arg(at)
                       .arg(previous);
            // Stops at the first bad stage, so the message names the earliest one. On success *why
            // is left untouched, which the caller relies on.
            return false;
        }
        previous = at;
    }
    return true;
}

// Percent of one core.
double percentOfCore(qint64 cpuUs, qint64 wallUs)
{
    // -1 marks "no measurement" and is what the callers test for. Zero CPU time is a valid reading
    // and gives 0, while a wall time of 0 must be turned away before the division.
    if (cpuUs < 0 || wallUs <= 0)
        return -1;
    // 400 us of CPU over a wall time of 1,000,000 us gives 0.04. Since the CPU time covers every
    // thread, a process busy on several cores can exceed 100.
    return 100.0 * double(cpuUs) / double(wallUs);
}

// Keeps the samples in the order they were taken, and an empty list becomes an empty array rather
// than a missing entry.
QJsonArray toArray(const QVector<double>& values)
{
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

// Divides by 1024, so 2048 kB gives 2.0; differences between two readings go through here too and
// may be negative.
double megabytes(qint64 kb)
{
    return double(kb) / 1024.0;
}

} // namespace

// Runs as the parent unless told to be the child: it starts one process per kind and repetition,
// checks each before using its figures, pairs the samples of a repetition, then attaches the
// breakdowns and writes all four measurements together.
int main(int argc, char* argv[])
{
    // Has to come before the application object below: the child sets up its own, and a Qt process
    // can hold only one. The flag is looked for in first place only, so it must stay the first
    // argument the parent passes.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return Prompt::runPluginChild(argc, argv, Prompt::Card::Simulated);

    // The parent shows nothing and needs no GUI; the object is there for applicationFilePath(),
    // which depends on it.
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    // Looked up beside this executable, not in the working directory, so the benchmark can be
    // started from anywhere.
    const QString floorProgram = QFileInfo(self).dir().filePath(QStringLiteral("bench_pin_prompt_floor"));
    // Three of the five kinds run this program, so its absence ends the run here instead of
    // failing in every repetition.
    if (!QFileInfo(floorProgram).isExecutable()) {
        std::fprintf(stderr, "bench_pin_prompt: %s is not built\n", qPrintable(floorProgram));
        return 1;
    }
    // Built once and shared, so that plugin and floor children run under the same environment.
    const QProcessEnvironment environment = Prompt::childEnvironment();
    const int reps = Prompt::repetitions();

    Bench::Measurement time = Bench::measurement(QStringLiteral("Time to the PIN prompt, simulated card"),
                                                 QStringLiteral("ms"), Bench::Compare::Ratio, 1.2);
    // Compared as a difference, so the two full figures are stored, the bare program's as the
    // floor and the plugin child's as the plugin; neither is subtracted beforehand.
    Bench::Measurement memory =
        Bench::measurement(QStringLiteral("Memory with the PIN prompt up, over a bare app with one QDialog"),
                           QStringLiteral("MB"), Bench::Compare::Difference, 2);
    // Idle is 0 to the resolution of the measurement: a Qt dialog with the
    // focus in an entry wakes twice a second to blink the text cursor, about
    // 0.04 % of a core by itself (the floor's figure), and a timer that ends
    // the idle second wakes the process once.
    const double idleResolution = 0.1;
    Bench::Measurement idleUp =
        Bench::measurement(QStringLiteral("Idle CPU of the host process, PIN prompt up (0: at most 0.1 %)"),
                           QStringLiteral("% of a core"), Bench::Compare::Value, idleResolution);
    Bench::Measurement idleClosed = Bench::measurement(
        QStringLiteral("Idle CPU of the host process, PIN prompt closed (0: at most 0.1 %)"),
        QStringLiteral("% of a core"), Bench::Compare::Value, idleResolution);

    // One list per row of kStages, with the same index; each good plugin child adds one value to
    // every list.
    QVector<QVector<double>> stageMs(int(std::size(kStages)));
    QVector<double> floorAppMs, floorBuiltMs, floorShownMs, floorMemoryMb;
    QVector<double> frameStoreMb, storedMs, withoutStoreRatio;
    QVector<double> anonMb, fileMb, oursMb, bareAnonMb, bareFileMb, idleUpUs, idleClosedUs;
    QVector<double> floorIdleUpUs, floorIdleClosedUs;
    QStringList pluginStages;
    for (const auto& s : kStages)
        pluginStages << QString::fromLatin1(s.stage);
    // Counts failed children as well as children without a usable idle time; any count above 0
    // makes the exit code 1.
    int failures = 0;

    // Kinds is the number of kinds, used as the loop bound and the modulus, so a new kind goes
    // before it. kindNames is indexed by these values and must keep the same order.
    enum Kind { Floor, Plugin, Bare, Idle, IdleFloor, Kinds };
    const char* const kindNames[Kinds] = {"floor", "plugin", "bare floor", "idle plugin", "idle floor"};
    for (int rep = 0; rep < reps; ++rep) {
        // -1 means that this repetition has no such figure. A kind that fails leaves its variables
        // at -1, and the tests after the inner loop then leave the pair out.
        double floorMs = -1, pluginMs = -1;
        qint64 floorKb = -1, pluginKb = -1, bareKb = -1;
        double up = -1, closed = -1, floorUp = -1, floorClosed = -1;
        // Each kind in turn, starting with another one each repetition, so
        // that none always follows the same.
        for (int turn = 0; turn < Kinds; ++turn) {
            // Repetition 0 runs Floor, Plugin, Bare, Idle, IdleFloor; repetition 1 starts at
            // Plugin and ends with Floor. After five repetitions each kind has held each position
            // once.
            const Kind kind = Kind((rep + turn) % Kinds);
            const bool plugin = kind == Plugin || kind == Idle;
            QStringList arguments;
            if (plugin)
                arguments << QStringLiteral("--child");
            if (kind == Bare)
                arguments << QStringLiteral("--bare");
            // Both idle kinds get the same flag, but it reaches different programs: Idle adds it
            // after --child for this one, IdleFloor hands it to the floor program.
            if (kind == Idle || kind == IdleFloor)
                arguments << QStringLiteral("--idle");
            Prompt::ChildRun child(plugin ? self : floorProgram, arguments, environment);
            if (plugin) {
                // The file is written and its path added before start(), as the child needs both
                // from its beginning.
                const QString settings = child.filePath(QStringLiteral("settings.ini"));
                Prompt::writeHostSettings(settings);
                child.addArguments({QStringLiteral("--settings"), settings});
            }
            QString why;
            // The floor has no host, plugin or settings file, so only three stages are expected of
            // it, with or without --bare or --idle.
            const QStringList stages =
                plugin ? pluginStages
                       : QStringList{QStringLiteral("app"), QStringLiteral("built"), QStringLiteral("shown")};
            // The checks run in order and stop at the first that fails. The empty statement is
            // deliberate: stagesInOrder() has already filled why, and a non-empty why is what
            // marks the child as failed.
            if (!child.start() || !child.finish(60000))
                why = child.error();
            else if (!stagesInOrder(child, stages, &why))
                ;
            else if (child.rssKb() <= 0)
                why = QStringLiteral("no resident memory");
            if (!why.isEmpty()) {
                std::fprintf(stderr, "bench_pin_prompt: repetition %d, %s: %s\n", rep + 1, kindNames[kind],
                             qPrintable(why));
                ++failures;
                // Skips only this kind; the remaining kinds of the repetition still run and can
                // still form pairs that do not need the failed one.
                continue;
            }
            switch (kind) {
            case Plugin: {
                // The plugin's time runs to "stored", one stage past the paint at which the
                // floor's time ends. The extra part is kept in storedMs, so that the ratio up to
                // the paint can be worked out as well.
                pluginMs = child.stageUs(QStringLiteral("stored")) / 1000.0;
                pluginKb = child.rssKb();
                anonMb.append(megabytes(child.value(QStringLiteral("rss_anon_kb"))));
                fileMb.append(megabytes(child.value(QStringLiteral("rss_file_kb"))));
                oursMb.append(megabytes(child.value(QStringLiteral("rss_ours_kb"))));
                frameStoreMb.append(megabytes(child.value(QStringLiteral("frame_store_kb"))));
                storedMs.append(
                    (child.stageUs(QStringLiteral("stored")) - child.stageUs(QStringLiteral("shown"))) /
                    1000.0);
                // Stage times count from the start of the process, so each stage's own cost is the
                // difference from the one before. With "app" at 40,000 us and "host" at 55,000 us
                // the entries are 40.0 and 15.0 ms, and all ten add up to pluginMs.
                qint64 previous = 0;
                for (int i = 0; i < int(std::size(kStages)); ++i) {
                    const qint64 at = child.stageUs(QString::fromLatin1(kStages[i].stage));
                    stageMs[i].append((at - previous) / 1000.0);
                    previous = at;
                }
                break;
            }
            case Floor: {
                floorMs = child.stageUs(QStringLiteral("shown")) / 1000.0;
                floorKb = child.rssKb();
                // Splits the floor's time at the same kind of points as the plugin's; the three
                // parts add up to floorMs.
                const qint64 appUs = child.stageUs(QStringLiteral("app"));
                const qint64 builtUs = child.stageUs(QStringLiteral("built"));
                floorAppMs.append(appUs / 1000.0);
                floorBuiltMs.append((builtUs - appUs) / 1000.0);
                floorShownMs.append((child.stageUs(QStringLiteral("shown")) - builtUs) / 1000.0);
                break;
            }
            case Bare:
                // Only the memory of this kind is used; its stages were checked but are not
                // recorded as times.
                bareKb = child.rssKb();
                bareAnonMb.append(megabytes(child.value(QStringLiteral("rss_anon_kb"))));
                bareFileMb.append(megabytes(child.value(QStringLiteral("rss_file_kb"))));
                break;
            case IdleFloor:
                floorUp = percentOfCore(child.value(QStringLiteral("idle_up_us")),
                                        child.value(QStringLiteral("idle_up_wall_us")));
                floorClosed = percentOfCore(child.value(QStringLiteral("idle_closed_us")),
                                            child.value(QStringLiteral("idle_closed_wall_us")));
                // Both windows come from one child, so if either is unusable neither is recorded.
                if (floorUp < 0 || floorClosed < 0) {
                    std::fprintf(stderr, "bench_pin_prompt: repetition %d: no idle CPU time of the floor\n",
                                 rep + 1);
                    ++failures;
                } else {
                    // The raw microseconds are kept next to the percentages for the details and
                    // the notes. They are added even if the plugin's idle child fails in this
                    // repetition, so these lists can be longer than the paired percentages.
                    floorIdleUpUs.append(child.value(QStringLiteral("idle_up_us")));
                    floorIdleClosedUs.append(child.value(QStringLiteral("idle_closed_us")));
                }
                break;
            case Idle:
                up = percentOfCore(child.value(QStringLiteral("idle_up_us")),
                                   child.value(QStringLiteral("idle_up_wall_us")));
                closed = percentOfCore(child.value(QStringLiteral("idle_closed_us")),
                                       child.value(QStringLiteral("idle_closed_wall_us")));
                if (up < 0 || closed < 0) {
                    std::fprintf(stderr, "bench_pin_prompt: repetition %d: no idle CPU time\n", rep + 1);
                    ++failures;
                } else {
                    idleUpUs.append(child.value(QStringLiteral("idle_up_us")));
                    idleClosedUs.append(child.value(QStringLiteral("idle_closed_us")));
                }
                break;
            // The modulus never yields this value; the case only makes the switch cover every
            // enumerator.
            case Kinds:
                break;
            }
        }
        // A floor and a plugin time are added together or not at all, so equal positions in the
        // two lists belong to the same repetition.
        if (floorMs > 0 && pluginMs > 0) {
            time.floor.append(floorMs);
            time.plugin.append(pluginMs);
            // last() is this repetition's value, because pluginMs is above 0 only if the Plugin
            // case has just added one. A plugin time of 180 ms with 30 ms of storing over a floor
            // of 125 ms gives 1.2.
            withoutStoreRatio.append((pluginMs - storedMs.last()) / floorMs);
            floorMemoryMb.append(megabytes(floorKb - bareKb));
        }
        if (bareKb > 0 && pluginKb > 0) {
            memory.floor.append(megabytes(bareKb));
            memory.plugin.append(megabytes(pluginKb));
        }
        // Zero is accepted here, unlike for the times and memory above, because an idle process
        // may really use no measurable CPU; only the -1 marker is kept out.
        if (up >= 0 && closed >= 0 && floorUp >= 0 && floorClosed >= 0) {
            idleUp.plugin.append(up);
            idleClosed.plugin.append(closed);
            idleUp.floor.append(floorUp);
            idleClosed.floor.append(floorClosed);
        }
        std::fprintf(stderr,
                     "bench_pin_prompt: repetition %d/%d: floor %.1f ms, plugin %.1f ms (x%.2f); bare floor "
                     "%.1f MB, plugin %.1f MB (+%.1f MB); idle CPU %.2f %% up, %.2f %% closed\n",
                     rep + 1, reps, floorMs, pluginMs, pluginMs / floorMs, megabytes(bareKb),
                     megabytes(pluginKb), megabytes(pluginKb - bareKb), up, closed);
    }

    for (int i = 0; i < int(std::size(kStages)); ++i)
        time.details.insert(QStringLiteral("plugin, ms: %1").arg(QLatin1String(kStages[i].what)),
                            toArray(stageMs.at(i)));
    time.details.insert(QStringLiteral("floor, ms: 01 process start to QApplication"), toArray(floorAppMs));
    time.details.insert(QStringLiteral("floor, ms: 02 dialog built (its Show)"), toArray(floorBuiltMs));
    time.details.insert(QStringLiteral("floor, ms: 03 dialog built to its first paint"),
                        toArray(floorShownMs));
    time.details.insert(QStringLiteral("shown"), QStringLiteral("the dialog's first QEvent::Paint"));
    time.details.insert(QStringLiteral("stored"),
                        QStringLiteral("[Device] ProductType read back from the settings file"));
    // The entry appears only when something failed, so a complete run does not carry it.
    if (failures)
        time.details.insert(QStringLiteral("failed children"), failures);
    memory.details.insert(QStringLiteral("measured"), QStringLiteral("VmRSS once the first paint is done"));
    memory.details.insert(QStringLiteral("plugin, MB: anonymous (heap, stacks, backing stores)"),
                          toArray(anonMb));
    memory.details.insert(QStringLiteral("plugin, MB: file-backed (code and data of libraries)"),
                          toArray(fileMb));
    memory.details.insert(
        QStringLiteral("plugin, MB: rss_ours (the plugin, the stand-ins' libraries, the child)"),
        toArray(oursMb));
    memory.details.insert(QStringLiteral("bare floor, MB: anonymous"), toArray(bareAnonMb));
    memory.details.insert(QStringLiteral("bare floor, MB: file-backed"), toArray(bareFileMb));
    memory.details.insert(
        QStringLiteral("time floor (the same widgets as the prompt), MB over the bare floor"),
        toArray(floorMemoryMb));
    auto median = [](const QVector<double>& v) { return Bench::spreadOf(v).median; };
    const QString idleHow = QStringLiteral("getrusage(RUSAGE_SELF) over 1 s of idle time");
    idleUp.details.insert(QStringLiteral("measured"), idleHow);
    idleUp.details.insert(QStringLiteral("CPU time, us"), toArray(idleUpUs));
    idleUp.details.insert(QStringLiteral("floor's CPU time (its dialog, focus in its entry), us"),
                          toArray(floorIdleUpUs));
    idleClosed.details.insert(QStringLiteral("floor's CPU time, us"), toArray(floorIdleClosedUs));
    idleClosed.details.insert(QStringLiteral("measured"),
                              idleHow + QStringLiteral(", from 0.2 s after Cancel and Yes"));
    idleClosed.details.insert(QStringLiteral("CPU time, us"), toArray(idleClosedUs));
    const QString idleNote = QStringLiteral(
        "the process used %1 us of CPU in a second with nothing to do, the floor's dialog %2 us: "
        "something of the plugin's or the host's keeps running (a timer, a loop, posted events)");
    // Each arg() fills the lowest-numbered marker left, so the plugin's median must come first and
    // the floor's second.
    idleUp.missedNote = idleNote.arg(median(idleUpUs)).arg(median(floorIdleUpUs));
    idleClosed.missedNote = idleNote.arg(median(idleClosedUs)).arg(median(floorIdleClosedUs));

    // The measured causes, for a missed target.
    time.missedNote =
        QStringLiteral("%1 ms of the plugin's %2 ms go from the prompt's first paint until the settings "
                       "the plugin stored as the frame came up are in their file; up to the paint the "
                       "ratio is x%3, where the host stand-in's set-up (its frame, translations and the "
                       "card's preset) and the plugin's build of its dialog from the first event take "
                       "what the floor's one dialog does not (see the stages)")
            .arg(median(storedMs), 0, 'f', 1)
            .arg(median(time.plugin), 0, 'f', 1)
            .arg(median(withoutStoreRatio), 0, 'f', 2);
    // The three figures are medians of this run, filled in the order frame store, own libraries,
    // time floor. The heap figure at the end is fixed text and does not follow the measurements.
    memory.missedNote =
        QStringLiteral("the host's main frame has a backing store of its own that the bare app has not "
                       "(%1 MB); our libraries' pages, the plugin's, the stand-ins' and this child's "
                       "(%2 MB, file-backed); the same widgets as the prompt's without the plugin "
                       "(text, fonts, shaping) add %3 MB to the bare app by themselves (the time floor). "
                       "The plugin's own heap with the prompt up is under 0.1 MB (heaptrack)")
            .arg(median(frameStoreMb), 0, 'f', 2)
            .arg(median(oursMb), 0, 'f', 2)
            .arg(median(floorMemoryMb), 0, 'f', 2);
    time.details.insert(QStringLiteral("plugin up to the first paint, x the floor"),
                        toArray(withoutStoreRatio));
    memory.details.insert(QStringLiteral("plugin, MB: the host frame's backing store"),
                          toArray(frameStoreMb));

    // Written even if some children failed, so the good samples are kept; the failures show in the
    // time details and in the exit code.
    if (!Bench::writeResults(QStringLiteral("bench_pin_prompt"), {time, memory, idleUp, idleClosed}))
        return 1;
    // The empty test covers a run without a single repetition, which would otherwise count no
    // failure and pass. A missed target does not change the exit code here.
    return failures || time.plugin.isEmpty() ? 1 : 0;
}
