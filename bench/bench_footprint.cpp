// The plugin library's footprint on disk and at load: its file size, the
// dynamic relocations the loader applies (readelf -r --use-dynamic) and the
// symbols it exports (nm -D --defined-only). One sample each, no floor.
#include "BenchResult.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <cstdio>

namespace {

// The tool's standard output, or an empty list (and a message) when it fails.
QStringList run(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess process;
    // A tool that cannot be started makes waitForFinished() return false as well, so a missing
    // program, a run over 60 s, a crash and a non-zero exit code all take the same failure path.
    process.start(program, arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    if (!*ok) {
        std::fprintf(stderr, "bench_footprint: %s %s failed: %s%s\n", qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(process.errorString()),
                     qPrintable(QString::fromLocal8Bit(process.readAllStandardError())));
        return {};
    }
    // Output that ends in a newline leaves an empty last element; the field counts the callers
    // check drop it.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'));
}

// Wraps one number as a measurement with a single plugin sample. The floor stays unset, and the
// caller adds the details.
Bench::Measurement value(const QString& name, const QString& unit, double sample)
{
    Bench::Measurement m;
    m.name = name;
    m.unit = unit;
    m.compare = Bench::Compare::Value;
    m.target = 0;
    m.plugin = {sample};
    return m;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString library = QStringLiteral(DEVMGR_PLUGIN_FILE);
    const QFileInfo file(library);
    if (!file.exists()) {
        std::fprintf(stderr, "bench_footprint: %s is not built\n", qPrintable(library));
        return 1;
    }

    bool ok = false;
    // Each relocation entry starts with its offset; the section headers and
    // column titles do not.
    int relocations = 0, relative = 0, sections = 0;
    // -W keeps readelf from fitting its lines to 80 columns, so the type in the third field is not
    // cut short.
    const QStringList relocs =
        run(QStringLiteral("readelf"),
            {QStringLiteral("-r"), QStringLiteral("--use-dynamic"), QStringLiteral("-W"), library}, &ok);
    if (!ok)
        return 1;
    for (const QString& line : relocs) {
        // An entry such as "000000003d10 000000000008 R_X86_64_RELATIVE 1139" splits into offset,
        // info, type and addend: its 12 hex digits pass the test below, and it counts as a
        // relocation and as a relative one.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (line.contains(QLatin1String("relocation section")))
            ++sections;
        bool hex = false;
        // The comma expression converts only to set hex, and the number itself is dropped. The
        // length test keeps out short words that happen to be valid hex, such as "dead".
        if (fields.size() >= 3 && fields.at(0).size() >= 8 && (fields.at(0).toULongLong(&hex, 16), hex)) {
            ++relocations;
            if (fields.at(2).endsWith(QLatin1String("_RELATIVE")))
                ++relative;
        }
    }

    const QStringList symbolLines =
        run(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), library}, &ok);
    if (!ok)
        return 1;
    QStringList symbols;
    for (const QString& line : symbolLines) {
        // A defined symbol has three fields: address, type letter and name. Names come out
        // mangled, as nm is run without -C, so they hold no spaces and stay one field.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() == 3)
            symbols << fields.at(2);
    }

    Bench::Measurement size =
        value(QStringLiteral("Plugin library file size"), QStringLiteral("KB"), double(file.size()) / 1024.0);
    size.details.insert(QStringLiteral("file"), file.fileName());
    Bench::Measurement relocationCount =
        value(QStringLiteral("Plugin library dynamic relocations"), QStringLiteral("count"), relocations);
    relocationCount.details.insert(QStringLiteral("relative (no symbol lookup)"), relative);
    // Found by subtraction: 5000 entries with 4200 relative ones give 800 here.
    relocationCount.details.insert(QStringLiteral("with a symbol"), relocations - relative);
    relocationCount.details.insert(QStringLiteral("relocation tables"), sections);
    Bench::Measurement exported = value(QStringLiteral("Plugin library exported dynamic symbols"),
                                        QStringLiteral("count"), symbols.size());
    exported.details.insert(QStringLiteral("symbols"), symbols.join(QLatin1Char(' ')));

    std::fprintf(stderr,
                 "bench_footprint: %s: %.1f KB, %d dynamic relocations (%d relative), %d exported symbols\n",
                 qPrintable(file.fileName()), double(file.size()) / 1024.0, relocations, relative,
                 int(symbols.size()));
    // The exit code reflects only whether the results were written; no size or count makes the run
    // fail.
    return Bench::writeResults(QStringLiteral("bench_footprint"), {size, relocationCount, exported}) ? 0 : 1;
}
