// Event intake: how fast the plugin takes the device's events, against the
// cheapest hand-over Qt has, in the same process and run, alternately.
//
// Floor: a bare queued int signal from a worker thread to a GUI-thread slot.
// Plugin: power reports (6616, the data word a sequence number) sent through
// the SDK stand-in from a thread of ours, delivered by the stand-in's event
// thread to the plugin (loaded through QPluginLoader and started as the host
// starts it) and observed as the host's BroadcastNotification(854, n, 0).
//
// Two loads: full speed (BENCH_EVENTS, 100,000 events, us per event from
// the first send to the last arrival) and a steady 10,000 events/s for
// BENCH_STEADY_MS (latency from callback entry to dispatcher entry: for the
// plugin, from a callback of ours registered on the device-manager channel
// just before the plugin's own, to the host's notification; for the floor,
// from the emission to the slot). Lost and reordered arrivals are counted.
#include "BenchResult.h"
#include "HostFixture.h"

#include "HostControl.h"
#include "IDeviceMgr.h"
#include "OrvaSdk.h"
#include "PluginInterfaces.h"
#include "SdkControl.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QPluginLoader>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Send stamps, indexed by sequence number, written on the sending side and
// read by the GUI thread as each arrival comes in.
struct Stamps
{
    explicit Stamps(int n) : sent(new std::atomic<qint64>[size_t(n)]), count(n)
    {
        for (int i = 0; i < n; ++i)
            sent[i].store(0, std::memory_order_relaxed);
    }
    std::unique_ptr<std::atomic<qint64>[]> sent;
    int count;
};

// What the GUI thread sees of one run.
struct Arrivals
{
    int expected = 0;
    int received = 0;
    int reordered = 0;
    int next = 0;
    qint64 lastNs = 0;
    std::vector<double> latencyUs;

    void take(int seq, const Stamps* stamps)
    {
        const qint64 now = nowNs();
        if (seq != next)
            ++reordered;
        next = seq + 1;
        ++received;
        lastNs = now;
        if (stamps && seq >= 0 && seq < stamps->count) {
            const qint64 sent = stamps->sent[seq].load(std::memory_order_acquire);
            if (sent > 0)
                latencyUs.push_back((now - sent) / 1000.0);
        }
    }
};

// The floor's receiving end.
class FloorReceiver : public QObject
{
    Q_OBJECT
public:
    Arrivals* arrivals = nullptr;
    const Stamps* stamps = nullptr;
public slots:
    void onTick(int seq)
    {
        if (arrivals)
            arrivals->take(seq, stamps);
    }
};

class FloorSender : public QObject
{
    Q_OBJECT
signals:
    void tick(int seq);
};

// The stand-in's callback of ours, ahead of the plugin's: it stamps the
// callback entry of each power report.
std::atomic<Stamps*> g_pluginStamps{nullptr};

int stampCallback(int event, void* data)
{
    Stamps* stamps = g_pluginStamps.load(std::memory_order_acquire);
    if (!stamps || event != ORVA_EVENT_DEV_POWER_MGR || !data)
        return 1;
    qint32 seq = 0;
    std::memcpy(&seq, data, sizeof seq);
    if (seq >= 0 && seq < stamps->count)
        stamps->sent[seq].store(nowNs(), std::memory_order_release);
    return 1;
}

// Runs the GUI loop until every event arrived or nothing came for 10 s.
void waitForArrivals(const Arrivals& arrivals)
{
    QElapsedTimer quiet;
    quiet.start();
    int seen = arrivals.received;
    while (arrivals.received < arrivals.expected) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (arrivals.received != seen) {
            seen = arrivals.received;
            quiet.restart();
        } else if (quiet.elapsed() > 10000) {
            break;
        }
    }
}

// Sends n events from a thread of its own, at full speed (periodNs 0) or one
// every periodNs on a fixed schedule. stampOnSend: the sender stamps each
// event just before it sends it.
template <typename Send> std::thread startSender(int n, qint64 periodNs, Stamps* stampOnSend, Send send)
{
    return std::thread([=] {
        const qint64 start = nowNs();
        for (int i = 0; i < n; ++i) {
            if (periodNs > 0) {
                const qint64 due = start + i * periodNs;
                std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(due)));
            }
            if (stampOnSend)
                stampOnSend->sent[i].store(nowNs(), std::memory_order_release);
            send(i);
        }
    });
}

struct RunResult
{
    double usPerEvent = 0;
    int lost = 0;
    int reordered = 0;
    std::vector<double> latencyUs;
};

RunResult resultOf(Arrivals& arrivals, qint64 startNs, int n)
{
    RunResult r;
    r.usPerEvent = (arrivals.lastNs - startNs) / 1000.0 / n;
    r.lost = n - arrivals.received;
    r.reordered = arrivals.reordered;
    r.latencyUs = std::move(arrivals.latencyUs);
    return r;
}

