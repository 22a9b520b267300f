// What every benchmark executable hands to the report: for each measurement
// the samples of the floor (the cheapest thing Qt does for the same job) and
// of the plugin, taken alternately in the same run, written as JSON into
// <build>/bench/results/<executable>.json. bench_report reads them all and
// prints one table.
#ifndef DEVMGR_BENCHRESULT_H
#define DEVMGR_BENCHRESULT_H

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace Bench {

enum class Compare {
    Ratio,      // plugin / floor, repetition by repetition; target: the highest ratio
    Difference, // plugin - floor, repetition by repetition; target: the largest difference
    Value       // the plugin's samples alone; target: the highest value
};

struct Measurement
{
    QString name;
    QString unit;
    Compare compare = Compare::Ratio;
    // The median of the ratio, the difference or the value must not exceed
    // the target; without one the row is only reported.
    bool hasTarget = false;
    double target = 0;
    // Printed under the table when the target is missed: the measured
    // cause, where it is known.
    QString missedNote;
    QVector<double> floor;
    QVector<double> plugin;
    // Anything else worth printing under the table: where the time goes,
    // lost and reordered counts, ... Numbers, strings or arrays of numbers
    // (an array prints as its median).
    QJsonObject details;
};

Measurement measurement(const QString& name, const QString& unit, Compare compare);
Measurement measurement(const QString& name, const QString& unit, Compare compare, double target);

// Median and the 90 % interval (5th and 95th percentile, interpolated).
struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
};
Spread spreadOf(QVector<double> samples);
double percentile(QVector<double> sorted, double p); // p in [0, 1], sorted input

// Where results go: $DEVMGR_BENCH_OUT if set, else <build>/bench/results.
QString resultsDir();

// Writes <resultsDir>/<file>.json with every measurement. Returns false
// (and says why on stderr) when the file cannot be written.
bool writeResults(const QString& file, const QVector<Measurement>& measurements);

// Reads one results file; empty on error.
QVector<Measurement> readResults(const QString& path);

QJsonObject toJson(const Measurement& m);
Measurement fromJson(const QJsonObject& o);

} // namespace Bench

#endif // DEVMGR_BENCHRESULT_H
