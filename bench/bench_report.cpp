// The benchmarks' report: reads every results file the benchmarks wrote
// (<build>/bench/results/*.json), prints one table (for each measurement the
// floor, the plugin, their ratio or difference, each as the median and the
// 90 % interval of its repetitions, and the target), and writes the same as
// <build>/bench/bench.json and the latency distribution as
// <build>/bench/latency.png, drawn with Qt's own painter.
#include "BenchResult.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Bench::Compare;
using Bench::Measurement;
using Bench::Spread;

// Whole numbers get no decimals, others fewer the larger they are: 3 gives "3", 3.14159 "3.14",
// 123.456 "123.5" and 1234.6 "1235". The size is judged without the sign. The bound of 1e9 keeps
// the cast to qint64 far inside its range; larger whole numbers take the branch for 1000 and up.
QString number(double v)
{
    const double a = std::fabs(v);
    if (v == std::floor(v) && a < 1e9)
        return QString::number(qint64(v));
    if (a >= 1000)
        return QString::number(v, 'f', 0);
    if (a >= 100)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'f', 2);
}

// The interval is left out when it has no width, as with a single sample or equal ones. A median
// of 1.5 between 1.25 and 2 reads "1.50 (1.25-2)".
QString spreadText(const Spread& s)
{
    if (s.low == s.high)
        return number(s.median);
    return QStringLiteral("%1 (%2-%3)").arg(number(s.median), number(s.low), number(s.high));
}

// Ratio or difference, repetition by repetition.
QVector<double> compared(const Measurement& m)
{
    // Pairs the samples by index and ignores the tail of the longer list. A ratio whose floor is
    // not above 0 is dropped, so the result can be shorter: floor 10, 0, 20 and plugin 15, 5, 24
    // give 1.5 and 1.2. Compare::Value gives an empty list.
    QVector<double> out;
    const int n = qMin(m.floor.size(), m.plugin.size());
    for (int i = 0; i < n; ++i) {
        if (m.compare == Compare::Ratio && m.floor.at(i) > 0)
            out.append(m.plugin.at(i) / m.floor.at(i));
        else if (m.compare == Compare::Difference)
            out.append(m.plugin.at(i) - m.floor.at(i));
    }
    return out;
}

// A measurement with its figures worked out once, so that the table, the list of missed targets,
// the JSON and the exit code all rest on the same judgement.
struct Row
{
    Measurement m;
    // Tells whether `floor` holds a figure: the spread is filled in even from an empty list.
    // hasCompared does the same for comparedSpread.
    bool hasFloor = false;
    Spread floor;
    Spread plugin;
    bool hasCompared = false;
    Spread comparedSpread;
    QString target;
    QString verdict; // "met", "MISSED by ..." or "" without a target
    // Stays false for a measurement without a target, so such a one cannot fail the run.
    bool missed = false;
};

Row rowOf(const Measurement& m)
{
    Row r;
    r.m = m;
    r.hasFloor = !m.floor.isEmpty();
    r.floor = Bench::spreadOf(m.floor);
    r.plugin = Bench::spreadOf(m.plugin);
    // The spread is taken over the single ratios or differences. Their median is in general not
    // the ratio or difference of the two medians.
    const QVector<double> c = compared(m);
    r.hasCompared = !c.isEmpty();
    r.comparedSpread = Bench::spreadOf(c);
    if (m.hasTarget) {
        double judged = 0;
        // Goes right behind the amount in the verdict: " ms" with its space, but "x" without one
        // for a ratio.
        QString unit = QLatin1Char(' ') + m.unit;
        switch (m.compare) {
        case Compare::Ratio:
            r.target = QStringLiteral("<= %1x").arg(m.target);
            judged = r.comparedSpread.median;
            unit = QStringLiteral("x");
            break;
        case Compare::Difference:
            r.target = QStringLiteral("<= %1 %2").arg(m.target).arg(m.unit);
            judged = r.comparedSpread.median;
            break;
        // Judged by the plugin's median alone, so this kind needs no floor.
        case Compare::Value:
            r.target = QStringLiteral("<= %1 %2").arg(m.target).arg(m.unit);
            judged = r.plugin.median;
            break;
        }
        // A ratio or difference needs at least one usable pair, a plain value at least one plugin
        // sample. Without them `judged` says nothing, and the target counts as missed instead of
        // passing unseen.
        const bool measured = (r.hasCompared || m.compare == Compare::Value) && !m.plugin.isEmpty();
        // A median equal to the target meets it. A target of 1.5 and a median of 1.75 give "MISSED
        // by 0.25x".
        r.missed = !measured || judged > m.target;
        if (!measured)
            r.verdict = QStringLiteral("MISSED (no sample)");
        else if (r.missed)
            r.verdict = QStringLiteral("MISSED by %1%2").arg(number(judged - m.target), unit);
        else
            r.verdict = QStringLiteral("met");
    }
    return r;
}

