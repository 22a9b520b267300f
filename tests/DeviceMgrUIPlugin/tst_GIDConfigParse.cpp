// The reader of the operator SIM group rules: what it keeps of valid,
// truncated, malformed and oddly nested files, how it reads each item's
// attributes and mask, and that it survives very deep and very large files.
#include "GIDConfigParse.h"

#include "HostControl.h"

#include "../support/TraceCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

namespace {

QString describeItems(const QList<GIDItem>& items)
{
    QStringList parts;
    for (const GIDItem& item : items) {
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(item.uByte)
                     .arg(item.bResult ? 1 : 0)
                     .arg(item.strMethod.isEmpty() ? QStringLiteral("-") : item.strMethod)
                     .arg(item.uValue, 0, 16);
    }
    return parts.join(QLatin1Char(','));
}

// One line a group: "name|GID1 items|GID2 items", each item as
// "byte result method mask(hex)".
QStringList describe(const QList<GIDGroup>& groups)
{
    QStringList lines;
    for (const GIDGroup& group : groups)
        lines << group.strName + QLatin1Char('|') + describeItems(group.lstGID1Items) + QLatin1Char('|') +
                     describeItems(group.lstGID2Items);
    return lines;
}

QString pluginDataDir(const QTemporaryDir& root)
{
    return root.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin"));
}

// The largest rule file that is read.
const qint64 kLimit = 1024 * 1024;

// The warnings of the plugin's category, one text each.
QStringList pluginWarnings(const TraceCapture& trace)
{
    QStringList texts;
    for (const TraceLine& line : trace.lines()) {
        if (line.type == QtWarningMsg && line.category == QLatin1String("devicemgr.plugin"))
            texts << line.text;
    }
    return texts;
}

} // namespace

class tst_GIDConfigParse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void keepsWhatWasReadAndReportsWhetherTheFileWasComplete_data();
    void keepsWhatWasReadAndReportsWhetherTheFileWasComplete();
    void missingAttributesAndBadNumbersStillGiveAnItem();
    void missingFileLeavesTheRulesEmpty();
    void readerWithoutDeviceFails();
    void instanceReadsGIDConfigXmlAndRereadsAfterDestroy();
    void shippedSampleIsComplete();
    void deepNestingDoesNotExhaustTheStack();
    void largeFileIsReadCompletely();
    void fileOverTheSizeLimitIsNotRead_data();
    void fileOverTheSizeLimitIsNotRead();

private:
    // A fresh instance that has read nothing, ready for LoadFile.
    GIDConfigParse* emptyInstance();

    QTemporaryDir m_fixtures; // plugins/DeviceMgrUIPlugin/ holds every fixture
    QTemporaryDir m_empty;    // a plugin directory without any file
};

void tst_GIDConfigParse::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QVERIFY(m_empty.isValid());
    QVERIFY(QDir().mkpath(pluginDataDir(m_fixtures)));
    const QString source = QFINDTESTDATA("../data/gid/valid.xml");
    QVERIFY(!source.isEmpty());
    const QDir fixtureDir = QFileInfo(source).absoluteDir();
    const QStringList names = fixtureDir.entryList({QStringLiteral("*.xml")}, QDir::Files);
    QVERIFY(names.size() >= 7);
    for (const QString& name : names)
        QVERIFY(QFile::copy(fixtureDir.filePath(name), pluginDataDir(m_fixtures) + QLatin1Char('/') + name));
}

