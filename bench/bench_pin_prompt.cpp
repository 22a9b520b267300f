// Time to the PIN prompt with a simulated card, and the memory with the
// prompt up, against a bare Qt program that shows one dialog.
//
// Every sample is a fresh process, floor and plugin alternately. Plugin
// child (this program with --child): the plugin loaded through QPluginLoader
// under the host stand-in, Init, the main frame shown, Notify(258), a
// PIN-locked card of the SDK stand-in plugged, until the verify-PIN dialog's
// first paint. Floor child (bench_pin_prompt_floor): QApplication and one
// dialog with the same widgets, until its first paint. The sample is the
// time from just before the child was started (CLOCK_MONOTONIC here) to
// that paint (CLOCK_MONOTONIC there), and the child's VmRSS once it is up.
#include "BenchResult.h"
#include "PromptPluginChild.h"
#include "PromptProbe.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>

#include <cstdio>
#include <cstring>

namespace {

// The plugin child's stages, in order, with what the time up to each one is
// spent on.
const struct
{
    const char* stage;
    const char* what;
} kStages[] = {
    {"app", "1 process start to QApplication"},
    {"host", "2 host stand-in set up"},
    {"load", "3 plugin loaded (QPluginLoader)"},
    {"init", "4 Init and QueryInterface"},
    {"frame", "5 main frame shown"},
    {"notified", "6 Notify(258)"},
    {"event", "7 card plugged to first SDK event on the GUI thread"},
    {"built", "8 first event to dialog built (its Show)"},
    {"shown", "9 dialog built to its first paint"},
};

QJsonArray toArray(const QVector<double>& values)
{
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

double megabytes(qint64 kb)
{
    return double(kb) / 1024.0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return Prompt::runPluginChild(argc, argv, Prompt::Card::Simulated);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString floorProgram = QFileInfo(self).dir().filePath(QStringLiteral("bench_pin_prompt_floor"));
    if (!QFileInfo(floorProgram).isExecutable()) {
        std::fprintf(stderr, "bench_pin_prompt: %s is not built\n", qPrintable(floorProgram));
        return 1;
    }
    const QProcessEnvironment environment = Prompt::childEnvironment();
    const int reps = Prompt::repetitions();

    Bench::Measurement time;
    time.name = QStringLiteral("Time to the PIN prompt, simulated card");
    time.unit = QStringLiteral("ms");
    time.compare = Bench::Compare::Ratio;
    time.target = 1.5;
    Bench::Measurement memory;
    memory.name = QStringLiteral("Memory with the PIN prompt up");
    memory.unit = QStringLiteral("MB");
    memory.compare = Bench::Compare::Difference;
    memory.target = 3;

    QVector<QVector<double>> stageMs(int(std::size(kStages)));
    QVector<double> floorAppMs, floorBuiltMs, floorShownMs;
    int failures = 0;

    for (int rep = 0; rep < reps; ++rep) {
        double floorMs = -1, pluginMs = -1;
        qint64 floorKb = -1, pluginKb = -1;
        // Alternate which one goes first, so that neither always follows the other.
        for (int turn = 0; turn < 2; ++turn) {
            const bool plugin = (rep + turn) % 2 == 1;
            Prompt::ChildRun child(plugin ? self : floorProgram,
                                   plugin ? QStringList{QStringLiteral("--child")} : QStringList(),
                                   environment);
            if (plugin) {
                const QString settings = child.filePath(QStringLiteral("settings.ini"));
                Prompt::writeHostSettings(settings);
                child.addArguments({QStringLiteral("--settings"), settings});
            }
            if (!child.start() || !child.finish(60000)) {
                std::fprintf(stderr, "bench_pin_prompt: repetition %d, %s: %s\n", rep + 1,
                             plugin ? "plugin" : "floor", qPrintable(child.error()));
                ++failures;
                continue;
            }
            const double shown = child.stageUs(QStringLiteral("shown")) / 1000.0;
            if (plugin) {
                pluginMs = shown;
                pluginKb = child.rssKb();
                qint64 previous = 0;
                for (int i = 0; i < int(std::size(kStages)); ++i) {
                    const qint64 at = child.stageUs(QString::fromLatin1(kStages[i].stage));
                    stageMs[i].append(at < 0 ? -1 : (at - previous) / 1000.0);
                    if (at >= 0)
                        previous = at;
                }
            } else {
                floorMs = shown;
                floorKb = child.rssKb();
                const qint64 appUs = child.stageUs(QStringLiteral("app"));
                const qint64 builtUs = child.stageUs(QStringLiteral("built"));
                floorAppMs.append(appUs / 1000.0);
                floorBuiltMs.append((builtUs - appUs) / 1000.0);
                floorShownMs.append((child.stageUs(QStringLiteral("shown")) - builtUs) / 1000.0);
            }
        }
        if (floorMs < 0 || pluginMs < 0)
            continue;
        time.floor.append(floorMs);
        time.plugin.append(pluginMs);
        memory.floor.append(megabytes(floorKb));
        memory.plugin.append(megabytes(pluginKb));
        std::fprintf(stderr,
                     "bench_pin_prompt: repetition %d/%d: floor %.1f ms %.1f MB, plugin %.1f ms %.1f MB "
                     "(x%.2f, +%.1f MB)\n",
                     rep + 1, reps, floorMs, megabytes(floorKb), pluginMs, megabytes(pluginKb),
                     pluginMs / floorMs, megabytes(pluginKb - floorKb));
    }

    for (int i = 0; i < int(std::size(kStages)); ++i)
        time.details.insert(QStringLiteral("plugin, ms: %1").arg(QLatin1String(kStages[i].what)),
                            toArray(stageMs.at(i)));
    time.details.insert(QStringLiteral("floor, ms: 1 process start to QApplication"), toArray(floorAppMs));
    time.details.insert(QStringLiteral("floor, ms: 2 dialog built (its Show)"), toArray(floorBuiltMs));
    time.details.insert(QStringLiteral("floor, ms: 3 dialog built to its first paint"),
                        toArray(floorShownMs));
    time.details.insert(QStringLiteral("shown"), QStringLiteral("the dialog's first QEvent::Paint"));
    if (failures)
        time.details.insert(QStringLiteral("failed children"), failures);
    memory.details.insert(QStringLiteral("measured"), QStringLiteral("VmRSS once the first paint is done"));

    if (!Bench::writeResults(QStringLiteral("bench_pin_prompt"), {time, memory}))
        return 1;
    return failures || time.plugin.isEmpty() ? 1 : 0;
}