QString pad(const QString& s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '));
}

QJsonObject spreadJson(const Spread& s)
{
    QJsonObject o;
    o.insert(QStringLiteral("median"), s.median);
    o.insert(QStringLiteral("p5"), s.low);
    o.insert(QStringLiteral("p95"), s.high);
    return o;
}

// Makes one line of text from a detail of any kind: an array is taken as samples and summed up, a
// number is shortened, a string is kept. Other kinds, such as an object, give an empty text.
QString detailText(const QJsonValue& v)
{
    if (v.isArray()) {
        QVector<double> samples;
        for (const QJsonValue& x : v.toArray())
            samples.append(x.toDouble());
        return spreadText(Bench::spreadOf(samples));
    }
    if (v.isDouble())
        return number(v.toDouble());
    return v.toString();
}

// The latency distribution: share of events per bin on a log time axis.
bool drawLatency(const QJsonObject& histogram, const QString& file)
{
    // N edges go with N + 1 bins: bin i lies between edge i - 1 and edge i, the first bin below
    // all edges and the last above them. Keys that are not there give empty arrays, which the
    // check below turns into false before anything is drawn.
    const QJsonArray edges = histogram.value(QStringLiteral("edges_us")).toArray();
    const QJsonArray floorBins = histogram.value(QStringLiteral("floor")).toArray();
    const QJsonArray pluginBins = histogram.value(QStringLiteral("plugin")).toArray();
    if (edges.size() < 2 || floorBins.size() != edges.size() + 1 || pluginBins.size() != edges.size() + 1)
        return false;

    const QSize size(960, 540);
    const QRect plot(80, 50, size.width() - 110, size.height() - 120);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The axis needs a first edge above 0 and a last edge that differs from it; otherwise the
    // logarithm or the division in xOf has no usable value.
    const double lo = std::log10(edges.first().toDouble());
    const double hi = std::log10(edges.last().toDouble());
    // Equal factors take equal widths. With edges from 1 to 10,000 us, 100 us lies halfway: 80 + 2
    // / 4 * 850 = 505.
    auto xOf = [&](double us) { return plot.left() + (std::log10(us) - lo) / (hi - lo) * plot.width(); };

    // Shares instead of counts make the two curves comparable when their numbers of events differ.
    // Without events all shares are 0, which avoids a division by zero.
    auto shares = [](const QJsonArray& bins) {
        double total = 0;
        for (const QJsonValue& b : bins)
            total += b.toDouble();
        QVector<double> s;
        for (const QJsonValue& b : bins)
            s.append(total > 0 ? b.toDouble() / total : 0);
        return s;
    };
    const QVector<double> floorShare = shares(floorBins);
    const QVector<double> pluginShare = shares(pluginBins);
    // The vertical scale ends at the largest share of either curve but covers at least 1 %, so yOf
    // does not divide by zero when all bins are empty. The two outer bins count here too, although
    // they are not drawn.
    double top = 0.01;
    for (int i = 0; i < floorShare.size(); ++i)
        top = qMax(top, qMax(floorShare.at(i), pluginShare.at(i)));
    // Subtracted from the bottom, because y grows downwards in Qt.
    auto yOf = [&](double share) { return plot.bottom() - share / top * plot.height(); };

    p.setPen(QPen(Qt::lightGray, 1));
    // One line for each power of ten. The label needs a black pen, so the grey one is set again
    // for the next line.
    for (double us = 1; us <= edges.last().toDouble(); us *= 10) {
        const double x = xOf(us);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(x - 40, plot.bottom() + 6, 80, 20), Qt::AlignHCenter | Qt::AlignTop,
                   us >= 1000 ? QStringLiteral("%1 ms").arg(us / 1000) : QStringLiteral("%1 us").arg(us));
        p.setPen(QPen(Qt::lightGray, 1));
    }
    p.setPen(Qt::black);
    p.drawRect(plot);
    p.drawText(QRectF(plot.left(), size.height() - 40, plot.width(), 24), Qt::AlignHCenter,
               QStringLiteral("latency from callback entry to dispatcher entry (log scale)"));
    p.drawText(QRectF(10, plot.top(), 65, 20), Qt::AlignRight,
               QStringLiteral("%1 %").arg(top * 100, 0, 'f', 1));
    p.drawText(QRectF(10, plot.bottom() - 20, 65, 20), Qt::AlignRight, QStringLiteral("0 %"));
    QFont title = p.font();
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(0, 12, size.width(), 28), Qt::AlignHCenter,
               QStringLiteral("Event latency at 10,000 events/s: share of events per bin"));
    p.setFont(QFont());

    // Draws one curve and its legend entry. The outer bins have no middle on this axis and are
    // left out, so the shares drawn can add up to less than 1.
    auto curve = [&](const QVector<double>& share, const QColor& color, const QString& label, int legendRow) {
        QPainterPath path;
        for (int i = 1; i < edges.size(); ++i) {
            // The geometric mean is the middle of a bin on a log axis: edges of 10 and 1000 us
            // give 100 us, not 505.
            const double mid = std::sqrt(edges.at(i - 1).toDouble() * edges.at(i).toDouble());
            const QPointF point(xOf(mid), yOf(share.at(i)));
            // The first point has to be a move; otherwise the path would begin with a line from
            // (0, 0).
            if (i == 1)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        p.setPen(QPen(color, 2));
        p.drawPath(path);
        const QPointF legend(plot.right() - 260, plot.top() + 20 + legendRow * 22);
        p.drawLine(legend, legend + QPointF(30, 0));
        p.setPen(Qt::black);
        p.drawText(legend + QPointF(38, 5), label);
    };
    curve(floorShare, QColor(0x1f, 0x77, 0xb4), QStringLiteral("floor: queued signal"), 0);
    curve(pluginShare, QColor(0xd6, 0x27, 0x28), QStringLiteral("plugin"), 1);
    // Painting is ended before the image is saved, while the painter still exists.
    p.end();
    return image.save(file, "PNG");
}

} // namespace

