// The reader of active.xml: what it keeps of valid, truncated, malformed and
// oddly nested files, the exact rules for flags and numbers, and that each
// instance reads the file as it is when the instance is made.
#include "ActivationConfigParse.h"

#include "HostControl.h"

#include "../support/TraceCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

namespace {

// The whole record on one line, so that a failing row shows every field.
QString describe(const ActivationInfo& info)
{
    // Each arg() call fills the lowest-numbered marker still open, so the calls must keep the
    // order of the markers. The number is put in quotes so that an empty one shows as num="" and a
    // stray space can be seen; the flags pass through int() and print as 0 or 1.
    return QStringLiteral("type=%1 num=%2 code=%3 show=%4 min=%5/%6 mdn=%7/%8 sid=%9/%10 prl=%11")
        .arg(info.strActiveType)
        .arg(QLatin1Char('"') + info.strAutoNum + QLatin1Char('"'))
        .arg(int(info.bDisplayCode))
        .arg(info.iShowType)
        .arg(int(info.bShowMIN))
        .arg(info.iMINLength)
        .arg(int(info.bShowMDN))
        .arg(info.iMDNLength)
        .arg(int(info.bShowSID))
        .arg(info.iSIDLength)
        .arg(int(info.bShowPRL));
}

// Taken from a default-constructed record, so a changed default in ActivationInfo moves these
// expectations along. The rows that spell their record out in full have to be edited by hand.
const QString kDefaults = describe(ActivationInfo());

// With changes to the defaults: describe() of a record built by `change`.
template <typename Change> QString defaultsWith(Change change)
{
    // A fresh record for each call: what one row changes cannot leak into the expectation of
    // another.
    ActivationInfo info;
    change(info);
    return describe(info);
}

// The largest settings file that is read.
const qint64 kLimit = 1024 * 1024;

// The warnings of the plugin's category, one text each.
QStringList pluginWarnings(const TraceCapture& trace)
{
    QStringList texts;
    for (const TraceLine& line : trace.lines()) {
        // Both tests are needed: the capture may also hold warnings of other categories and the
        // plugin's plain trace lines, and the callers compare the number of warnings exactly.
        if (line.type == QtWarningMsg && line.category == QLatin1String("devicemgr.plugin"))
            texts << line.text;
    }
    return texts;
}

// What a row puts where the file belongs.
enum class Place { Missing, File, Folder };

} // namespace

// Qt Test keeps column values in a QVariant, which needs the enum declared as a metatype. The
// macro has to stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Place)

class tst_ActivationConfigParse : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row, not just around each test function.
    void init();
    void cleanup();

    // Qt Test pairs a test with its rows by the _data suffix, so the two must be renamed together.
    void keepsWhatWasReadAndReportsWhetherTheFileWasComplete_data();
    void keepsWhatWasReadAndReportsWhetherTheFileWasComplete();
    void shippedFileReadsAsItIs();
    void faultInTheFileIsWarnedWithItsPlace_data();
    void faultInTheFileIsWarnedWithItsPlace();
    void activeTypeLineIsThatOfTheValueTaken();
    void fileOverTheSizeLimitIsNotRead_data();
    void fileOverTheSizeLimitIsNotRead();
    void eachInstanceReadsTheFileAsItIsThen();

private:
    // Put together here independently of the parser; init() checks that the parser arrives at the
    // same path.
    QString filePath() const
    {
        return m_root.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin/active.xml"));
    }
    void writeFile(const QByteArray& content);

    // One folder serves all tests of the class, which is why init() has to clear what the previous
    // row left in it.
    QTemporaryDir m_root;
};

void tst_ActivationConfigParse::init()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QDir().mkpath(QFileInfo(filePath()).absolutePath()));
    // The previous row may have left a file or a folder under this name. remove() deals with the
    // file and removeRecursively() with the folder; since at most one of them has work to do,
    // their results are not checked.
    QFile::remove(filePath());
    QDir(filePath()).removeRecursively();
    HostStub::setPluginLibraryPath(m_root.path());
    // Without this check a wrong path would go unnoticed in the rows that expect defaults: the
    // parser would simply find no file there.
    QCOMPARE(ActivationConfigParse::filePath(), filePath());
}

