// Device presets of the SDK stand-in: what a preset file sets, how a broken
// one is refused whole with a message naming the file, and the warnings for
// values no card reports.
#include "SdkControl.h"

#include "../support/TraceCapture.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// DEVMGR_TEST_DATA must expand to a string literal, because the preprocessor joins it to
// "/presets/" inside QStringLiteral; a variable there would not compile.
QString fixture(const char* name)
{
    return QStringLiteral(DEVMGR_TEST_DATA "/presets/") + QLatin1String(name);
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the slot of the
// same name without the suffix. Most tests work only on a local DeviceModel;
// shippedPresetsLoadAndCanBeAttachedTogether also uses the simulator's shared state and resets it
// at both ends.
class tst_Presets : public QObject
{
    Q_OBJECT

private slots:
    void everyFieldIsRead();
    void keysTheFileLeavesOutKeepTheirValues();
    void brokenPresetIsRefusedWhole_data();
    void brokenPresetIsRefusedWhole();
    void malformedJsonIsPlacedByLineAndColumn_data();
    void malformedJsonIsPlacedByLineAndColumn();
    void outOfRangeValuesLoadWithAWarningEach_data();
    void outOfRangeValuesLoadWithAWarningEach();
    void shippedPresetsLoadAndCanBeAttachedTogether();
    void presetOverTheSizeLimitIsRefusedUnread_data();
    void presetOverTheSizeLimitIsRefusedUnread();
};

void tst_Presets::everyFieldIsRead()
{
    OrvaSim::DeviceModel card;
    QString error;
    QVERIFY2(OrvaSim::loadPreset(fixture("every-field.json"), &card, &error), qPrintable(error));
    QVERIFY(error.isEmpty());

    // Many expected values differ from those of a new model, so they must have come from the file.
    // The PIN attempts are 2 here, for example, while a fresh DeviceModel has 3.
    QCOMPARE(card.name, QStringLiteral("Fixture Card"));
    QCOMPARE(card.port, 11);
    QCOMPARE(card.protocol, 2);
    QCOMPARE(card.productType, 0);
    QCOMPARE(card.deviceStatus, 1);
    QCOMPARE(card.simStatus, 1);
    QCOMPARE(card.simType, 2);
    QCOMPARE(card.imsi, QStringLiteral("001010000000001"));
    // Group identifiers are written as hex text and held as raw bytes: "f30a" becomes the two
    // bytes F3 and 0A.
    QCOMPARE(card.gid1, QByteArray::fromHex("f30a"));
    QCOMPARE(card.gid2, QByteArray());
    QVERIFY(card.multiMode);
    // The extra parentheses keep the comma inside the braces from splitting the list into two
    // macro arguments.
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
    QVERIFY(card.otaHoldCall);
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
    // Both fields are set before the load to tell the two cases apart: the file names the port, so
    // 42 gives way to 6, but it leaves out the PIN, so 9999 stays. A loader that started from a
    // new model would lose the 9999.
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
    // The "fault" column holds only a fragment of the expected message, so the rest of the wording
    // can change without breaking the rows. It does pin the part that tells the reader what is
    // wrong, such as the name of the offending key.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fault");

    QTest::newRow("missing file") << fixture("no-such-preset.json") << QStringLiteral("cannot be read");
    QTest::newRow("truncated JSON") << fixture("truncated.json") << QStringLiteral("malformed JSON");
    QTest::newRow("array at the top")
        << fixture("top-level-array.json") << QStringLiteral("must be a JSON object");
    // The misspelt key has to be refused and quoted. If it were skipped, the card would quietly
    // keep its old PIN.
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
    // Marker values that the load must leave alone. Checking them after the failure shows that a
    // preset is applied completely or not at all.
    card.name = QStringLiteral("Sentinel");
    card.pin = QStringLiteral("2468");
    QString error;
    // The list starts with an entry in it, so the isEmpty check below proves that the loader
    // clears old warnings even when it fails.
    QStringList warnings{QStringLiteral("left from before")};
    QVERIFY(!OrvaSim::loadPreset(file, &card, &error, &warnings));
    // The message has to begin with the path exactly as it was passed in, so that a user with
    // several presets can tell which one is broken.
    QVERIFY2(error.startsWith(QStringLiteral("preset %1: ").arg(file)), qPrintable(error));
    QVERIFY2(error.contains(fault), qPrintable(error));
    QVERIFY(warnings.isEmpty());
    // Keys before the fault were read into a copy only.
    QCOMPARE(card.name, QStringLiteral("Sentinel"));
    QCOMPARE(card.pin, QStringLiteral("2468"));
}

void tst_Presets::malformedJsonIsPlacedByLineAndColumn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("place");

    // The place is where the parser stopped: just inside the token that
    // cannot follow, or the end of the text.
    QTest::newRow("comma missing before a key")
        << fixture("missing-comma.json") << QStringLiteral("at line 4, column 6: ");
    QTest::newRow("text cut off after a newline")
        << fixture("truncated.json") << QStringLiteral("at line 4, column 1: ");
    // "Ü" takes two bytes but is one column.
    QTest::newRow("non-ASCII text earlier on the line")
        << fixture("utf8-before-fault.json") << QStringLiteral("at line 2, column 24: ");
}