// BENCH_ENFORCE=0: the targets are reported, a missed one does not fail
// the run (CI on a shared machine, whose timings are not the benchmark's).
bool enforced()
{
    // Just the exact value "0" turns enforcement off. An unset or empty variable, or a word such
    // as "false", leaves it on.
    return qgetenv("BENCH_ENFORCE") != "0";
}

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform when it is made. The
    // offscreen platform lets the report draw its text without a display; a platform already set
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir results(Bench::resultsDir());
    // The parent of the results directory, so bench.json is not written among the files that the
    // next run reads.
    const QDir out(QFileInfo(results.absolutePath()).absolutePath());
    // Sorted by name, so the rows keep their order from run to run.
    const QStringList files = results.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "bench_report: no results in %s\n", qPrintable(results.absolutePath()));
        return 1;
    }

    QVector<Row> rows;
    for (const QString& file : files) {
        const QVector<Measurement> list = Bench::readResults(results.filePath(file));
        // An unreadable file is reported and passed over; it does not fail the run by itself.
        if (list.isEmpty())
            std::fprintf(stderr, "bench_report: nothing readable in %s\n", qPrintable(file));
        for (const Measurement& m : list)
            rows.append(rowOf(m));
    }

    // The table.
    const QStringList head = {QStringLiteral("benchmark"),
                              QStringLiteral("unit"),
                              QStringLiteral("floor"),
                              QStringLiteral("plugin"),
                              QStringLiteral("plugin vs floor"),
                              QStringLiteral("target"),
                              QStringLiteral("")};
    // All cells are made before the first is printed, since a column's width depends on its
    // longest text in any row.
    QVector<QStringList> cells;
    for (const Row& r : rows) {
        QString vs;
        if (r.hasCompared)
            vs = (r.m.compare == Compare::Ratio ? QStringLiteral("x ") : QStringLiteral("+ ")) +
                 spreadText(r.comparedSpread);
        cells.append({r.m.name, r.m.unit, r.hasFloor ? spreadText(r.floor) : QStringLiteral("-"),
                      r.m.plugin.isEmpty() ? QStringLiteral("no sample") : spreadText(r.plugin),
                      vs.isEmpty() ? QStringLiteral("-") : vs,
                      r.target.isEmpty() ? QStringLiteral("-") : r.target, r.verdict});
    }
    QVector<int> widths(head.size(), 0);
    for (int c = 0; c < head.size(); ++c) {
        widths[c] = head.at(c).size();
        for (const QStringList& row : cells)
            widths[c] = qMax(widths[c], row.at(c).size());
    }
    auto printRow = [&](const QStringList& row) {
        QString line;
        // The last column gets no gap behind it, and trimmed() takes off the padding that an empty
        // verdict leaves.
        for (int c = 0; c < row.size(); ++c)
            line += pad(row.at(c), widths[c]) + (c + 1 < row.size() ? QStringLiteral("  ") : QString());
        std::printf("%s\n", qPrintable(line.trimmed()));
    };
    std::printf("Each figure: median (5th-95th percentile) of the repetitions; floor and plugin measured\n"
                "alternately in the same run; \"plugin vs floor\" is taken repetition by repetition. The\n"
                "latency figures are one value each, over every event of every repetition.\n\n");
    printRow(head);
    QStringList rule;
    for (int w : widths)
        rule.append(QString(w, QLatin1Char('-')));
    printRow(rule);
    for (const QStringList& row : cells)
        printRow(row);

    // Details under the table.
    bool printedHeading = false;
    // Picked out of the details on the way, since it is meant for the picture and not for a line
    // of text. If several measurements carry one, the last is drawn.
    QJsonObject histogram;
    for (const Row& r : rows) {
        QStringList lines;
        for (auto it = r.m.details.begin(); it != r.m.details.end(); ++it) {
            if (it.key() == QLatin1String("latency_histogram")) {
                histogram = it.value().toObject();
                continue;
            }
            lines.append(QStringLiteral("    %1: %2").arg(it.key(), detailText(it.value())));
        }
        if (lines.isEmpty())
            continue;
        // The heading waits for the first measurement that has details, so it is not printed over
        // nothing.
        if (!printedHeading) {
            std::printf("\nDetails\n");
            printedHeading = true;
        }
        std::printf("  %s (%d repetitions)\n%s\n", qPrintable(r.m.name), int(r.m.plugin.size()),
                    qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // The missed targets, each with its measured cause where one is known.
    int missed = 0;
    for (const Row& r : rows)
        missed += r.missed ? 1 : 0;
    if (missed) {
        std::printf("\nMissed targets\n");
        for (const Row& r : rows) {
            if (!r.missed)
                continue;
            std::printf("  %s: %s (target %s)\n", qPrintable(r.m.name), qPrintable(r.verdict),
                        qPrintable(r.target));
            if (!r.m.missedNote.isEmpty())
                std::printf("    cause: %s\n", qPrintable(r.m.missedNote));
        }
    }
    // Measurements without a target are in neither of the two counts.
    std::printf(
        "\nTargets: %d of %d met; %s\n",
        int(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.m.hasTarget && !r.missed; })),
        int(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.m.hasTarget; })),
        enforced() ? "a missed target fails the run"
                   : "reported only (BENCH_ENFORCE=0): a missed target does not fail the run");

    // The same as JSON.
    QJsonArray list;
    for (const Row& r : rows) {
        QJsonObject o = Bench::toJson(r.m);
        if (r.hasFloor)
            o.insert(QStringLiteral("floor_spread"), spreadJson(r.floor));
        // Written even without samples, unlike the floor's and the compared spread, which are left
        // out when there is nothing behind them.
        o.insert(QStringLiteral("plugin_spread"), spreadJson(r.plugin));
        if (r.hasCompared)
            o.insert(r.m.compare == Compare::Ratio ? QStringLiteral("ratio_spread")
                                                   : QStringLiteral("difference_spread"),
                     spreadJson(r.comparedSpread));
        // A verdict exists just where there is a target, so without one the key is absent and not
        // false.
        if (!r.verdict.isEmpty())
            o.insert(QStringLiteral("target_met"), !r.missed);
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("when"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    root.insert(QStringLiteral("machine"), QStringLiteral("%1, %2 logical cores")
                                               .arg(QSysInfo::prettyProductName())
                                               .arg(QThread::idealThreadCount()));
    root.insert(QStringLiteral("benchmarks"), list);
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failure on
    // the way leaves an earlier bench.json as it was. The || chain commits just after a successful
    // open and write.
    QSaveFile json(out.filePath(QStringLiteral("bench.json")));
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(root).toJson()) < 0 || !json.commit()) {
        std::fprintf(stderr, "bench_report: cannot write %s\n", qPrintable(json.fileName()));
        return 1;
    }
    std::printf("\nWritten: %s\n", qPrintable(json.fileName()));
    // The picture is an extra: if it cannot be drawn, that is reported, but the exit code stays as
    // the targets decide.
    if (!histogram.isEmpty()) {
        const QString png = out.filePath(QStringLiteral("latency.png"));
        if (drawLatency(histogram, png))
            std::printf("Written: %s\n", qPrintable(png));
        else
            std::fprintf(stderr, "bench_report: could not draw %s\n", qPrintable(png));
    }
    return missed && enforced() ? 1 : 0;
}