// If the test has already released its instance, GetInstance() makes one here only for Release()
// to drop it. Either way no cached record reaches the next row.
void tst_ActivationConfigParse::cleanup()
{
    // A failed test may leave its instance behind: the next one starts fresh.
    ActivationConfigParse::GetInstance()->Release();
    // Reading the settings must not leave a window behind, not even after a faulty file.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ActivationConfigParse::writeFile(const QByteArray& content)
{
    // Truncate matters where a test writes twice: the tail of a longer first text must not
    // survive. The file is closed when the function returns, so the parser sees all bytes. A
    // failed check here ends only this helper, not the test that called it.
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

void tst_ActivationConfigParse::keepsWhatWasReadAndReportsWhetherTheFileWasComplete_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QByteArray>("xml");
    // The return value of GetSettingsFromXML(): in these rows 0 means read to the end, 3 no file,
    // 25 not opened and 6 an XML error.
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("record");

    QTest::newRow("no file: over the air with *228, nothing shown")
        << Place::Missing << QByteArray() << 3 << kDefaults;
    QTest::newRow("a folder in the file's place cannot be opened")
        << Place::Folder << QByteArray() << 25 << kDefaults;
    // Well-formed XML read to its end is complete even if nothing in it applies; the type 1 and
    // the number #1 stand outside any main.
    QTest::newRow("no main element: complete, defaults")
        << Place::File << QByteArray("<doc><activetype>1</activetype><autonum>#1</autonum></doc>") << 0
        << kDefaults;
    // The three lengths differ, 10, 12 and 5, so a length stored in the wrong field shows up.
    QTest::newRow("every field")
        << Place::File
        << QByteArray("<?xml version=\"1.0\"?><doc><main><activetype>2</activetype><autonum>#777</autonum>"
                      "<displaycode>1</displaycode><showtype>1</showtype><min length=\"10\">1</min>"
                      "<mdn length=\"12\">1</mdn><sid length=\"5\">1</sid><prl>1</prl></main></doc>")
        << 0 << QStringLiteral("type=2 num=\"#777\" code=1 show=1 min=1/10 mdn=1/12 sid=1/5 prl=1");
    // A flag is set by exactly "1"; its length is read whatever the flag says.
    QTest::newRow("flags only for exactly 1")
        << Place::File
        << QByteArray("<doc><main><displaycode> 1</displaycode><min length=\"8\">true</min>"
                      "<mdn length=\"9\">01</mdn><sid length=\"4\">1 </sid><prl>yes</prl></main></doc>")
        << 0 << QStringLiteral("type=0 num=\"*228\" code=0 show=0 min=0/8 mdn=0/9 sid=0/4 prl=0");
    // "0x10" gives 0 and not 16, and "2.5" is not cut to 2. The length has no say in the flag: sid
    // ends as 1/0 and mdn as 1/-3.
    QTest::newRow("a number that is not decimal counts as 0, a negative one stands")
        << Place::File
        << QByteArray("<doc><main><activetype>two</activetype><showtype>0x10</showtype>"
                      "<min length=\"ten\">1</min><mdn length=\"-3\">1</mdn><sid "
                      "length=\"2.5\">1</sid></main></doc>")
        << 0 << QStringLiteral("type=0 num=\"*228\" code=0 show=0 min=1/0 mdn=1/-3 sid=1/0 prl=0");
    QTest::newRow("min without length shows the row with length 0")
        << Place::File << QByteArray("<doc><main><min>1</min></main></doc>") << 0
        << defaultsWith([](ActivationInfo& i) { i.bShowMIN = true; });
    // Reading starts after the first main at any depth and does not stop at
    // its end; elements of other names are looked into.
    QTest::newRow("after main's end and nested in another element: applied")
        << Place::File
        << QByteArray(
               "<a><b><main><x><y><autonum>#9</autonum></y></x></main></b><activetype>2</activetype></a>")
        << 0 << defaultsWith([](ActivationInfo& i) {
               // activetype follows the end of main and autonum lies two elements deep inside it,
               // yet both are expected to land in the record.
               i.strActiveType = 2;
               i.strAutoNum = QStringLiteral("#9");
           });
    // XML names are case-sensitive, so ActiveType and PRL are just unknown elements, while the
    // lower-case ones come too early.
    QTest::newRow("before main, or named in another case: not applied")
        << Place::File
        << QByteArray("<doc><activetype>1</activetype><prl>1</prl><main><ActiveType>2</ActiveType>"
                      "<PRL>1</PRL></main></doc>")
        << 0 << kDefaults;
    QTest::newRow("two autonum: the second wins")
        << Place::File << QByteArray("<doc><main><autonum>#1</autonum><autonum>#2</autonum></main></doc>")
        << 0 << defaultsWith([](ActivationInfo& i) { i.strAutoNum = QStringLiteral("#2"); });
    // Present but empty is not the same as absent: without the element the number would stay *228.
    QTest::newRow("an empty autonum is an empty number")
        << Place::File << QByteArray("<doc><main><autonum></autonum></main></doc>") << 0
        << defaultsWith([](ActivationInfo& i) { i.strAutoNum.clear(); });
    // A file cut off keeps what came before the cut, never the piece of the
    // element it breaks off in.
    QTest::newRow("truncated inside autonum keeps *228")
        << Place::File << QByteArray("<doc><main><activetype>2</activetype><autonum>*22") << 6
        << defaultsWith([](ActivationInfo& i) { i.strActiveType = 2; });
    // The length 7 was already readable in the start tag when the text broke off. That it is
    // dropped too shows that an element's values are stored together, once its end tag has been
    // read.
    QTest::newRow("truncated inside min keeps neither its length nor its flag")
        << Place::File << QByteArray("<doc><main><prl>1</prl><min length=\"7\">1") << 6
        << defaultsWith([](ActivationInfo& i) { i.bShowPRL = true; });
    QTest::newRow("truncated inside a tag")
        << Place::File << QByteArray("<doc><main><activetype>1</activetype><sho") << 6
        << defaultsWith([](ActivationInfo& i) { i.strActiveType = 1; });
    // Zero bytes are not well-formed XML, so this is a broken file (6), neither a missing one (3)
    // nor a complete one (0).
    QTest::newRow("empty file") << Place::File << QByteArray() << 6 << kDefaults;
    // The 1 in prl is lost with its wrong end tag and showtype is never reached; only the
    // activetype closed before them stays.
    QTest::newRow("mismatched end tag stops reading")
        << Place::File
        << QByteArray("<doc><main><activetype>1</activetype><prl>1</min><showtype>3</showtype></main></doc>")
        << 6 << defaultsWith([](ActivationInfo& i) { i.strActiveType = 1; });
    // The "#1" ahead of the child is not kept as a partial number. showtype 4 was finished before
    // and stays; activetype 2 comes after the stop.
    QTest::newRow("an element of the table with a child element stops reading")
        << Place::File
        << QByteArray("<doc><main><showtype>4</showtype><autonum>#1<b>2</b></autonum><activetype>2</"
                      "activetype></main></doc>")
        << 6 << defaultsWith([](ActivationInfo& i) { i.iShowType = 4; });
}

void tst_ActivationConfigParse::keepsWhatWasReadAndReportsWhetherTheFileWasComplete()
{
    QFETCH(Place, place);
    QFETCH(QByteArray, xml);
    QFETCH(int, result);
    QFETCH(QString, record);

    // Place::Missing needs no step, as init() has already emptied the path.
    if (place == Place::File)
        writeFile(xml);
    else if (place == Place::Folder)
        QVERIFY(QDir().mkpath(filePath()));

    ActivationConfigParse* parser = ActivationConfigParse::GetInstance();
    ActivationInfo direct;
    QCOMPARE(parser->GetSettingsFromXML(&direct), result);
    QCOMPARE(describe(direct), record);

    // Starts as the opposite of what is expected, so a call that leaves the flag untouched fails
    // the comparison below.
    bool ok = !(result == 0);
    // A record comes back even when the read failed, holding the defaults plus whatever was read
    // before the fault.
    const ActivationInfo* info = parser->GetActivationInfo(ok);
    QVERIFY(info);
    QCOMPARE(ok, result == 0);
    QCOMPARE(describe(*info), record);
    parser->Release();
}

void tst_ActivationConfigParse::shippedFileReadsAsItIs()
{
    const QString shipped = QStringLiteral(DEVMGR_TEST_DATA "/../../plugins/DeviceMgrUIPlugin/active.xml");
    QVERIFY2(QFile::exists(shipped), qPrintable(shipped));
    // QFile::copy() refuses to overwrite, so this relies on init() having cleared the target.
    QVERIFY(QFile::copy(shipped, filePath()));

    ActivationConfigParse* parser = ActivationConfigParse::GetInstance();
    bool ok = false;
    // Copied before Release(), so the comparison does not depend on the parser's own record.
    const ActivationInfo info = *parser->GetActivationInfo(ok);
    parser->Release();
    QVERIFY(ok);
    // An edit of the shipped file has to be repeated here.
    QCOMPARE(describe(info),
             QStringLiteral("type=0 num=\"*228\" code=0 show=0 min=1/10 mdn=1/10 sid=1/5 prl=1"));
}

void tst_ActivationConfigParse::faultInTheFileIsWarnedWithItsPlace_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("result");
    // ":line:" after the file's path (the column follows).
    QTest::addColumn<QString>("place");

    QTest::newRow("breaks off inside a value") << "truncated.xml" << 6 << ":5:";
    QTest::newRow("mismatched end tag") << "mismatched.xml" << 6 << ":5:";
    QTest::newRow("a value with a child element") << "child-in-value.xml" << 6 << ":5:";
    // Its active type is 7, which the reader takes without a warning; an empty place means that
    // none may appear.
    QTest::newRow("complete") << "unknown-type.xml" << 0 << QString();
}