void tst_Presets::malformedJsonIsPlacedByLineAndColumn()
{
    QFETCH(QString, file);
    QFETCH(QString, place);

    OrvaSim::DeviceModel card;
    QString error;
    QVERIFY(!OrvaSim::loadPreset(file, &card, &error));
    QVERIFY2(error.startsWith(QStringLiteral("preset %1: malformed JSON ").arg(file)), qPrintable(error));
    QVERIFY2(error.contains(place), qPrintable(error));
    // The place is given as line and column only; a byte offset in the message would be of little
    // use in an editor.
    QVERIFY2(!error.contains(QLatin1String("offset")), qPrintable(error));
}

void tst_Presets::outOfRangeValuesLoadWithAWarningEach_data()
{
    QTest::addColumn<QString>("file");
    // "key=value" for each warning, in the order given.
    QTest::addColumn<QStringList>("outOfRange");

    // The first values past the upper limits, which puts the limits at 65535 for the port, 255 for
    // the SIM status, 3 PIN attempts and 10 PUK attempts.
    QTest::newRow("one above each limit")
        << fixture("out-of-range-high.json")
        << QStringList{QStringLiteral("port=65536"), QStringLiteral("simStatus=256"),
                       QStringLiteral("pinAttempts=4"), QStringLiteral("pukAttempts=11")};
    QTest::newRow("negative")
        << fixture("out-of-range-low.json")
        << QStringList{QStringLiteral("port=-1"),        QStringLiteral("simStatus=-1"),
                       QStringLiteral("pinAttempts=-1"), QStringLiteral("pukAttempts=-1"),
                       QStringLiteral("cardLockAttempts=-1"), QStringLiteral("otkslAttempts=-1")};
    // An empty list means the preset must load without a warning. Together with the rows above,
    // the edge rows catch a limit that is off by one in either direction.
    QTest::newRow("upper edges") << fixture("range-edges.json") << QStringList();
    QTest::newRow("lower edges") << fixture("range-edges-low.json") << QStringList();
    QTest::newRow("every field, in range") << fixture("every-field.json") << QStringList();
}

void tst_Presets::outOfRangeValuesLoadWithAWarningEach()
{
    QFETCH(QString, file);
    QFETCH(QStringList, outOfRange);

    OrvaSim::DeviceModel card;
    QString error;
    QStringList warnings{QStringLiteral("left from before")};
    QVERIFY2(OrvaSim::loadPreset(file, &card, &error, &warnings), qPrintable(error));
    // This comes before the loop because a failed QCOMPARE leaves the function, so warnings.at(i)
    // below cannot run past the end of the list.
    QCOMPARE(warnings.size(), outOfRange.size());
    // Maps the key used in the data rows to the field it was loaded into. A new key in a row needs
    // an entry here as well, since value() answers 0 for a key it does not find.
    const QHash<QString, int> loaded = {{QStringLiteral("port"), card.port},
                                        {QStringLiteral("simStatus"), card.simStatus},
                                        {QStringLiteral("pinAttempts"), card.pinAttempts},
                                        {QStringLiteral("pukAttempts"), card.pukAttempts},
                                        {QStringLiteral("cardLockAttempts"), card.cardLockAttempts},
                                        {QStringLiteral("otkslAttempts"), card.otkslAttempts}};
    for (int i = 0; i < outOfRange.size(); ++i) {
        // Splits "port=-1" at the equals sign into the key "port" and the value "-1".
        const QString key = outOfRange.at(i).section(QLatin1Char('='), 0, 0);
        const QString value = outOfRange.at(i).section(QLatin1Char('='), 1);
        const QString& warning = warnings.at(i);
        QVERIFY2(warning.startsWith(QStringLiteral("preset %1: ").arg(file)), qPrintable(warning));
        // The comma after the value is part of the match and marks the end of the number, so a
        // warning about 2560 would not pass for one about 256.
        QVERIFY2(warning.contains(QStringLiteral("\"%1\" is %2,").arg(key, value)), qPrintable(warning));
        // Loaded as written, not clamped.
        QCOMPARE(QString::number(loaded.value(key)), value);
    }
}

