/*
 * Turns benchmark samples into summary figures and carries measurements to and from JSON files.
 * Samples stay raw in the files: toJson() stores the floor and plugin lists as they are, and the
 * median and percentiles come from a separate call to spreadOf(). writeResults() and readResults()
 * wrap the per-measurement conversions in one root object whose "benchmarks" array holds the list,
 * so a key changed in toJson() must change in fromJson() too.
 */
#include "BenchResult.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Bench {

namespace {

QJsonArray toArray(const QVector<double>& values)
{
    QJsonArray array;
    for (double v : values)
        array.append(v);
    return array;
}

QVector<double> fromArray(const QJsonArray& array)
{
    QVector<double> values;
    values.reserve(array.size());
    // An entry that is not a number becomes 0 rather than being dropped, so the sample count is
    // kept.
    for (const QJsonValue& v : array)
        values.append(v.toDouble());
    return values;
}

const char* compareName(Compare c)
{
    switch (c) {
    case Compare::Ratio:
        return "ratio";
    case Compare::Difference:
        return "difference";
    case Compare::Value:
        return "value";
    }
    // Reached only by a value outside the enumerators; fromJson() falls back to Ratio as well.
    return "ratio";
}

} // namespace

Measurement measurement(const QString& name, const QString& unit, Compare compare)
{
    Measurement m;
    m.name = name;
    m.unit = unit;
    m.compare = compare;
    return m;
}

Measurement measurement(const QString& name, const QString& unit, Compare compare, double target)
{
    Measurement m = measurement(name, unit, compare);
    // The flag keeps a target of 0 distinct from having no target.
    m.hasTarget = true;
    m.target = target;
    return m;
}

// Interpolates linearly between the two nearest ranks. The values must be in ascending order and p
// within 0 to 1, or the index leaves the list. For five values and p = 0.95, pos is 3.8, so the
// result lies 0.8 of the way from the fourth value to the fifth. An empty list gives 0.
double percentile(QVector<double> sorted, double p)
{
    if (sorted.isEmpty())
        return 0;
    const double pos = p * (sorted.size() - 1);
    const int lo = int(std::floor(pos));
    const int hi = int(std::ceil(pos));
    const double frac = pos - lo;
    return sorted.at(lo) + (sorted.at(hi) - sorted.at(lo)) * frac;
}

// Sorts its own copy, so the caller's samples keep their order.
Spread spreadOf(QVector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    Spread s;
    s.median = percentile(samples, 0.5);
    s.low = percentile(samples, 0.05);
    s.high = percentile(samples, 0.95);
    return s;
}

QString resultsDir()
{
    const QByteArray env = qgetenv("DEVMGR_BENCH_OUT");
    // A variable set to nothing counts as unset.
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(DEVMGR_BUILD_DIR "/bench/results");
}

QJsonObject toJson(const Measurement& m)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), m.name);
    o.insert(QStringLiteral("unit"), m.unit);
    o.insert(QStringLiteral("compare"), QString::fromLatin1(compareName(m.compare)));
    // The key is left out without a target, because fromJson() takes a numeric "target" as the
    // sign that there is one.
    if (m.hasTarget)
        o.insert(QStringLiteral("target"), m.target);
    if (!m.missedNote.isEmpty())
        o.insert(QStringLiteral("missed_note"), m.missedNote);
    o.insert(QStringLiteral("floor"), toArray(m.floor));
    o.insert(QStringLiteral("plugin"), toArray(m.plugin));
    if (!m.details.isEmpty())
        o.insert(QStringLiteral("details"), m.details);
    return o;
}

Measurement fromJson(const QJsonObject& o)
{
    Measurement m;
    m.name = o.value(QStringLiteral("name")).toString();
    m.unit = o.value(QStringLiteral("unit")).toString();
    const QString compare = o.value(QStringLiteral("compare")).toString();
    m.compare = compare == QLatin1String("difference") ? Compare::Difference
                : compare == QLatin1String("value")    ? Compare::Value
                                                       : Compare::Ratio;
    m.hasTarget = o.value(QStringLiteral("target")).isDouble();
    m.target = o.value(QStringLiteral("target")).toDouble();
    m.missedNote = o.value(QStringLiteral("missed_note")).toString();
    m.floor = fromArray(o.value(QStringLiteral("floor")).toArray());
    m.plugin = fromArray(o.value(QStringLiteral("plugin")).toArray());
    m.details = o.value(QStringLiteral("details")).toObject();
    return m;
}

bool writeResults(const QString& file, const QVector<Measurement>& measurements)
{
    const QString dir = resultsDir();
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "bench: cannot create %s\n", qPrintable(dir));
        return false;
    }
    QJsonArray list;
    for (const Measurement& m : measurements)
        list.append(toJson(m));
    QJsonObject root;
    root.insert(QStringLiteral("benchmarks"), list);
    // QSaveFile replaces the target only in commit(), so a failed write leaves earlier results
    // intact.
    QSaveFile out(dir + QLatin1Char('/') + file + QStringLiteral(".json"));
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson()) < 0 || !out.commit()) {
        std::fprintf(stderr, "bench: cannot write %s: %s\n", qPrintable(out.fileName()),
                     qPrintable(out.errorString()));
        return false;
    }
    return true;
}

// Takes a full path, unlike writeResults(), which takes a bare name. An unreadable file, malformed
// JSON and an empty list all give an empty result.
QVector<Measurement> readResults(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
    QVector<Measurement> result;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("benchmarks")).toArray())
        result.append(fromJson(v.toObject()));
    return result;
}

} // namespace Bench