void tst_ActivationConfigParse::faultInTheFileIsWarnedWithItsPlace()
{
    QFETCH(QString, fixture);
    QFETCH(int, result);
    QFETCH(QString, place);

    QVERIFY(QFile::copy(QFINDTESTDATA(QStringLiteral("../data/activation/") + fixture), filePath()));
    ActivationConfigParse* parser = ActivationConfigParse::GetInstance();
    TraceCapture trace;
    ActivationInfo info;
    QCOMPARE(parser->GetSettingsFromXML(&info), result);
    parser->Release();

    const QStringList warnings = pluginWarnings(trace);
    if (place.isEmpty()) {
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        return;
    }
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).contains(filePath() + place), qPrintable(warnings.at(0)));
}

void tst_ActivationConfigParse::activeTypeLineIsThatOfTheValueTaken()
{
    ActivationConfigParse* parser = ActivationConfigParse::GetInstance();
    bool ok = false;
    parser->GetActivationInfo(ok);
    // With no file there is no line to point to, and 0 says so.
    QCOMPARE(parser->activeTypeLine(), qint64(0));
    parser->Release();

    // The second activetype, on line 8, wins.
    QVERIFY(QFile::copy(QFINDTESTDATA("../data/activation/unknown-type.xml"), filePath()));
    parser = ActivationConfigParse::GetInstance();
    QCOMPARE(parser->GetActivationInfo(ok)->strActiveType, 7);
    QVERIFY(ok);
    QCOMPARE(parser->activeTypeLine(), qint64(8));
    parser->Release();
}

