// The service's SIM group check against the card's GIDs, as the SDK
// stand-in reports them, and the last-used device that the host asks for.
#include "DeviceMgrService.h"

#include "HostControl.h"
#include "SdkControl.h"

#include "../support/TraceCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <climits>

namespace {

// DEVMGR_TEST_DATA has to expand to a string literal, because the compiler joins it to the slash
// inside QStringLiteral. The relative path therefore starts without a slash of its own, as in
// "gid/service.xml".
QString fixture(const QString& relative)
{
    return QStringLiteral(DEVMGR_TEST_DATA "/") + relative;
}

bool copyOver(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so an old copy has to go first. The result of the removal
    // is not checked: a missing target is normal, and a target that could not be removed makes the
    // copy return false.
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Restores the working directory when a test leaves, passed or not.
struct CurrentDirGuard
{
    // Taken when the guard is constructed, so a test has to declare the guard before it changes
    // the directory.
    QString saved = QDir::currentPath();
    ~CurrentDirGuard() { QDir::setCurrent(saved); }
};

} // namespace

// Drives the service singleton against a scripted SDK and host. Each test, and each data row,
// starts from the state that init() sets and ends with the service destroyed, so no rules or
// device file carry over. The SIM group tests choose rules with serviceWithRules() and a card with
// setCard(), then check both the verdict and how often the SDK was asked for the GIDs. The
// last-used device tests place a file in the user data directory before they ask for the name.
class tst_DeviceMgrServiceSimGroup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ruleTestsOneByteOfTheCardsGid_data();
    void ruleTestsOneByteOfTheCardsGid();
    void ruleReadsTheGidTextNoFurtherThanItsField_data();
    void ruleReadsTheGidTextNoFurtherThanItsField();
    void ruleFailsWhenTheSdkCannotReadTheGid();
    void groupMatchesWhenAllItsRulesPass_data();
    void groupMatchesWhenAllItsRulesPass();
    void withoutARuleFileEveryGroupMatches();
    void withoutARuleSetNoGroupMatches();

    void lastUsedDeviceIsTheFirstItemMarkedOne_data();
    void lastUsedDeviceIsTheFirstItemMarkedOne();
    void lastUsedDeviceIsEmptyWithoutTheFile();
    void lastUsedDeviceFollowsADirectoryOfAnyName();
    void failedDirectoryLookupReadsTheWorkingDirectory();
    void lastUsedDeviceFileOverTheSizeLimitIsNotRead_data();
    void lastUsedDeviceFileOverTheSizeLimitIsNotRead();

private:
    // Returns null when the rule file cannot be copied, so callers verify the pointer before they
    // use it. An empty name selects the plugin root without a rule file.
    CDeviceMgrService* serviceWithRules(const QString& rules);
    void setCard(const QByteArray& gid1, const QByteArray& gid2);
    void setLastDeviceFile(const QString& name);

    // Holds every path below it and is deleted with the test object, so the tests leave nothing
    // behind in the source tree.
    QTemporaryDir m_dir;
    QString m_rulesDir;    // plugin root whose plugins/DeviceMgrUIPlugin/ holds GIDConfig.xml
    QString m_noRulesDir;  // plugin root without it
    QString m_userDataDir; // SDK user data directory, with its trailing '/'
};

void tst_DeviceMgrServiceSimGroup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(fixture(QStringLiteral("gid/service.xml"))));
    m_rulesDir = m_dir.filePath(QStringLiteral("rules"));
    m_noRulesDir = m_dir.filePath(QStringLiteral("norules"));
    m_userDataDir = m_dir.filePath(QStringLiteral("userdata")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_rulesDir + QStringLiteral("/plugins/DeviceMgrUIPlugin")));
    // Both roots get the same plugin folder, so that the rule file is the one difference between
    // them.
    QVERIFY(QDir().mkpath(m_noRulesDir + QStringLiteral("/plugins/DeviceMgrUIPlugin")));
    QVERIFY(QDir().mkpath(m_userDataDir));
    HostStub::setSettingsFile(m_dir.filePath(QStringLiteral("settings.ini")));
}

// The resets come first so that they cannot undo the two paths set after them. By default a test
// sees no rule file; serviceWithRules() changes that where rules are wanted.
void tst_DeviceMgrServiceSimGroup::init()
{
    HostStub::reset();
    OrvaSim::reset();
    OrvaSim::setUserDataDirectory(m_userDataDir);
    HostStub::setPluginLibraryPath(m_noRulesDir);
}