void tst_Presets::shippedPresetsLoadAndCanBeAttachedTogether()
{
    const QDir directory(QStringLiteral(ORVASIM_PRESET_DIR));
    const QStringList files = directory.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // A fixed count keeps the loop from passing on an empty or wrong directory, where it would
    // check nothing. It has to be changed whenever a preset is added or removed.
    QCOMPARE(files.size(), 13);

    OrvaSim::reset();
    QSet<QString> names;
    for (const QString& file : files) {
        OrvaSim::DeviceModel card;
        QString error;
        QStringList warnings;
        QVERIFY2(OrvaSim::loadPreset(directory.filePath(file), &card, &error, &warnings), qPrintable(error));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // One character of the buffer is kept for the NUL, so a shipped name that passes here
        // reaches the caller of ORVA_DevSrv_GetDeviceName uncut.
        QVERIFY2(card.name.size() <= ORVA_DEVICE_NAME_BUFFER - 1, qPrintable(card.name));
        names.insert(card.name);
        OrvaSim::plugDevice(card);
    }
    // Equal names would fall together in the set and make it smaller than the file list.
    QCOMPARE(names.size(), files.size());
    QCOMPARE(OrvaSim::devices().size(), files.size());
    // Plugging in a card sets off start-up events, so they are waited for before the reset takes
    // the cards away.
    OrvaSim::waitForEvents();
    OrvaSim::reset();
}

void tst_Presets::presetOverTheSizeLimitIsRefusedUnread_data()
{
    // 1 MiB, or 1048576 bytes. presetOverTheSizeLimitIsRefusedUnread repeats the number when it
    // writes its file, so the two have to change together.
    const qint64 limit = 1024 * 1024;
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("loads");

    QTest::newRow("at the limit") << limit << true;
    QTest::newRow("one byte over") << limit + 1 << false;
    // A size that a 32-bit count would take for 5 bytes.
    QTest::newRow("4 GiB and 5 bytes") << (qint64(1) << 32) + 5 << false;
}

void tst_Presets::presetOverTheSizeLimitIsRefusedUnread()
{
    QFETCH(qint64, size);
    QFETCH(bool, loads);

    // A valid preset padded with spaces, which JSON allows after the value;
    // past the limit the padding is a sparse tail that is never read.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A complete object of 22 bytes. In the "at the limit" row it is followed by 1048554 spaces.
    const QByteArray preset = "{\"name\": \"Large Card\"}";
    QCOMPARE(file.write(preset), qint64(preset.size()));
    // At most 1 MiB is really written, which also keeps the int conversion below in range for the
    // 4 GiB row. The resize then stretches the file to its full size without writing the rest.
    const qint64 written = qMin(size, qint64(1024 * 1024));
    QCOMPARE(file.write(QByteArray(int(written - preset.size()), ' ')), written - preset.size());
    QVERIFY(file.resize(size));
    // Closing flushes what QFile still buffers, so the loader sees the whole file when it opens
    // the path itself.
    file.close();

    OrvaSim::DeviceModel card;
    card.name = QStringLiteral("Sentinel");
    QString error;
    // Created before the load so that the lines traced during the call are captured.
    TraceCapture trace;
    QCOMPARE(OrvaSim::loadPreset(path, &card, &error), loads);
    QCOMPARE(card.name, loads ? QStringLiteral("Large Card") : QStringLiteral("Sentinel"));
    if (loads) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        return;
    }
    // The message has to give the full size, such as 4294967301 for the last row; a count cut to
    // 32 bits would print 5 and fail here.
    const QString fault = QStringLiteral("preset %1: %2 bytes, more than the").arg(path).arg(size);
    QVERIFY2(error.startsWith(fault), qPrintable(error));
    // One warning that names the path is enough; other traced lines may stand before or after it.
    bool warned = false;
    for (const TraceLine& line : trace.lines())
        warned = warned || (line.type == QtWarningMsg && line.text.contains(path));
    QVERIFY(warned);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_Presets)
#include "tst_Presets.moc"
