// The ModemManager backend in a program that made no application object
// (the probe, mm_sdk_probe.cpp, linked to the backend library alone): the
// backend cannot follow the daemon there, so every call that needs it fails
// at once, with one warning that says why, instead of waiting out its
// timeouts; once the program makes one, the backend serves it. A daemon (python-dbusmock) exports a modem, so
// that a call would have something to wait for.
#include "ModemManagerHarness.h"

#include <QtTest/QtTest>

class tst_ModemManagerWithoutApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCallFailsAtOnceWithOneWarning();

private:
    ModemManagerHarness m_harness;
};

void tst_ModemManagerWithoutApplication::initTestCase()
{
    const QString missing = ModemManagerHarness::missingMock();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("test without an application object skipped: ") + missing));
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    QVERIFY2(m_harness.startMock(&error), qPrintable(error));
    QVERIFY2(m_harness.mock(QStringLiteral("add_modem(announce=False)"), &error), qPrintable(error));
}

void tst_ModemManagerWithoutApplication::everyCallFailsAtOnceWithOneWarning()
{
    // A PIN call waits up to 17 s for the daemon and a radio call 47 s; the
    // backend's reads time out after 10 s. "At once" is well under those,
    // with room for a slow machine.
    constexpr int kAtOnceMs = 5000;
    const ModemManagerHarness::Probe probe = m_harness.runProbe({QStringLiteral("no-application")}, 120000);
    QVERIFY2(probe.ended, qPrintable(probe.errors));

    QMap<QString, QStringList> results;
    for (const QString& line : probe.lines)
        results.insert(line.section(QLatin1Char('='), 0, 0),
                       line.section(QLatin1Char('='), 1).split(QLatin1Char(' ')));
    const QString lines = probe.lines.join(QLatin1Char('\n'));
    QVERIFY2(results.value(QStringLiteral("list")) == QStringList{QStringLiteral("-1")}, qPrintable(lines));
    for (const char* call : {"register", "verify", "radio", "pin"}) {
        const QStringList result = results.value(QString::fromLatin1(call));
        QVERIFY2(result.size() == 2 && result.at(0) == QLatin1String("-1"), qPrintable(lines));
        QVERIFY2(result.at(1).toInt() < kAtOnceMs,
                 qPrintable(QStringLiteral("%1 took %2 ms").arg(call, result.at(1))));
    }
    QCOMPARE(probe.warnings.size(), 1);
    QVERIFY2(probe.warnings.at(0).contains(QLatin1String("QCoreApplication")),
             qPrintable(probe.warnings.at(0)));
    QVERIFY2(!probe.errors.contains(QLatin1String("QEventLoop")), qPrintable(probe.errors));
    // Made then, the application object lets the backend follow the daemon.
    QCOMPARE(results.value(QStringLiteral("later")), QStringList{QStringLiteral("1")});
}

QTEST_GUILESS_MAIN(tst_ModemManagerWithoutApplication)
#include "tst_ModemManagerWithoutApplication.moc"
