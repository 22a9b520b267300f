// The real ModemManager daemon for the tests, with no hardware and no system
// bus: a private dbus-daemon, the daemon in its test mode on it, and one AT
// responder per modem whose unix socket the daemon is told to probe
// (Test.SetProfile). Every process runs in a process group of its own that
// dies with the test (and is killed in stop() and in the destructor), so
// none is left behind when a test fails or crashes.
#ifndef TESTS_MODEMMANAGERHARNESS_H
#define TESTS_MODEMMANAGERHARNESS_H

#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>

#include <memory>

class HarnessProcess : public QProcess
{
public:
    using QProcess::QProcess;
    ~HarnessProcess() override;
    void killGroup();

protected:
    void setupChildProcess() override;
};

class ModemManagerHarness
{
public:
    ModemManagerHarness();
    ~ModemManagerHarness();
    ModemManagerHarness(const ModemManagerHarness&) = delete;
    ModemManagerHarness& operator=(const ModemManagerHarness&) = delete;

    // Empty when the tests can run here; else why not (for QSKIP).
    static QString missingTools();
    static QString daemonPath();

    // The private bus; its address is known before it starts, so that the
    // SDK can be pointed at it first.
    bool startBus(QString* error);
    QString busAddress() const { return m_address; }
    QDBusConnection bus() const;

    bool startDaemon(QString* error);
    // Ends the daemon and every responder.
    void stopDaemon();
    bool daemonRunning() const;
    // Stops or resumes the daemon's process (SIGSTOP/SIGCONT): a daemon
    // that hangs.
    void freezeDaemon(bool frozen);

    // A modem answering on a socket named `id`, with the responder's options
    // (see AtResponder.cpp); the daemon is told to probe it.
    bool addModem(const QString& id, const QStringList& options, QString* error);
    void closeModem(const QString& id);

    // The daemon's log of this run (information level: the AT traffic of
    // the debug level would carry the codes), for a failure's message.
    QString daemonLog() const;

    // python-dbusmock in ModemManager's place on the private bus, for a
    // peer that sends what the real daemon never would. Empty when it can
    // run here; else why not (for QSKIP).
    static QString missingMock();
    bool startMock(QString* error);
    // Runs python statements of mock_modem.py against the mock; false with
    // the client's output in *error when they fail.
    bool mock(const QString& statements, QString* error);
    void stopMock();

    // The SDK probe (mm_sdk_probe.cpp) run against the private bus.
    struct Probe
    {
        bool ended = false;   // on its own, within the time given, with status 0
        QStringList lines;    // its standard output
        QStringList warnings; // the backend's warnings on its standard error
        QString errors;       // all of its standard error
    };
    Probe runProbe(const QStringList& arguments, int timeoutMs);

    void stop();

private:
    bool waitForName(HarnessProcess& process, const QString& what, QString* error);
    void waitForNameGone();

    QTemporaryDir m_dir;
    QString m_address;
    std::unique_ptr<HarnessProcess> m_bus;
    std::unique_ptr<HarnessProcess> m_daemon;
    std::unique_ptr<HarnessProcess> m_mock;
    QMap<QString, std::shared_ptr<HarnessProcess>> m_responders;
    int m_daemonRuns = 0;
};

#endif // TESTS_MODEMMANAGERHARNESS_H