void tst_DeviceMgrServiceSimGroup::cleanup()
{
    // The service goes while the SDK and the host still have the state the test gave them. Events
    // still under way are then drained before both are reset.
    CDeviceMgrService::Destroy();
    OrvaSim::waitForEvents();
    OrvaSim::reset();
    HostStub::reset();
    // Later tests count on this file being absent; lastUsedDeviceIsEmptyWithoutTheFile() checks
    // for that at its start.
    QFile::remove(m_userDataDir + QStringLiteral("localdeviceinfo.xml"));
    // Widgets may be deleted only once the event loop runs, so this keeps trying for a while
    // instead of checking once.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// A new service reads the rules afresh: the old one and its rules go first.
CDeviceMgrService* tst_DeviceMgrServiceSimGroup::serviceWithRules(const QString& rules)
{
    CDeviceMgrService::Destroy();
    if (rules.isEmpty()) {
        HostStub::setPluginLibraryPath(m_noRulesDir);
    } else {
        // Replaces the rule file left by an earlier row. The copy has to be in place before
        // instance() is called, since the new service reads its rules from there.
        if (!copyOver(fixture(rules),
                      m_rulesDir + QStringLiteral("/plugins/DeviceMgrUIPlugin/GIDConfig.xml")))
            return nullptr;
        HostStub::setPluginLibraryPath(m_rulesDir);
    }
    return CDeviceMgrService::instance();
}

void tst_DeviceMgrServiceSimGroup::setCard(const QByteArray& gid1, const QByteArray& gid2)
{
    OrvaSim::DeviceModel card;
    card.gid1 = gid1;
    card.gid2 = gid2;
    OrvaSim::plugDevice(card);
    OrvaSim::waitForEvents();
    // Plugging in the card may itself cause SDK calls. Clearing the counters once those events are
    // handled leaves a test counting just the calls made by its own checks.
    OrvaSim::resetCallCounts();
}

void tst_DeviceMgrServiceSimGroup::setLastDeviceFile(const QString& name)
{
    QVERIFY(copyOver(fixture(QStringLiteral("lastdevice/") + name),
                     m_userDataDir + QStringLiteral("localdeviceinfo.xml")));
}

// With result true a rule asks that all mask bits are set, (byte & mask) == mask; with false, that
// all are clear, (byte & mask) == 0. Bytes count from 1, so byte 2 of F30F is 0F. Rows that expect
// a refusal for some other reason mostly use mask 0, which passes on any byte that can be read, so
// the mask cannot be what failed.
void tst_DeviceMgrServiceSimGroup::ruleTestsOneByteOfTheCardsGid_data()
{
    QTest::addColumn<QByteArray>("gid1");
    QTest::addColumn<QByteArray>("gid2");
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("byte");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("result");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<bool>("passes");

    const QString andM = QStringLiteral("and");
    const QByteArray f3 = QByteArray::fromHex("F3");
    const QByteArray x73 = QByteArray::fromHex("73");
    const QByteArray x0f = QByteArray::fromHex("0F");
    const QByteArray two = QByteArray::fromHex("F30F");
    QByteArray longest(127, '\x11');
    // Index 126 is byte 127 of the rule. The other bytes are 0x11, and 0x11 & 0xA5 is 0x01, so
    // reading a neighbour by mistake would fail the row.
    longest[126] = '\xA5';

    QTest::newRow("set bits present") << f3 << QByteArray() << 1 << 1u << andM << true << 0xF0u << true;
    QTest::newRow("set bits partly missing")
        << x73 << QByteArray() << 1 << 1u << andM << true << 0xF0u << false;
    QTest::newRow("clear bits clear") << x0f << QByteArray() << 1 << 1u << andM << false << 0xF0u << true;
    QTest::newRow("clear bits all set") << f3 << QByteArray() << 1 << 1u << andM << false << 0xF0u << false;
    // 0x73 & 0xF0 is 0x70: neither the whole mask nor zero. The same byte therefore fails with
    // result true and with false, which shows that one is not simply the negation of the other.
    QTest::newRow("clear bits partly set")
        << x73 << QByteArray() << 1 << 1u << andM << false << 0xF0u << false;
    QTest::newRow("zero mask, set") << x73 << QByteArray() << 1 << 1u << andM << true << 0u << true;
    QTest::newRow("zero mask, clear") << x73 << QByteArray() << 1 << 1u << andM << false << 0u << true;
    // Bit 8 of 0x1F0 can never be set in a single byte: 0xF3 & 0x1F0 is 0xF0, not 0x1F0. The mask
    // must not be cut down to 8 bits, or this row would pass.
    QTest::newRow("mask wider than a byte")
        << f3 << QByteArray() << 1 << 1u << andM << true << 0x1F0u << false;
    QTest::newRow("second byte") << two << QByteArray() << 1 << 2u << andM << true << 0x0Fu << true;
    // Mask 0 with result false would pass on any byte, so the refusal comes from the byte lying
    // past the end of the GID.
    QTest::newRow("byte 3 of a two-byte GID")
        << two << QByteArray() << 1 << 3u << andM << false << 0u << false;
    QTest::newRow("last byte of the longest GID")
        << longest << QByteArray() << 1 << 127u << andM << true << 0xA5u << true;
    // GID2 has a byte here, so a fallback from the empty GID1 to GID2 would show up as a pass.
    QTest::newRow("empty GID") << QByteArray() << f3 << 1 << 1u << andM << false << 0u << false;
    QTest::newRow("byte 0 (no byte attribute)")
        << two << QByteArray() << 1 << 0u << andM << false << 0u << false;
    // Doubled in 32 bits these would wrap round to byte 1.
    QTest::newRow("byte 2^31 + 1") << two << QByteArray() << 1 << 0x80000001u << andM << false << 0u << false;
    // Doubled in 32 bits this becomes 0xFFFFFFFE, which is -2 as a signed number and would slip
    // under an upper bound check.
    QTest::newRow("byte 2^32 - 1") << two << QByteArray() << 1 << 0xFFFFFFFFu << andM << false << 0u << false;
    // Mask 0 would pass with "and", so the spelling of the method alone decides this row and the
    // two after it.
    QTest::newRow("method in capitals")
        << f3 << QByteArray() << 1 << 1u << QStringLiteral("AND") << true << 0u << false;
    QTest::newRow("method or") << f3 << QByteArray() << 1 << 1u << QStringLiteral("or") << true << 0u
                               << false;
    QTest::newRow("no method") << f3 << QByteArray() << 1 << 1u << QString() << true << 0u << false;
    // The two GIDs differ in the tested bits: 0xF3 & 0xF0 is 0xF0, while 0x0F & 0xF0 is 0. This
    // row and the next swap only the type, so the verdict tells which GID was read.
    QTest::newRow("GID2 selected") << x0f << f3 << 2 << 1u << andM << true << 0xF0u << true;
    QTest::newRow("GID1 selected, GID2 not read") << x0f << f3 << 1 << 1u << andM << true << 0xF0u << false;
    // Both GIDs would satisfy the rule, so an unknown type that fell back to either one would
    // pass.
    QTest::newRow("unknown GID type") << f3 << f3 << 3 << 1u << andM << false << 0u << false;
}

void tst_DeviceMgrServiceSimGroup::ruleTestsOneByteOfTheCardsGid()
{
    QFETCH(QByteArray, gid1);
    QFETCH(QByteArray, gid2);
    QFETCH(int, type);
    QFETCH(quint32, byte);
    QFETCH(QString, method);
    QFETCH(bool, result);
    QFETCH(quint32, mask);
    QFETCH(bool, passes);

    // The rule is handed straight to checkGIDRule(), so no rule file is needed.
    CDeviceMgrService* service = serviceWithRules(QString());
    QVERIFY(service);
    setCard(gid1, gid2);
    GIDItem item;
    item.uByte = byte;
    item.strMethod = method;
    item.bResult = result;
    item.uValue = mask;
    // The cast lets a row pass a type outside the enumeration, such as 3. The read count checked
    // next is 1 for every row, including those refused for their type, method or byte number.
    QCOMPARE(service->checkGIDRule(ORVA_EN_GIDTYPE(type), item), passes);
    // Every test reads the GIDs afresh.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetGID"), 1);
}

// The SDK reports a GID as hex text plus a count of bytes, and the count may disagree with the
// text. Byte n occupies characters 2(n-1) and 2n-1, so byte 127 is at 252 and 253. A byte has to
// lie within both the count and the text field to be read.
void tst_DeviceMgrServiceSimGroup::ruleReadsTheGidTextNoFurtherThanItsField_data()
{
    QTest::addColumn<QString>("gid1Text");
    QTest::addColumn<int>("gid1Len");
    QTest::addColumn<quint32>("byte");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<bool>("passes");

    const QString f3 = QStringLiteral("F3");
    // Builds 127 bytes of text, "00" to "09" over and over. Byte n holds (n-1) % 10, so byte 127
    // is 126 % 10 = 6, the value that the row for the last whole byte masks with 0x06.
    QString full;
    for (int i = 0; i < 127; ++i)
        full += QStringLiteral("0%1").arg(i % 10);

    QTest::newRow("negative count") << f3 << -1 << 1u << 0u << false;
    QTest::newRow("most negative count") << f3 << INT_MIN << 1u << 0u << false;
    QTest::newRow("zero count") << f3 << 0 << 1u << 0u << false;
    // Byte 3 is there in the text as "02", but the count says 2. Mask 0 would accept it, so the
    // count alone refuses it.
    QTest::newRow("count shorter than the text") << full << 2 << 3u << 0u << false;
    // Doubled in 32 bits this count would turn negative and hide the text.
    QTest::newRow("huge count keeps the text") << f3 << INT_MAX << 1u << 0xF0u << true;
    QTest::newRow("count past the field, last whole byte") << full << 200 << 127u << 0x06u << true;
    // Bytes 129 and up would lie in the count and in GID2's text, which the
    // script fills with "FF".
    QTest::newRow("count past the field, byte in GID2") << full << 200 << 131u << 0xFFu << false;
    // Byte 128 would need characters 254 and 255, the very end of the field, where no whole byte
    // of text is left. With mask 0, any value read there would pass.
    QTest::newRow("count past the field, byte at its end") << full << 200 << 128u << 0u << false;
}

void tst_DeviceMgrServiceSimGroup::ruleReadsTheGidTextNoFurtherThanItsField()
{
    QFETCH(QString, gid1Text);
    QFETCH(int, gid1Len);
    QFETCH(quint32, byte);
    QFETCH(quint32, mask);
    QFETCH(bool, passes);

    CDeviceMgrService* service = serviceWithRules(QString());
    QVERIFY(service);
    setCard(QByteArray::fromHex("F3"), QByteArray::fromHex("FF"));
    // Overrides what the plugged card reports for the next call, because a real card model would
    // give a count that fits its text. GID2 is filled with FF so that reading on into it would
    // satisfy the 0xFF mask.
    OrvaSim::scriptCall("ORVA_DevSrv_GetGID", ORVA_ERROR_SUCCESS, 1,
                        {{QStringLiteral("gid1"), gid1Text},
                         {QStringLiteral("gid1Len"), gid1Len},
                         {QStringLiteral("gid2"), QStringLiteral("FFFFFFFF")},
                         {QStringLiteral("gid2Len"), 4}});
    GIDItem item;
    item.uByte = byte;
    item.strMethod = QStringLiteral("and");
    item.bResult = true;
    item.uValue = mask;
    QCOMPARE(service->checkGIDRule(GID_TYPE_GID1, item), passes);
}

void tst_DeviceMgrServiceSimGroup::ruleFailsWhenTheSdkCannotReadTheGid()
{
    CDeviceMgrService* service = serviceWithRules(QString());
    QVERIFY(service);
    GIDItem item;
    item.uByte = 1;
    item.strMethod = QStringLiteral("and");
    item.uValue = 0; // passes on any byte that can be read

    // No card at all.
    QVERIFY(!service->checkGIDRule(GID_TYPE_GID1, item));

    setCard(QByteArray::fromHex("F3"), QByteArray::fromHex("F3"));
    QVERIFY(service->checkGIDRule(GID_TYPE_GID1, item));
    // The failing call still fills in a GID that satisfies the rule, so the status has to be
    // checked before the text is used. The script covers one call: the first check below fails,
    // and the second reads the card again and passes.
    OrvaSim::scriptCall("ORVA_DevSrv_GetGID", ORVA_ERROR_FAILED, 1,
                        {{QStringLiteral("gid1"), QStringLiteral("F3")}, {QStringLiteral("gid1Len"), 1}});
    QVERIFY(!service->checkGIDRule(GID_TYPE_GID1, item));
    QVERIFY(service->checkGIDRule(GID_TYPE_GID1, item));
}

// Each rule tried costs one GID read, and the first failing rule ends the check. For Alpha that
// means 2 reads when its GID2 rule is reached and 1 when its GID1 rule already fails. A group that
// is not in the rule file, or has no rules, matches without any read.
void tst_DeviceMgrServiceSimGroup::groupMatchesWhenAllItsRulesPass_data()
{
    QTest::addColumn<QByteArray>("gid1");
    QTest::addColumn<QByteArray>("gid2");
    QTest::addColumn<int>("sdkStatus");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<int>("gidReads");

    const QByteArray good1 = QByteArray::fromHex("F3");
    const QByteArray good2 = QByteArray::fromHex("00F0");
    const int ok = ORVA_ERROR_SUCCESS;

    QTest::newRow("GID1 and GID2 rules pass") << good1 << good2 << ok << "Alpha" << true << 2;
    QTest::newRow("GID1 rule fails first")
        << QByteArray::fromHex("73") << good2 << ok << "Alpha" << false << 1;
    // Rows that fail on GID2 still show 2 reads, because the GID1 rule passed first and each rule
    // reads for itself.
    QTest::newRow("GID2 rule fails") << good1 << QByteArray::fromHex("0001") << ok << "Alpha" << false << 2;
    QTest::newRow("GID2 too short") << good1 << QByteArray::fromHex("00") << ok << "Alpha" << false << 2;
    QTest::newRow("SDK failure") << good1 << good2 << ORVA_ERROR_FAILED << "Alpha" << false << 1;
    // This card fails Alpha, as the row for its GID1 rule shows. "alpha" matches because it is a
    // different name, one without rules.
    QTest::newRow("names are case-sensitive")
        << QByteArray::fromHex("73") << good2 << ok << "alpha" << true << 0;
    QTest::newRow("unknown group") << good1 << good2 << ok << "Nowhere" << true << 0;
    QTest::newRow("empty name is a name") << good1 << good2 << ok << "" << true << 0;
    // The SDK is set to fail here, which goes unnoticed because a group without rules never asks
    // it.
    QTest::newRow("group without rules") << good1 << good2 << ORVA_ERROR_FAILED << "Empty" << true << 0;
    // An item without a byte number behaves like byte 0 in the rule tests: the GID is read, then
    // the rule fails.
    QTest::newRow("item without byte") << good1 << good2 << ok << "NoByte" << false << 1;
    // A mask that cannot be parsed counts as 0 and the rule stays in force, so it passes on any
    // readable byte. The next row empties GID2, and the same rule then fails.
    QTest::newRow("non-hex mask kept as 0") << good1 << good2 << ok << "NonHexMask" << true << 1;
    QTest::newRow("non-hex mask, GID2 empty") << good1 << QByteArray() << ok << "NonHexMask" << false << 1;
    QTest::newRow("byte beyond the GID") << good1 << good2 << ok << "Third" << false << 1;
}

void tst_DeviceMgrServiceSimGroup::groupMatchesWhenAllItsRulesPass()
{
    QFETCH(QByteArray, gid1);
    QFETCH(QByteArray, gid2);
    QFETCH(int, sdkStatus);
    QFETCH(QString, group);
    QFETCH(bool, matched);
    QFETCH(int, gidReads);

    CDeviceMgrService* service = serviceWithRules(QStringLiteral("gid/service.xml"));
    QVERIFY(service);
    QVERIFY(service->m_pGIDConfig);
    setCard(gid1, gid2);
    // Scripted after setCard(), so the handling of the newly plugged card still gets normal
    // answers.
    if (sdkStatus != ORVA_ERROR_SUCCESS)
        OrvaSim::scriptCall("ORVA_DevSrv_GetGID", sdkStatus, -1);
    // Called through the interface, the way the host reaches the service.
    IDeviceMgr* deviceMgr = service;
    QCOMPARE(deviceMgr->IsGIDMatched(group), matched);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetGID"), gidReads);
}

// A missing rule file still gives a rule set, just an empty one. That differs from having no rule
// set at all, where nothing matches. The card used here would fail Alpha if the rules were loaded.
void tst_DeviceMgrServiceSimGroup::withoutARuleFileEveryGroupMatches()
{
    CDeviceMgrService* service = serviceWithRules(QString());
    QVERIFY(service);
    QVERIFY(service->m_pGIDConfig);
    QVERIFY(service->m_pGIDConfig->GetGIDGroups().isEmpty());
    setCard(QByteArray::fromHex("73"), QByteArray());
    for (const QString& name : {QStringLiteral("Alpha"), QStringLiteral("Third"), QString()})
        QVERIFY2(service->IsGIDMatched(name), qPrintable(name));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetGID"), 0);
}

void tst_DeviceMgrServiceSimGroup::withoutARuleSetNoGroupMatches()
{
    CDeviceMgrService* service = serviceWithRules(QStringLiteral("gid/service.xml"));
    QVERIFY(service);
    setCard(QByteArray::fromHex("F3"), QByteArray::fromHex("00F0"));
    GIDConfigParse* rules = service->m_pGIDConfig;
    service->m_pGIDConfig = nullptr;
    // Both answers are kept in locals and the pointer is put back before anything is verified.
    // QVERIFY returns from the function on failure, which would otherwise leave the service
    // without its rule set.
    const bool unknown = service->IsGIDMatched(QStringLiteral("Nowhere"));
    const bool alpha = service->IsGIDMatched(QStringLiteral("Alpha"));
    service->m_pGIDConfig = rules;
    QVERIFY(!unknown);
    QVERIFY(!alpha);
    // With the rules back the same card matches, so the refusals above came from the missing rule
    // set and not from the card.
    QVERIFY(service->IsGIDMatched(QStringLiteral("Alpha")));
}

void tst_DeviceMgrServiceSimGroup::lastUsedDeviceIsTheFirstItemMarkedOne_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("device");

    QTest::newRow("X 0, Y 1, Z 1 gives Y") << "ordering.xml"
                                           << "Y";
    QTest::newRow("\" 1\", \"true\", \"11\" and other names do not match") << "nearmisses.xml"
                                                                           << "";
    // A marked item that has no id gives an empty name.
    QTest::newRow("first match without id") << "noid.xml"
                                            << "";
    QTest::newRow("any nesting") << "nested.xml"
                                 << "Deep B";
    QTest::newRow("no entry marked") << "nomatch.xml"
                                     << "";
    // A name found before the file breaks off still counts. If the break, or malformed text, comes
    // before the match is complete, the answer is empty.
    QTest::newRow("file breaks off after the match") << "truncated-after.xml"
                                                     << "B";
    QTest::newRow("file breaks off inside the match") << "truncated-before.xml"
                                                      << "";
    QTest::newRow("malformed before the match") << "malformed-before.xml"
                                                << "";
}