void tst_GIDConfigParse::cleanup()
{
    GIDConfigParse::DestroyConfigInstance();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

GIDConfigParse* tst_GIDConfigParse::emptyInstance()
{
    GIDConfigParse::DestroyConfigInstance();
    HostStub::setPluginLibraryPath(m_empty.path());
    GIDConfigParse* parser = GIDConfigParse::GetInstance();
    HostStub::setPluginLibraryPath(m_fixtures.path());
    return parser;
}

void tst_GIDConfigParse::keepsWhatWasReadAndReportsWhetherTheFileWasComplete_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("groups");
    // "file:line:" the warning names, empty when none is due.
    QTest::addColumn<QString>("warnedAt");

    QTest::newRow("valid: groups of several GID sections in file order")
        << "valid.xml" << 0
        << QStringList{QStringLiteral("Alpha|1 1 and f0,2 0 and f|3 1 and 80"), QStringLiteral("Beta||"),
                       QStringLiteral("Gamma||1 0 and ff")}
        << QString();
    QTest::newRow("truncated: the interrupted group keeps its complete items")
        << "truncated.xml" << 3
        << QStringList{QStringLiteral("Alpha|1 1 and f0|"), QStringLiteral("Beta|2 1 and f|")}
        << "truncated.xml:13:";
    QTest::newRow("malformed: groups up to the mismatched tag")
        << "malformed.xml" << 3
        << QStringList{QStringLiteral("Alpha|1 1 and f0|"), QStringLiteral("Beta||2 0 and f")}
        << "malformed.xml:12:";
    // Items count anywhere inside a section, sections and groups only where
    // they belong, names only in their exact case.
    QTest::newRow("unexpected nesting")
        << "nesting.xml" << 0
        << QStringList{QStringLiteral("Deep|1 1 and 1,2 1 and 2,3 1 and 3,5 1 and 5|4 1 and 4"),
                       QStringLiteral("Last||1 1 and aa")}
        << QString();
    QTest::newRow("another root: nothing to read") << "notrooted.xml" << 0 << QStringList() << QString();
    QTest::newRow("empty file") << "empty.xml" << 3 << QStringList() << "empty.xml:1:";
}

void tst_GIDConfigParse::keepsWhatWasReadAndReportsWhetherTheFileWasComplete()
{
    QFETCH(QString, file);
    QFETCH(int, result);
    QFETCH(QStringList, groups);
    QFETCH(QString, warnedAt);

    GIDConfigParse* parser = emptyInstance();
    QVERIFY(parser);
    TraceCapture trace;
    QCOMPARE(parser->LoadFile(file), result);
    QCOMPARE(describe(parser->GetGIDGroups()), groups);

    // A file that does not parse is an installation fault: it is said where
    // the installer looks, with the place of the fault.
    const QStringList warnings = pluginWarnings(trace);
    if (warnedAt.isEmpty()) {
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.at(0).contains(pluginDataDir(m_fixtures) + QLatin1Char('/') + warnedAt),
                 qPrintable(warnings.at(0)));
    }
}

void tst_GIDConfigParse::missingAttributesAndBadNumbersStillGiveAnItem()
{
    GIDConfigParse* parser = emptyInstance();
    QCOMPARE(parser->LoadFile(QStringLiteral("attributes.xml")), 0);
    const QList<GIDGroup> groups = parser->GetGIDGroups();
    QCOMPARE(groups.size(), 1);
    QVERIFY(groups.at(0).strName.isEmpty());
    QVERIFY(groups.at(0).lstGID2Items.isEmpty());
    const QStringList items = describeItems(groups.at(0).lstGID1Items).split(QLatin1Char(','));
    const QStringList expected{
        QStringLiteral("0 1 and f0"),         // no "byte"
        QStringLiteral("0 0 AND f0"),         // byte not a number; result "true" is not "1"
        QStringLiteral("0 0 - f0"),           // negative byte; result " 1"; no method
        QStringLiteral("0 1 and f0"),         // byte beyond 32 bits
        QStringLiteral("4294967295 1 and 0"), // mask not hexadecimal: kept with 0
        QStringLiteral("2 1 and 0"),          // empty mask
        QStringLiteral("3 1 and c0"),         // mask on lines of its own
    };
    QCOMPARE(items, expected);
}