void tst_ActivationConfigParse::fileOverTheSizeLimitIsNotRead_data()
{
    QTest::addColumn<qint64>("size");
    // Whether the content is looked at, not whether it is complete: the row at the limit is read
    // and still ends with 6.
    QTest::addColumn<bool>("read");

    // The limit is inclusive: 1048576 bytes are read, 1048577 are refused.
    QTest::newRow("at the limit") << kLimit << true;
    QTest::newRow("one byte over") << kLimit + 1 << false;
    // A size that a 32-bit count would take for 5 bytes.
    QTest::newRow("4 GiB and 5 bytes") << (qint64(1) << 32) + 5 << false;
}

void tst_ActivationConfigParse::fileOverTheSizeLimitIsNotRead()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);

    // A complete file with its tail stretched to the size: the sparse tail
    // reads as NUL bytes, an XML error after the values have been read.
    writeFile("<doc><main><activetype>1</activetype><autonum>#9</autonum></main></doc>\n");
    QVERIFY(QFile::resize(filePath(), size));
    QCOMPARE(QFileInfo(filePath()).size(), size);

    ActivationConfigParse* parser = ActivationConfigParse::GetInstance();
    TraceCapture trace;
    ActivationInfo info;
    QCOMPARE(parser->GetSettingsFromXML(&info), read ? 6 : 25);
    parser->Release();
    QCOMPARE(describe(info), read ? defaultsWith([](ActivationInfo& i) {
                 i.strActiveType = 1;
                 i.strAutoNum = QStringLiteral("#9");
             })
                                  : kDefaults);

    const QStringList warnings = pluginWarnings(trace);
    // One warning in either case, but for different reasons; the check below tells the refusal by
    // its text, such as "1048577 bytes, more than the 1048576".
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).contains(filePath()), qPrintable(warnings.at(0)));
    const bool refused =
        warnings.at(0).contains(QStringLiteral("%1 bytes, more than the %2").arg(size).arg(kLimit));
    QVERIFY2(refused != read, qPrintable(warnings.at(0)));
}