void tst_DeviceMgrServiceSimGroup::lastUsedDeviceIsTheFirstItemMarkedOne()
{
    QFETCH(QString, file);
    QFETCH(QString, device);

    setLastDeviceFile(file);
    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service);
    IDeviceMgr* deviceMgr = service;
    QCOMPARE(deviceMgr->GetLastUsedDeviceName(), device);
}

void tst_DeviceMgrServiceSimGroup::lastUsedDeviceIsEmptyWithoutTheFile()
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service);
    // Makes sure that the empty answer below comes from a missing file and not from one left by
    // another test.
    QVERIFY(!QFile::exists(m_userDataDir + QStringLiteral("localdeviceinfo.xml")));
    QCOMPARE(service->GetLastUsedDeviceName(), QString());

    // Here the directory is missing as well as the file, and the answer is the same.
    OrvaSim::setUserDataDirectory(m_dir.filePath(QStringLiteral("absent")) + QLatin1Char('/'));
    QCOMPARE(service->GetLastUsedDeviceName(), QString());
}

// The name mixes a Latin-1 letter, two Chinese characters and a symbol above U+FFFF, which takes
// two UTF-16 units. A conversion that loses any of these would look in a folder that does not
// exist.
void tst_DeviceMgrServiceSimGroup::lastUsedDeviceFollowsADirectoryOfAnyName()
{
    // Beyond Latin-1, so that only a UTF-16 reading finds the folder.
    const QString directory =
        m_dir.filePath(QStringLiteral("Gerät \u8bbe\u5907 \U0001F4F6")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(directory));
    QVERIFY(copyOver(fixture(QStringLiteral("lastdevice/ordering.xml")),
                     directory + QStringLiteral("localdeviceinfo.xml")));
    OrvaSim::setUserDataDirectory(directory);

    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service);
    QCOMPARE(service->getUserDataDirectory(), directory);
    QCOMPARE(service->GetLastUsedDeviceName(), QStringLiteral("Y"));
}