class IntakeBench : public QObject
{
    Q_OBJECT
public:
    bool startPlugin();
    void stopPlugin();
    RunResult runFloor(int n, qint64 periodNs);
    RunResult runPlugin(int n, qint64 periodNs);

private:
    void onNotified(const QString&, unsigned int msg, quintptr wParam, quintptr)
    {
        if (msg == 854 && m_arrivals)
            m_arrivals->take(int(wParam), m_stamps);
    }

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    QPluginLoader m_loader;
    IUIPlugin* m_ui = nullptr;
    Arrivals* m_arrivals = nullptr;
    const Stamps* m_stamps = nullptr;
};

bool IntakeBench::startPlugin()
{
    HostStub::reset();
    OrvaSim::reset();
    HostFixture::useDirectory(m_dir);
    m_host.create(QSize(800, 600));
    connect(m_host.notify, &HostStub::NotifyService::notified, this, &IntakeBench::onNotified);

    // Ours first, so that it runs just before the plugin's callback.
    if (ORVA_DevSrv_RegisterDevMgrCallback(&stampCallback) != ORVA_ERROR_SUCCESS) {
        std::fprintf(stderr, "bench_event_intake: cannot register a device-manager callback\n");
        return false;
    }
    m_loader.setFileName(QStringLiteral(DEVMGR_PLUGIN_FILE));
    if (!m_loader.load()) {
        std::fprintf(stderr, "bench_event_intake: %s\n", qPrintable(m_loader.errorString()));
        return false;
    }
    m_ui = qobject_cast<IUIPlugin*>(m_loader.instance());
    INotify* notify = qobject_cast<INotify*>(m_loader.instance());
    if (!m_ui || !notify || !m_ui->Init()) {
        std::fprintf(stderr, "bench_event_intake: the plugin did not start\n");
        return false;
    }
    QRect rect;
    m_ui->ShowWindow(m_host.frame, rect);
    notify->Notify(258, 0, 0);

    OrvaSim::DeviceModel card;
    QString error;
    if (!OrvaSim::loadPreset(QStringLiteral(ORVASIM_PRESET_DIR "/plain-sim.json"), &card, &error)) {
        std::fprintf(stderr, "bench_event_intake: %s\n", qPrintable(error));
        return false;
    }
    OrvaSim::plugDevice(card);
    // Let the card's start-up settle before anything is measured.
    for (int i = 0; i < 20; ++i) {
        OrvaSim::waitForEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return OrvaSim::hasCurrentDevice();
}

void IntakeBench::stopPlugin()
{
    ORVA_DevSrv_UnRegisterDevMgrCallback(&stampCallback);
    if (m_ui) {
        m_ui->UnSDKRegisterEvent();
        m_ui->OnDestroy();
    }
    m_host.release();
}

RunResult IntakeBench::runFloor(int n, qint64 periodNs)
{
    FloorSender sender;
    FloorReceiver receiver;
    connect(&sender, &FloorSender::tick, &receiver, &FloorReceiver::onTick, Qt::QueuedConnection);
    Arrivals arrivals;
    arrivals.expected = n;
    arrivals.latencyUs.reserve(size_t(n));
    Stamps stamps(n);
    receiver.arrivals = &arrivals;
    receiver.stamps = &stamps;

    const qint64 start = nowNs();
    std::thread thread = startSender(n, periodNs, &stamps, [&sender](int i) { emit sender.tick(i); });
    waitForArrivals(arrivals);
    thread.join();
    QCoreApplication::processEvents();

    return resultOf(arrivals, start, n);
}

RunResult IntakeBench::runPlugin(int n, qint64 periodNs)
{
    Arrivals arrivals;
    arrivals.expected = n;
    arrivals.latencyUs.reserve(size_t(n));
    Stamps stamps(n);
    m_arrivals = &arrivals;
    m_stamps = &stamps;
    g_pluginStamps.store(&stamps, std::memory_order_release);

    const qint64 start = nowNs();
    std::thread thread = startSender(n, periodNs, nullptr, [](int i) { OrvaSim::powerReport(i); });
    waitForArrivals(arrivals);
    thread.join();
    OrvaSim::waitForEvents();
    QCoreApplication::processEvents();
    g_pluginStamps.store(nullptr, std::memory_order_release);
    m_arrivals = nullptr;
    m_stamps = nullptr;

    return resultOf(arrivals, start, n);
}

double quantile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return Bench::percentile(QVector<double>(v.begin(), v.end()), p);
}