void tst_GIDConfigParse::missingFileLeavesTheRulesEmpty()
{
    GIDConfigParse* parser = emptyInstance();
    QVERIFY(parser);
    QVERIFY(parser->GetGIDGroups().isEmpty());
    QCOMPARE(parser->LoadFile(QStringLiteral("absent.xml")), 3);
    QVERIFY(parser->GetGIDGroups().isEmpty());
}

void tst_GIDConfigParse::readerWithoutDeviceFails()
{
    GIDConfigParse* parser = emptyInstance();
    QXmlStreamReader reader;
    QVERIFY(!parser->readFile(reader));
    QVERIFY(parser->GetGIDGroups().isEmpty());
}

void tst_GIDConfigParse::instanceReadsGIDConfigXmlAndRereadsAfterDestroy()
{
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(pluginDataDir(root)));
    const QString target = pluginDataDir(root) + QStringLiteral("/GIDConfig.xml");
    QVERIFY(QFile::copy(QFINDTESTDATA("../data/gid/truncated.xml"), target));
    HostStub::setPluginLibraryPath(root.path());

    GIDConfigParse::DestroyConfigInstance();
    GIDConfigParse* first = GIDConfigParse::GetInstance();
    QCOMPARE(GIDConfigParse::GetInstance(), first);
    QCOMPARE(first->GetGIDGroups().size(), 2);

    // A changed file takes effect only with a new instance.
    QVERIFY(QFile::remove(target));
    QVERIFY(QFile::copy(QFINDTESTDATA("../data/gid/valid.xml"), target));
    QCOMPARE(GIDConfigParse::GetInstance()->GetGIDGroups().size(), 2);
    GIDConfigParse::DestroyConfigInstance();
    QCOMPARE(describe(GIDConfigParse::GetInstance()->GetGIDGroups()).size(), 3);
}

void tst_GIDConfigParse::shippedSampleIsComplete()
{
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(pluginDataDir(root)));
    const QString shipped = QStringLiteral(DEVMGR_TEST_DATA "/../../plugins/DeviceMgrUIPlugin/GIDConfig.xml");
    QVERIFY2(QFile::exists(shipped), qPrintable(shipped));
    QVERIFY(QFile::copy(shipped, pluginDataDir(root) + QStringLiteral("/GIDConfig.xml")));

    GIDConfigParse* parser = emptyInstance();
    HostStub::setPluginLibraryPath(root.path());
    QCOMPARE(parser->LoadFile(QStringLiteral("GIDConfig.xml")), 0);
    const QList<GIDGroup> groups = parser->GetGIDGroups();
    QVERIFY(groups.size() >= 2);
    for (const GIDGroup& group : groups) {
        QVERIFY(!group.strName.isEmpty());
        QVERIFY(!group.lstGID1Items.isEmpty() || !group.lstGID2Items.isEmpty());
        for (const GIDItem& item : group.lstGID1Items + group.lstGID2Items) {
            QVERIFY(item.uByte >= 1);
            QCOMPARE(item.strMethod, QStringLiteral("and"));
            QVERIFY(item.uValue != 0);
        }
    }
}

