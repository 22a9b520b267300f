// Device presets of the SDK stand-in: what a preset file sets, and how a
// broken one is refused whole with a message naming the file.
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtTest/QtTest>

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(DEVMGR_TEST_DATA "/presets/") + QLatin1String(name);
}

} // namespace

class tst_Presets : public QObject
{
    Q_OBJECT

private slots:
    void everyFieldIsRead();
    void keysTheFileLeavesOutKeepTheirValues();
    void brokenPresetIsRefusedWhole_data();
    void brokenPresetIsRefusedWhole();
    void shippedPresetsLoadAndCanBeAttachedTogether();
};

void tst_Presets::everyFieldIsRead()
{
    OrvaSim::DeviceModel card;
    QString error;
    QVERIFY2(OrvaSim::loadPreset(fixture("every-field.json"), &card, &error), qPrintable(error));
    QVERIFY(error.isEmpty());

    QCOMPARE(card.name, QStringLiteral("Fixture Card"));
    QCOMPARE(card.port, 11);
    QCOMPARE(card.protocol, 2);
    QCOMPARE(card.productType, 0);
    QCOMPARE(card.deviceStatus, 1);
    QCOMPARE(card.simStatus, 1);
    QCOMPARE(card.simType, 2);
    QCOMPARE(card.imsi, QStringLiteral("001010000000001"));
    QCOMPARE(card.gid1, QByteArray::fromHex("f30a"));
    QCOMPARE(card.gid2, QByteArray());
    QVERIFY(card.multiMode);
    QCOMPARE(card.cardModes, (QList<int>{0, 3}));
    QCOMPARE(card.currentCardMode, 3);
    QCOMPARE(card.pin, QStringLiteral("4321"));
    QVERIFY(card.pinEnabled);
    QVERIFY(!card.pinVerified);
    QCOMPARE(card.pinAttempts, 2);
    QCOMPARE(card.puk, QStringLiteral("87654321"));
    QCOMPARE(card.pukAttempts, 9);
    QVERIFY(card.unblockNeedsPrivilege);
    QVERIFY(card.cardLocked);
    QCOMPARE(card.cardLockCode, QStringLiteral("11112222"));
    QCOMPARE(card.cardLockAttempts, 4);
    QCOMPARE(card.rfState, 0);
    QVERIFY(!card.rfSoftwareSwitch);
    QCOMPARE(card.rfHardwareSwitch, 2);
    QVERIFY(card.offline);
    QVERIFY(!card.psAttached);
    QCOMPARE(card.otaActStatus, 0);
    QCOMPARE(card.otaStates, (QList<int>{1, 9}));
    QCOMPARE(card.otkslStatus, 1);
    QCOMPARE(card.msl, QStringLiteral("000000"));
    QCOMPARE(card.otksl, QStringLiteral("111111"));
    QCOMPARE(card.otkslAttempts, 3);
    QCOMPARE(card.esn, QStringLiteral("9F12A4B3"));
    QCOMPARE(card.meid, QStringLiteral("A0000000000001"));
    QCOMPARE(card.prl, QByteArray::fromHex("0102ff"));
    QCOMPARE(card.mdn, QStringLiteral("5550100"));
    QCOMPARE(card.min, QStringLiteral("5550101"));
    QCOMPARE(card.sid, QStringLiteral("4145"));
    QVERIFY(card.fpLocked);
}

void tst_Presets::keysTheFileLeavesOutKeepTheirValues()
{
    OrvaSim::DeviceModel card;
    card.pin = QStringLiteral("9999");
    card.port = 42;
    QString error;
    QVERIFY2(OrvaSim::loadPreset(QStringLiteral(ORVASIM_PRESET_DIR "/network-locked.json"), &card, &error),
             qPrintable(error));
    QVERIFY(card.cardLocked);
    QCOMPARE(card.port, 6);
    QCOMPARE(card.pin, QStringLiteral("9999"));
}

void tst_Presets::brokenPresetIsRefusedWhole_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fault");

    QTest::newRow("missing file") << fixture("no-such-preset.json") << QStringLiteral("cannot be read");
    QTest::newRow("truncated JSON") << fixture("truncated.json") << QStringLiteral("malformed JSON");
    QTest::newRow("array at the top")
        << fixture("top-level-array.json") << QStringLiteral("must be a JSON object");
    QTest::newRow("unknown key") << fixture("unknown-key.json") << QStringLiteral("unknown key \"pinn\"");
    QTest::newRow("text for a flag") << fixture("bool-as-text.json")
                                     << QStringLiteral("\"pinEnabled\" must be");
    QTest::newRow("fraction for a number")
        << fixture("fraction-for-number.json") << QStringLiteral("\"port\" must be");
    QTest::newRow("number for a text")
        << fixture("number-for-text.json") << QStringLiteral("\"pin\" must be");
    QTest::newRow("odd hex digits") << fixture("odd-hex.json") << QStringLiteral("\"gid1\" must be");
    QTest::newRow("text in a number list")
        << fixture("text-in-list.json") << QStringLiteral("\"cardModes\" must be");
}

void tst_Presets::brokenPresetIsRefusedWhole()
{
    QFETCH(QString, file);
    QFETCH(QString, fault);

    OrvaSim::DeviceModel card;
    card.name = QStringLiteral("Sentinel");
    card.pin = QStringLiteral("2468");
    QString error;
    QVERIFY(!OrvaSim::loadPreset(file, &card, &error));
    QVERIFY2(error.startsWith(QStringLiteral("preset %1: ").arg(file)), qPrintable(error));
    QVERIFY2(error.contains(fault), qPrintable(error));
    // Keys before the fault were read into a copy only.
    QCOMPARE(card.name, QStringLiteral("Sentinel"));
    QCOMPARE(card.pin, QStringLiteral("2468"));
}

void tst_Presets::shippedPresetsLoadAndCanBeAttachedTogether()
{
    const QDir directory(QStringLiteral(ORVASIM_PRESET_DIR));
    const QStringList files = directory.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 8);

    OrvaSim::reset();
    QSet<QString> names;
    for (const QString& file : files) {
        OrvaSim::DeviceModel card;
        QString error;
        QVERIFY2(OrvaSim::loadPreset(directory.filePath(file), &card, &error), qPrintable(error));
        QVERIFY2(card.name.size() <= ORVA_DEVICE_NAME_BUFFER - 1, qPrintable(card.name));
        names.insert(card.name);
        OrvaSim::plugDevice(card);
    }
    QCOMPARE(names.size(), files.size());
    QCOMPARE(OrvaSim::devices().size(), files.size());
    OrvaSim::waitForEvents();
    OrvaSim::reset();
}

QTEST_GUILESS_MAIN(tst_Presets)
#include "tst_Presets.moc"