// Latency histogram on a log scale: bin edges in us.
QJsonObject histogram(const std::vector<double>& floor, const std::vector<double>& plugin)
{
    QVector<double> edges;
    for (double e = 1; e <= 100000; e *= 1.25)
        edges.append(e);
    auto count = [&edges](const std::vector<double>& samples) {
        QVector<int> bins(edges.size() + 1, 0);
        for (double s : samples) {
            const int i = int(std::upper_bound(edges.begin(), edges.end(), s) - edges.begin());
            ++bins[i];
        }
        QJsonArray a;
        for (int b : bins)
            a.append(b);
        return a;
    };
    QJsonArray e;
    for (double d : edges)
        e.append(d);
    QJsonObject h;
    h.insert(QStringLiteral("edges_us"), e);
    h.insert(QStringLiteral("floor"), count(floor));
    h.insert(QStringLiteral("plugin"), count(plugin));
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const int reps = std::max(5, envInt("BENCH_REPS", 5));
    const int events = envInt("BENCH_EVENTS", 100000);
    const int steadyMs = envInt("BENCH_STEADY_MS", 1000);
    const int steadyRate = 10000;
    const int steadyEvents = steadyMs * steadyRate / 1000;
    const qint64 steadyPeriodNs = 1000000000LL / steadyRate;

    IntakeBench bench;
    if (!bench.startPlugin())
        return 1;

    Bench::Measurement full =
        Bench::measurement(QStringLiteral("Event intake, full speed (%1 events)").arg(events),
                           QStringLiteral("us/event"), Bench::Compare::Ratio, 1.1);
    // The latency figures are taken over every event of every repetition
    // at once: a p99 or a max of each repetition's own would hide the worst.
    const QString latency = QStringLiteral("Event latency at 10,000 events/s, all repetitions' events, ");
    const QString us = QStringLiteral("us");
    Bench::Measurement p50 =
        Bench::measurement(latency + QStringLiteral("median"), us, Bench::Compare::Value);
    Bench::Measurement p99 =
        Bench::measurement(latency + QStringLiteral("p99"), us, Bench::Compare::Value, 1000);
    Bench::Measurement pmax = Bench::measurement(latency + QStringLiteral("max"), us, Bench::Compare::Value);
    int lost[2] = {0, 0};
    int reordered[2] = {0, 0};
    std::vector<double> allLatency[2];

    auto account = [&](int who, const RunResult& r) {
        lost[who] += r.lost;
        reordered[who] += r.reordered;
    };

    for (int rep = 0; rep < reps; ++rep) {
        // Full speed, floor and plugin in turn; which goes first alternates.
        for (int turn = 0; turn < 2; ++turn) {
            const bool pluginTurn = (turn + rep) % 2 == 1;
            const RunResult r = pluginTurn ? bench.runPlugin(events, 0) : bench.runFloor(events, 0);
            (pluginTurn ? full.plugin : full.floor).append(r.usPerEvent);
            account(pluginTurn ? 1 : 0, r);
            std::fprintf(stderr, "rep %d full speed %-6s %.2f us/event (lost %d, reordered %d)\n", rep + 1,
                         pluginTurn ? "plugin" : "floor", r.usPerEvent, r.lost, r.reordered);
        }
        for (int turn = 0; turn < 2; ++turn) {
            const bool pluginTurn = (turn + rep) % 2 == 1;
            RunResult r = pluginTurn ? bench.runPlugin(steadyEvents, steadyPeriodNs)
                                     : bench.runFloor(steadyEvents, steadyPeriodNs);
            const int who = pluginTurn ? 1 : 0;
            account(who, r);
            std::fprintf(
                stderr,
                "rep %d steady     %-6s p50 %.1f us, p99 %.1f us, max %.1f us (lost %d, reordered %d)\n",
                rep + 1, pluginTurn ? "plugin" : "floor", quantile(r.latencyUs, 0.5),
                quantile(r.latencyUs, 0.99), quantile(r.latencyUs, 1.0), r.lost, r.reordered);
            allLatency[who].insert(allLatency[who].end(), r.latencyUs.begin(), r.latencyUs.end());
        }
    }
    bench.stopPlugin();

    for (int who = 0; who < 2; ++who) {
        const std::vector<double>& all = allLatency[who];
        (who ? p50.plugin : p50.floor).append(quantile(all, 0.5));
        (who ? p99.plugin : p99.floor).append(quantile(all, 0.99));
        (who ? pmax.plugin : pmax.floor).append(quantile(all, 1.0));
    }
    for (Bench::Measurement* m : {&p50, &p99, &pmax})
        m->details.insert(QStringLiteral("events"), double(allLatency[1].size()));

    for (Bench::Measurement* m : {&full, &p99}) {
        m->details.insert(QStringLiteral("floor lost"), lost[0]);
        m->details.insert(QStringLiteral("floor reordered"), reordered[0]);
        m->details.insert(QStringLiteral("plugin lost"), lost[1]);
        m->details.insert(QStringLiteral("plugin reordered"), reordered[1]);
    }
    full.details.insert(QStringLiteral("logging rules"),
                        qEnvironmentVariableIsSet("QT_LOGGING_RULES")
                            ? QString::fromLocal8Bit(qgetenv("QT_LOGGING_RULES"))
                            : QStringLiteral("Qt's default"));
    pmax.details.insert(QStringLiteral("latency_histogram"), histogram(allLatency[0], allLatency[1]));

    const bool written = Bench::writeResults(QStringLiteral("bench_event_intake"), {full, p50, p99, pmax});
    return written && lost[1] == 0 && reordered[1] == 0 ? 0 : 1;
}

#include "bench_event_intake.moc"