void tst_DeviceMgrServiceSimGroup::failedDirectoryLookupReadsTheWorkingDirectory()
{
    // The SDK's own directory holds one answer, the working directory
    // another: a failed lookup must not use the buffer it hands back.
    setLastDeviceFile(QStringLiteral("ordering.xml"));
    QTemporaryDir working;
    QVERIFY(working.isValid());
    QVERIFY(copyOver(fixture(QStringLiteral("lastdevice/nested.xml")),
                     working.filePath(QStringLiteral("localdeviceinfo.xml"))));
    // Declared after the temporary directory and so destroyed before it. The process has left that
    // directory by the time it is removed, which matters on systems that refuse to delete a
    // current directory.
    CurrentDirGuard guard;
    QVERIFY(QDir::setCurrent(working.path()));

    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service);
    // The script covers two calls: the direct one below and the one made inside
    // GetLastUsedDeviceName(). Each hands back a usable path along with the failure.
    OrvaSim::scriptCall("ORVA_GetUserDataDirectory", ORVA_ERROR_FAILED, 2,
                        {{QStringLiteral("directory"), m_userDataDir}});
    QCOMPARE(service->getUserDataDirectory(), QString());
    // The failed lookup gives an empty directory, so the file name stands alone as a relative path
    // and resolves in the working directory. There nested.xml answers "Deep B"; the SDK's
    // directory would have answered "Y".
    QCOMPARE(service->GetLastUsedDeviceName(), QStringLiteral("Deep B"));
    QCOMPARE(OrvaSim::callCount("ORVA_GetUserDataDirectory"), 2);

    // Once the SDK answers again, its directory counts.
    QCOMPARE(service->GetLastUsedDeviceName(), QStringLiteral("Y"));
}