void tst_GIDConfigParse::deepNestingDoesNotExhaustTheStack()
{
    // Deep enough to overflow the stack of a reader that recursed once a
    // level, inside a section and inside an item, in a file of no more than
    // the size that is read.
    const int levels = 70000;
    QByteArray xml = "<orvadoc><GID><group name=\"Deep\"><GID1>";
    for (int i = 0; i < levels; ++i)
        xml += "<n>";
    xml += "<item byte=\"1\" result=\"1\" method=\"and\">0F";
    for (int i = 0; i < levels; ++i)
        xml += "<c>";
    for (int i = 0; i < levels; ++i)
        xml += "</c>";
    xml += "</item>";
    for (int i = 0; i < levels; ++i)
        xml += "</n>";
    xml += "</GID1></group></GID></orvadoc>\n";
    QVERIFY(xml.size() <= kLimit);

    QTemporaryDir root;
    QVERIFY(QDir().mkpath(pluginDataDir(root)));
    QFile file(pluginDataDir(root) + QStringLiteral("/deep.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(xml), qint64(xml.size()));
    file.close();

    GIDConfigParse* parser = emptyInstance();
    HostStub::setPluginLibraryPath(root.path());
    QCOMPARE(parser->LoadFile(QStringLiteral("deep.xml")), 0);
    QCOMPARE(describe(parser->GetGIDGroups()), QStringList{QStringLiteral("Deep|1 1 and f|")});
}

void tst_GIDConfigParse::largeFileIsReadCompletely()
{
    // As many groups as fit under the size limit.
    const int count = 11000;
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(pluginDataDir(root)));
    QFile file(pluginDataDir(root) + QStringLiteral("/large.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<orvadoc><GID>\n");
    for (int i = 0; i < count; ++i) {
        file.write(
            QStringLiteral("<group name=\"G%1\"><GID1><item byte=\"%2\" result=\"1\" method=\"and\">%3</item>"
                           "</GID1></group>\n")
                .arg(i)
                .arg(i % 127 + 1)
                .arg(i % 256, 2, 16, QLatin1Char('0'))
                .toLatin1());
    }
    file.write("</GID></orvadoc>\n");
    QVERIFY2(file.size() > kLimit * 9 / 10 && file.size() <= kLimit,
             qPrintable(QString::number(file.size())));
    file.close();

    GIDConfigParse* parser = emptyInstance();
    HostStub::setPluginLibraryPath(root.path());
    QCOMPARE(parser->LoadFile(QStringLiteral("large.xml")), 0);
    const QList<GIDGroup> groups = parser->GetGIDGroups();
    QCOMPARE(groups.size(), count);
    QCOMPARE(groups.last().strName, QStringLiteral("G%1").arg(count - 1));
    QCOMPARE(groups.last().lstGID1Items.size(), 1);
    QCOMPARE(groups.last().lstGID1Items.at(0).uByte, quint32((count - 1) % 127 + 1));
    QCOMPARE(groups.last().lstGID1Items.at(0).uValue, quint32((count - 1) % 256));
}

void tst_GIDConfigParse::fileOverTheSizeLimitIsNotRead_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");

    QTest::newRow("at the limit") << kLimit << true;
    QTest::newRow("one byte over") << kLimit + 1 << false;
    // A size that a 32-bit count would take for 5 bytes.
    QTest::newRow("4 GiB and 5 bytes") << (qint64(1) << 32) + 5 << false;
}

void tst_GIDConfigParse::fileOverTheSizeLimitIsNotRead()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);

    // A complete rule file with its tail stretched to the size: the sparse
    // tail reads as NUL bytes, which end the document with an XML error
    // after the group has been read.
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(pluginDataDir(root)));
    const QString path = pluginDataDir(root) + QStringLiteral("/GIDConfig.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "<orvadoc><GID><group name=\"Alpha\"><GID1><item byte=\"1\" result=\"1\" method=\"and\">F0</item>"
        "</GID1></group></GID></orvadoc>\n");
    QVERIFY(file.resize(size));
    file.close();
    QCOMPARE(QFileInfo(path).size(), size);

    GIDConfigParse* parser = emptyInstance();
    HostStub::setPluginLibraryPath(root.path());
    TraceCapture trace;
    QCOMPARE(parser->LoadFile(QStringLiteral("GIDConfig.xml")), 3);
    QCOMPARE(describe(parser->GetGIDGroups()),
             read ? QStringList{QStringLiteral("Alpha|1 1 and f0|")} : QStringList());

    const QStringList warnings = pluginWarnings(trace);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).contains(path), qPrintable(warnings.at(0)));
    const bool refused =
        warnings.at(0).contains(QStringLiteral("%1 bytes, more than the %2").arg(size).arg(kLimit));
    QVERIFY2(refused != read, qPrintable(warnings.at(0)));
}

QTEST_MAIN(tst_GIDConfigParse)
#include "tst_GIDConfigParse.moc"