void tst_ActivationConfigParse::eachInstanceReadsTheFileAsItIsThen()
{
    writeFile("<doc><main><activetype>1</activetype></main></doc>");
    ActivationConfigParse* first = ActivationConfigParse::GetInstance();
    QCOMPARE(ActivationConfigParse::GetInstance(), first);
    // Without a record to fill the call gives 23, and the instance can still read the file
    // afterwards.
    QCOMPARE(first->GetSettingsFromXML(nullptr), 23);
    bool ok = false;
    QCOMPARE(first->GetActivationInfo(ok)->strActiveType, 1);
    QVERIFY(ok);

    // The same instance keeps what it read; only a fresh one sees the edit.
    writeFile("<doc><main><activetype>2</activetype></main></doc>");
    QCOMPARE(first->GetActivationInfo(ok)->strActiveType, 1);
    first->Release();
    // The new object may get the address of the released one, so the test compares what was read
    // and not the pointers.
    ActivationConfigParse* second = ActivationConfigParse::GetInstance();
    QCOMPARE(second->GetActivationInfo(ok)->strActiveType, 2);
    QVERIFY(ok);
    second->Release();

    // A failed read is tried again on the next call.
    QVERIFY(QFile::remove(filePath()));
    ActivationConfigParse* third = ActivationConfigParse::GetInstance();
    third->GetActivationInfo(ok);
    // Only a successful read is cached; this failure must not stick once the file is back.
    QVERIFY(!ok);
    writeFile("<doc><main><activetype>3</activetype></main></doc>");
    QCOMPARE(third->GetActivationInfo(ok)->strActiveType, 3);
    QVERIFY(ok);
    third->Release();
}

QTEST_MAIN(tst_ActivationConfigParse)
#include "tst_ActivationConfigParse.moc"