void tst_DeviceMgrServiceSimGroup::lastUsedDeviceFileOverTheSizeLimitIsNotRead_data()
{
    const qint64 limit = 1024 * 1024;
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("device");

    // The limit itself is still allowed. The NUL bytes that pad the file are not valid XML, but
    // the match comes before them, so the name is found just as in a file that breaks off later.
    QTest::newRow("at the limit") << limit << "Y";
    QTest::newRow("one byte over") << limit + 1 << "";
    // A size that a 32-bit count would take for 5 bytes.
    QTest::newRow("4 GiB and 5 bytes") << (qint64(1) << 32) + 5 << "";
}

void tst_DeviceMgrServiceSimGroup::lastUsedDeviceFileOverTheSizeLimitIsNotRead()
{
    QFETCH(qint64, size);
    QFETCH(QString, device);

    // The record with a sparse tail of NUL bytes, past its match.
    setLastDeviceFile(QStringLiteral("ordering.xml"));
    const QString path = m_userDataDir + QStringLiteral("localdeviceinfo.xml");
    // Growing the file this way writes no data, so the row above 4 GiB takes little disk space
    // where the file system supports sparse files.
    QVERIFY(QFile::resize(path, size));
    QCOMPARE(QFileInfo(path).size(), size);

    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service);
    // Started after the service exists, so it records what the lookup logs and not what creating
    // the service logs.
    TraceCapture trace;
    QCOMPARE(service->GetLastUsedDeviceName(), device);
    QStringList warnings;
    for (const TraceLine& line : trace.lines()) {
        // Messages from Qt or other categories are left out, so they cannot upset the count below.
        if (line.type == QtWarningMsg && line.category == QLatin1String("devicemgr.plugin"))
            warnings << line.text;
    }
    // An empty expected name stands for a refused file, which has to leave exactly one warning
    // naming the path and the full size. For 4 GiB and 5 bytes that is 4294967301, so a size cut
    // to 32 bits would show here too.
    if (device.isEmpty()) {
        QCOMPARE(warnings.size(), 1);
        // arg() applies to the literal alone, before the path is joined on, so a percent sign in
        // the path is left as it is.
        QVERIFY2(warnings.at(0).contains(path + QStringLiteral(": %1 bytes, more than the").arg(size)),
                 qPrintable(warnings.at(0)));
    } else {
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }
}

// With the widgets module in use this creates a QApplication, which cleanup() needs for its check
// of the top-level widgets.
QTEST_MAIN(tst_DeviceMgrServiceSimGroup)
#include "tst_DeviceMgrServiceSimGroup.moc"
