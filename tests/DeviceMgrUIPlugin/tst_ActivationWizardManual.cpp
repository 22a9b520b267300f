// The manual activation pages as a user drives them: the MSL page, the
// MIN/MDN/SID/PRL page with its rules for Next, the PRL file (browsed or
// typed, missing, empty, too large, refused, good), the numbers the card
// stores, and a removal of the card while a PRL box or the file browser is
// open.
#include "ActivationWizard.h"

#include "../support/HostFixture.h"
#include "../support/TraceCapture.h"

#include "ActivationDlg.h"
#include "CommonUtils.h"
#include "ExtendLineEdit.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <functional>

namespace {

// What active.xml says about the manual page. `rows` names the rows shown:
// M(IN), D (MDN), S(ID), P(RL).
struct Settings
{
    // With 1 the dialog opens straight on the page that the card's subsidy lock status calls for.
    // With 2 it opens on the choice page first, which the Back test needs.
    int activeType = 1;
    // MIN and MDN must be filled to their length before Next enables. For a SID one digit is
    // enough, so sidLength only limits what can be typed.
    int minLength = 10;
    int mdnLength = 10;
    int sidLength = 5;
    // Only the presence of a letter counts, not its place: "DSP" hides the MIN row and shows the
    // other three.
    QString rows = QStringLiteral("MDSP");
};

// A failed QVERIFY in here returns from this helper only, so the caller has to ask
// QTest::currentTestFailed() before it goes on.
void writeSettings(const QString& root, const Settings& s)
{
    const QString dir = root + QStringLiteral("/plugins/DeviceMgrUIPlugin");
    QVERIFY(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/active.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const auto flag = [&](QChar row) { return s.rows.contains(row) ? "1" : "0"; };
    // Each arg() call fills the lowest marker still left, so the order of the calls matters: the
    // type goes to %1 and the lengths to %2 to %4. The last call then fills %5 to %8 at once with
    // the row flags. With rows "DSP" the min element holds 0 and the mdn, sid and prl elements
    // hold 1.
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<doc><main>\n"
                              "<activetype>%1</activetype>\n"
                              "<min length=\"%2\">%5</min>\n"
                              "<mdn length=\"%3\">%6</mdn>\n"
                              "<sid length=\"%4\">%7</sid>\n"
                              "<prl>%8</prl>\n"
                              "</main></doc>\n")
                   .arg(s.activeType)
                   .arg(s.minLength)
                   .arg(s.mdnLength)
                   .arg(s.sidLength)
                   .arg(QLatin1String(flag(QLatin1Char('M'))), QLatin1String(flag(QLatin1Char('D'))),
                        QLatin1String(flag(QLatin1Char('S'))), QLatin1String(flag(QLatin1Char('P'))))
                   .toLatin1());
}

// The MSL set here is the one that the "right" row of the MSL test types. The default status lets
// a test start on the numbers page without passing the MSL page.
OrvaSim::DeviceModel cdmaCard(int otkslStatus = OTKSL_STATUS_PROGRAMMABLE)
{
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("CDMA card"), 8, PRODUCT_TYPE_CDMA);
    model.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
    model.otkslStatus = otkslStatus;
    model.msl = QStringLiteral("570319");
    return model;
}

// Runs `act` on the first modal widget of type T once it runs its loop.
template <typename T> void whenModal(std::function<void(T*)> act)
{
    // The timer has to be started before the click that opens the modal widget, because that click
    // does not return until the widget closes. The ticks arrive in the widget's own event loop.
    // The timer lives on the heap because it outlasts this call.
    auto* poll = new QTimer;
    poll->setInterval(5);
    // `act` is copied into the slot, since whenModal() has long returned when it runs. The
    // callers' own lambdas may still capture locals by reference, because the blocking click keeps
    // those locals alive.
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        // Stopped before `act` runs: the action may process events itself, and another tick would
        // then run it a second time. deleteLater() is needed because this code runs inside the
        // timer's own signal.
        poll->stop();
        poll->deleteLater();
        act(modal);
    });
    poll->start();
}

// The digits count up from 1 and wrap through 0, so digits(11) is "12345678901". A text cut at the
// wrong end or shifted by a place therefore compares unequal, which a run of equal digits would
// not show.
QString digits(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(QLatin1Char('0' + (i + 1) % 10));
    return text;
}

} // namespace

// Each test goes the same way: script the failures it needs, call open(), type and click as a user
// would, then compare the wizard's page, the shown message, the simulated card and the counts of
// the ORVA_DevSrv calls. A slot ending in _data supplies the rows for the slot of the same name,
// and init() and cleanup() run around every row.
class tst_ActivationWizardManual : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void subsidyLockStatusChoosesTheFirstPage_data();
    void subsidyLockStatusChoosesTheFirstPage();
    void mslDecidesWhetherTheNumbersPageFollows_data();
    void mslDecidesWhetherTheNumbersPageFollows();
    void mslFieldTakesSixDigitsOnly_data();
    void mslFieldTakesSixDigitsOnly();
    void nextNeedsEveryShownRowComplete_data();
    void nextNeedsEveryShownRowComplete();
    void numbersReachTheCardWholeAndHiddenRowsEmpty_data();
    void numbersReachTheCardWholeAndHiddenRowsEmpty();
    void prlFileIsCheckedBeforeTheCardIsProgrammed_data();
    void prlFileIsCheckedBeforeTheCardIsProgrammed();
    void finishResetsTheCardOnlyAfterSuccess_data();
    void finishResetsTheCardOnlyAfterSuccess();
    void backReturnsToTheChoiceAndNextBuildsTheRunAnew_data();
    void backReturnsToTheChoiceAndNextBuildsTheRunAnew();
    void browsedFileFillsThePathAndCancelKeepsIt();
    void removalWhileAPRLBoxIsOpenEndsCleanly();
    void removalWhileTheFileBrowserIsOpenEndsCleanly();
    void miniModeUsesTheSmallBrowseButtonAndRowMargins_data();
    void miniModeUsesTheSmallBrowseButtonAndRowMargins();

private:
    // Writes the settings, plugs the card and opens the wizard.
    bool open(const Settings& settings, const OrvaSim::DeviceModel& card);
    // Null when there is no wizard, no dialog or no child of that name and type. Hidden children
    // are found too, so a null result means that a page is really gone, while visibility has to be
    // asked for separately.
    template <typename T> T* widget(const char* name) const
    {
        return m_wizard && m_wizard->m_pActivationDlg
                   ? m_wizard->m_pActivationDlg->findChild<T*>(QLatin1String(name))
                   : nullptr;
    }
    QPushButton* next() const { return widget<QPushButton>("DeviceMgrUIplugin_ButtonNext"); }
    // Empty when the message label is hidden or absent, so a stale text on a hidden label does not
    // count as shown.
    QString message() const;
    // Types into the MIN, MDN, SID and PRL fields (the PRL field has no
    // object name of its own); empty texts are not typed.
    void type(const QString& min, const QString& mdn, const QString& sid, const QString& prl);
    // Gives back the full path, or an empty string when the file cannot be opened.
    QString writeFile(const QString& name, const QByteArray& content);

    // Shared by all tests of the run: it holds active.xml and the PRL files, so a file from one
    // row is still there in the next unless a test removes it.
    QTemporaryDir m_dir;
    // Turns null by itself once the wizard is deleted. Tests that destroy the wizard wait for that
    // with QTRY_VERIFY, since the deletion need not have happened when Destroy() returns.
    QPointer<ActivationWizard> m_wizard;
};

void tst_ActivationWizardManual::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip all the test functions, so none of them runs
    // without a directory.
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_ActivationWizardManual::init()
{
    // The tests compare call counts with fixed numbers such as 0 and 1, and look at the whole list
    // of message boxes, so each row has to start from zero.
    HostStub::reset();
    OrvaSim::reset();
}

void tst_ActivationWizardManual::cleanup()
{
    // Most tests leave the wizard open, and a failed check can leave a test at any point. The
    // tests that destroy the wizard themselves may arrive here with a null pointer.
    if (m_wizard)
        ActivationWizard::Destroy(m_wizard);
    QTRY_VERIFY(m_wizard.isNull());
    // An answer still queued means that an expected message box never opened. This has to be asked
    // before HostStub::reset() below.
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 0);
    OrvaSim::waitForEvents();
    OrvaSim::reset();
    HostStub::reset();
    // A dialog left behind would fail the row that leaked it rather than disturb the next one,
    // where whenModal() looks at whatever modal widget is active. The wait leaves time for
    // deferred deletions.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

bool tst_ActivationWizardManual::open(const Settings& settings, const OrvaSim::DeviceModel& card)
{
    writeSettings(m_dir.path(), settings);
    if (QTest::currentTestFailed())
        return false;
    // The card is plugged and its events are handled before the wizard is asked for, because the
    // first page depends on the status read from the card.
    OrvaSim::plugDevice(card);
    OrvaSim::waitForEvents();
    m_wizard = ActivationWizard::Instance();
    // This call returns with the dialog still open, so the tests can drive its widgets directly.
    // Only the file browser and the message boxes block the click that opens them.
    m_wizard->showActivationDlg(nullptr);
    return m_wizard->m_pActivationDlg && m_wizard->m_pActivationDlg->isVisible();
}

QString tst_ActivationWizardManual::message() const
{
    QLabel* label = widget<QLabel>("DeviceMgrUIPlugin_labelMessage");
    return label && label->isVisible() ? label->text() : QString();
}

void tst_ActivationWizardManual::type(const QString& min, const QString& mdn, const QString& sid,
                                      const QString& prl)
{
    // Real key presses are sent, not setText(), which would bypass a validator. Rows that type too
    // many digits rely on the field refusing the surplus.
    const QPair<const char*, QString> fields[] = {{"DeviceMgrUIPlugin_LineMIN", min},
                                                  {"DeviceMgrUIPlugin_LineMDN", mdn},
                                                  {"DeviceMgrUIPlugin_LineSID", sid}};
    for (const auto& field : fields) {
        if (!field.second.isEmpty())
            QTest::keyClicks(widget<QLineEdit>(field.first), field.second);
    }
    if (!prl.isEmpty())
        QTest::keyClicks(m_wizard->m_pLinePRL, prl);
}

QString tst_ActivationWizardManual::writeFile(const QString& name, const QByteArray& content)
{
    // The file is closed when this function returns, so the content is on disk before the caller
    // hands the path to the wizard.
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return file.fileName();
}

void tst_ActivationWizardManual::subsidyLockStatusChoosesTheFirstPage_data()
{
    QTest::addColumn<int>("otkslStatus");
    QTest::addColumn<bool>("statusRead");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("pageName"); // empty: the failure message
    QTest::newRow("programmable") << int(OTKSL_STATUS_PROGRAMMABLE) << true
                                  << int(ActivationWizard::PAGE_MIN_SID)
                                  << QStringLiteral("DeviceMgrUIPlugin_WidgetMINSID");
    QTest::newRow("subsidy-locked") << int(OTKSL_STATUS_LOCKED) << true << int(ActivationWizard::PAGE_OTKSL)
                                    << QStringLiteral("DeviceMgrUIPlugin_WidgetOTKSL");
    QTest::newRow("MSL needed") << int(OTKSL_STATUS_MSL_REQUIRED) << true << int(ActivationWizard::PAGE_MSL)
                                << QStringLiteral("DeviceMgrUIPlugin_WidgetMSL");
    // A status the wizard does not know: the failure message, not an empty
    // page with a Next that does nothing.
    QTest::newRow("status 3") << 3 << true << int(ActivationWizard::PAGE_FAILED) << QString();
    QTest::newRow("status -1") << -1 << true << int(ActivationWizard::PAGE_FAILED) << QString();
    // An unreadable status shows the same text as an unknown one but ends on PAGE_MESSAGE, not
    // PAGE_FAILED. The readable status in this row shows that the failed call decides, not the
    // value behind it.
    QTest::newRow("status unreadable")
        << int(OTKSL_STATUS_PROGRAMMABLE) << false << int(ActivationWizard::PAGE_MESSAGE) << QString();
}

void tst_ActivationWizardManual::subsidyLockStatusChoosesTheFirstPage()
{
    QFETCH(int, otkslStatus);
    QFETCH(bool, statusRead);
    QFETCH(int, page);
    QFETCH(QString, pageName);
    // Scripted before open(), because the status is read while the dialog opens.
    if (!statusRead)
        OrvaSim::scriptCall("ORVA_DevSrv_GetOTKSLStatus", 1);
    QVERIFY(open(Settings(), cdmaCard(otkslStatus)));
    QCOMPARE(m_wizard->m_iCurrentPage, page);
    // Holds for every row: the input pages start with incomplete fields, and the failure pages
    // have nothing to go on to.
    QVERIFY(!next()->isEnabled());
    if (pageName.isEmpty()) {
        QCOMPARE(message(), QStringLiteral("IDS_ACTIVE_FAILED"));
        QCOMPARE(widget<QPushButton>("DeviceMgrUIplugin_ButtonCancel")->text(),
                 QStringLiteral("IDS_BTN_FINISH"));
    } else {
        QWidget* shown = widget<QWidget>(pageName.toLatin1().constData());
        QVERIFY(shown && shown->isVisible());
    }
}

void tst_ActivationWizardManual::mslDecidesWhetherTheNumbersPageFollows_data()
{
    QTest::addColumn<QString>("msl");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << QStringLiteral("570319") << true;
    // The wrong code also has six digits. A shorter one would leave Next disabled, and VerifyMSL
    // would never be called.
    QTest::newRow("wrong") << QStringLiteral("864202") << false;
}

void tst_ActivationWizardManual::mslDecidesWhetherTheNumbersPageFollows()
{
    QFETCH(QString, msl);
    QFETCH(bool, accepted);
    // Created before the wizard opens, so the capture covers the whole run and not only the check
    // of the code.
    TraceCapture trace;
    QVERIFY(open(Settings(), cdmaCard(OTKSL_STATUS_MSL_REQUIRED)));
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MSL));
    QLineEdit* line = widget<QLineEdit>("DeviceMgrUIPlugin_LineMSL");
    QVERIFY(line);
    QCOMPARE(line->echoMode(), QLineEdit::Password);

    QTest::keyClicks(line, msl);
    QTest::mouseClick(next(), Qt::LeftButton);

    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyMSL"), 1);
    // The lookup finds hidden widgets as well, so this says that the MSL page was removed, whether
    // or not the code was right.
    QVERIFY(!widget<QWidget>("DeviceMgrUIPlugin_WidgetMSL"));
    if (accepted) {
        QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MIN_SID));
        QVERIFY(widget<QWidget>("DeviceMgrUIPlugin_WidgetMINSID")->isVisible());
        // The right code changes the card itself from MSL_REQUIRED to PROGRAMMABLE, and the wrong
        // one below leaves its status alone.
        QCOMPARE(OrvaSim::currentDevice().otkslStatus, int(OTKSL_STATUS_PROGRAMMABLE));
    } else {
        QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MESSAGE));
        QCOMPARE(message(), QStringLiteral("IDS_MSL_FAILED"));
        // A wrong code ends the run: neither Next nor Back leads out of the message, so there is
        // no second try from this page.
        QVERIFY(!next()->isEnabled());
        QVERIFY(!widget<QPushButton>("DeviceMgrUIplugin_ButtonBack")->isEnabled());
        QCOMPARE(OrvaSim::currentDevice().otkslStatus, int(OTKSL_STATUS_MSL_REQUIRED));
    }
    // Shows that the step was traced at all. Without it the two checks below would also pass on an
    // empty capture.
    QVERIFY(trace.all().contains(QStringLiteral("Verify MSL")));
    QVERIFY2(!trace.all().contains(msl), "the typed MSL reached a trace");
    // In the "wrong" row the typed code and the card's code differ, so both have to be looked for.
    // In the "right" row they are the same.
    QVERIFY2(!trace.all().contains(cdmaCard().msl), "the card's MSL reached a trace");
}

void tst_ActivationWizardManual::mslFieldTakesSixDigitsOnly_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("nextEnabled");
    // Letters are dropped one by one without ending the input, so the 3 after "ab" still arrives
    // and the field holds "123".
    QTest::newRow("letters dropped") << QStringLiteral("12ab3") << QStringLiteral("123") << false;
    QTest::newRow("five digits") << QStringLiteral("12345") << QStringLiteral("12345") << false;
    QTest::newRow("six digits") << QStringLiteral("123456") << QStringLiteral("123456") << true;
    QTest::newRow("seventh refused") << QStringLiteral("1234567") << QStringLiteral("123456") << true;
}

void tst_ActivationWizardManual::mslFieldTakesSixDigitsOnly()
{
    QFETCH(QString, keys);
    QFETCH(QString, field);
    QFETCH(bool, nextEnabled);
    QVERIFY(open(Settings(), cdmaCard(OTKSL_STATUS_MSL_REQUIRED)));
    QVERIFY(!next()->isEnabled());
    QLineEdit* line = widget<QLineEdit>("DeviceMgrUIPlugin_LineMSL");
    QTest::keyClicks(line, keys);
    QCOMPARE(line->text(), field);
    QCOMPARE(next()->isEnabled(), nextEnabled);

    // Taking a digit back disables Next again.
    QTest::keyClick(line, Qt::Key_Backspace);
    // From "123456" one Backspace leaves "12345", which is too short. In the rows that never
    // reached six digits Next simply stays disabled.
    QVERIFY(!next()->isEnabled());
}

void tst_ActivationWizardManual::nextNeedsEveryShownRowComplete_data()
{
    QTest::addColumn<int>("minLength");
    QTest::addColumn<int>("mdnLength");
    QTest::addColumn<int>("sidLength");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("mdn");
    QTest::addColumn<QString>("sid");
    QTest::addColumn<QString>("prl");
    QTest::addColumn<QString>("minField");
    QTest::addColumn<bool>("nextEnabled");

    const QString all = QStringLiteral("MDSP");
    const QString ten = digits(10);
    const QString sid = QStringLiteral("123");
    // The file need not exist: Next enables as soon as the PRL field has a text, and the file is
    // looked at only when Next is clicked.
    const QString prl = QStringLiteral("/any/file.prl");
    QTest::newRow("all complete") << 10 << 10 << 5 << all << ten << ten << sid << prl << ten << true;
    QTest::newRow("MIN one short") << 10 << 10 << 5 << all << digits(9) << ten << sid << prl << digits(9)
                                   << false;
    // digits(11) ends in a second 1, which the field refuses. The first ten digits stay, so Next
    // is enabled.
    QTest::newRow("MIN eleventh refused")
        << 10 << 10 << 5 << all << digits(11) << ten << sid << prl << ten << true;
    QTest::newRow("MDN one short") << 10 << 10 << 5 << all << ten << digits(9) << sid << prl << ten << false;
    QTest::newRow("SID empty") << 10 << 10 << 5 << all << ten << ten << QString() << prl << ten << false;
    QTest::newRow("SID one digit") << 10 << 10 << 5 << all << ten << ten << QStringLiteral("7") << prl << ten
                                   << true;
    QTest::newRow("PRL empty") << 10 << 10 << 5 << all << ten << ten << sid << QString() << ten << false;
    QTest::newRow("MIN hidden") << 10 << 10 << 5 << QStringLiteral("DSP") << QString() << ten << sid << prl
                                << QString() << true;
    QTest::newRow("PRL hidden") << 10 << 10 << 5 << QStringLiteral("MDS") << ten << ten << sid << QString()
                                << ten << true;
    // A length of 0 makes a field that takes no key and counts as complete while empty. The "123"
    // typed here leaves no trace, and Next needs only the other rows.
    QTest::newRow("MIN length 0 takes nothing")
        << 0 << 10 << 5 << all << QStringLiteral("123") << ten << sid << prl << QString() << true;
    QTest::newRow("SID length 0 takes nothing")
        << 10 << 10 << 0 << all << ten << ten << sid << prl << ten << true;
    // A negative length behaves like 0: nothing can be typed and nothing is asked for.
    QTest::newRow("negative MIN length")
        << -1 << 10 << 5 << all << QStringLiteral("123") << ten << sid << prl << QString() << true;
    // The MIN field holds at most 22 digits. A configured 30 is cut to that, or Next could never
    // be enabled: of 25 typed digits 22 stay, and the row is complete.
    QTest::newRow("MIN length beyond its field, 22 digits")
        << 30 << 10 << 5 << all << digits(25) << ten << sid << prl << digits(22) << true;
    // The counterpart to the row above: with 21 digits the field is one short of its limit of 22,
    // so the row is still incomplete.
    QTest::newRow("MIN length beyond its field, 21 digits")
        << 30 << 10 << 5 << all << digits(21) << ten << sid << prl << digits(21) << false;
    // The MDN field ends at 16 digits, so 20 typed digits fill it and a configured length of 20
    // does not keep Next disabled.
    QTest::newRow("MDN length beyond its field")
        << 10 << 20 << 5 << all << ten << digits(20) << sid << prl << ten << true;
    // With nothing shown there is nothing to program. Next stays disabled, although no shown row
    // is incomplete.
    QTest::newRow("every row hidden") << 10 << 10 << 5 << QString() << QString() << QString() << QString()
                                      << QString() << QString() << false;
}

void tst_ActivationWizardManual::nextNeedsEveryShownRowComplete()
{
    QFETCH(int, minLength);
    QFETCH(int, mdnLength);
    QFETCH(int, sidLength);
    QFETCH(QString, rows);
    QFETCH(QString, min);
    QFETCH(QString, mdn);
    QFETCH(QString, sid);
    QFETCH(QString, prl);
    QFETCH(QString, minField);
    QFETCH(bool, nextEnabled);

    Settings settings;
    settings.minLength = minLength;
    settings.mdnLength = mdnLength;
    settings.sidLength = sidLength;
    settings.rows = rows;
    QVERIFY(open(settings, cdmaCard()));
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MIN_SID));
    QVERIFY(!next()->isEnabled());
    const QPair<const char*, QChar> rowWidgets[] = {{"DeviceMgrUIPlugin_pWidgetMIN", QLatin1Char('M')},
                                                    {"DeviceMgrUIPlugin_WidgetMDN", QLatin1Char('D')},
                                                    {"DeviceMgrUIPlugin_WidgetSID", QLatin1Char('S')}};
    for (const auto& row : rowWidgets)
        QCOMPARE(widget<QWidget>(row.first)->isVisible(), rows.contains(row.second));
    // The PRL row is reached through the wizard's member, while the other three rows are found by
    // their object names.
    QCOMPARE(m_wizard->m_pWidgetPRL->isVisible(), rows.contains(QLatin1Char('P')));

    type(min, mdn, sid, prl);
    // The MIN field exists even when its row is hidden, so its text can be compared in every row.
    // It is then empty.
    QCOMPARE(widget<QLineEdit>("DeviceMgrUIPlugin_LineMIN")->text(), minField);
    QCOMPARE(next()->isEnabled(), nextEnabled);
}

void tst_ActivationWizardManual::numbersReachTheCardWholeAndHiddenRowsEmpty_data()
{
    QTest::addColumn<int>("minLength");
    QTest::addColumn<int>("mdnLength");
    QTest::addColumn<int>("sidLength");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("mdn");
    QTest::addColumn<QString>("sid");
    QTest::addColumn<QString>("storedMin");
    QTest::addColumn<QString>("storedMdn");
    QTest::addColumn<QString>("storedSid");

    const QString ten = digits(10);
    QTest::newRow("configured lengths") << 10 << 10 << 5 << QStringLiteral("MDS") << ten << ten
                                        << QStringLiteral("12345") << ten << ten << QStringLiteral("12345");
    // Each number is cut to the size of its field, keeping the leading digits: of 30 MIN digits 22
    // are stored, of 20 MDN digits 16, and of 9 SID digits 5.
    QTest::newRow("lengths beyond the fields")
        << 30 << 20 << 9 << QStringLiteral("MDS") << digits(30) << digits(20) << digits(9) << digits(22)
        << digits(16) << digits(5);
    // The eight typed digits are all refused, so the card receives an empty MIN next to the normal
    // MDN and SID.
    QTest::newRow("negative MIN length") << -4 << 10 << 5 << QStringLiteral("MDS") << digits(8) << ten
                                         << QStringLiteral("42") << QString() << ten << QStringLiteral("42");
    // A hidden row is still sent, as an empty text. The MIN that the card held before is replaced
    // and not kept.
    QTest::newRow("hidden MIN row") << 10 << 10 << 5 << QStringLiteral("DS") << QString() << ten
                                    << QStringLiteral("42") << QString() << ten << QStringLiteral("42");
}

void tst_ActivationWizardManual::numbersReachTheCardWholeAndHiddenRowsEmpty()
{
    QFETCH(int, minLength);
    QFETCH(int, mdnLength);
    QFETCH(int, sidLength);
    QFETCH(QString, rows);
    QFETCH(QString, min);
    QFETCH(QString, mdn);
    QFETCH(QString, sid);
    QFETCH(QString, storedMin);
    QFETCH(QString, storedMdn);
    QFETCH(QString, storedSid);

    Settings settings;
    settings.minLength = minLength;
    settings.mdnLength = mdnLength;
    settings.sidLength = sidLength;
    settings.rows = rows;
    OrvaSim::DeviceModel card = cdmaCard();
    card.min = QStringLiteral("999"); // a number from before: overwritten
    QVERIFY(open(settings, card));
    type(min, mdn, sid, QString());
    QVERIFY(next()->isEnabled());
    QTest::mouseClick(next(), Qt::LeftButton);

    // The click returns only when programming is over, so the results can be compared without
    // waiting. One call carries all three numbers.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualCHKOTKSLActive"), 1);
    // No row of this test shows the PRL field, and a run without it leaves out the PRL step
    // altogether.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UpdatePRL"), 0);
    const OrvaSim::DeviceModel stored = OrvaSim::currentDevice();
    QCOMPARE(stored.min, storedMin);
    QCOMPARE(stored.mdn, storedMdn);
    QCOMPARE(stored.sid, storedSid);
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SUCCEEDED));
    QCOMPARE(message(), QStringLiteral("IDS_ACTIVE_SUCCESS"));
}

void tst_ActivationWizardManual::prlFileIsCheckedBeforeTheCardIsProgrammed_data()
{
    QTest::addColumn<QString>("kind");       // "file", "missing" or "folder"
    QTest::addColumn<QByteArray>("content"); // of a "file"
    QTest::addColumn<qint64>("sparseSize");  // of a "file" with no content written
    QTest::addColumn<bool>("cardRefuses");
    QTest::addColumn<QString>("box"); // empty: no box

    // Bytes that a text-mode read would change.
    QByteArray prl;
    // 7 and 256 share no factor, so the bytes go through all 256 values, zero included, before
    // they repeat: i = 36 gives 252, and i = 37 gives 259, which is stored as 3. A read that stops
    // at a zero byte would lose nearly everything.
    for (int i = 0; i < 3000; ++i)
        prl += char(i * 7);
    prl += "\r\n\x1a\r";
    const qint64 mib = 1024 * 1024;

    QTest::newRow("good") << QStringLiteral("file") << prl << qint64(0) << false << QString();
    // Exactly 1048576 bytes is the largest size accepted. The row with one byte more marks the
    // other side of the limit.
    QTest::newRow("one MiB") << QStringLiteral("file") << QByteArray() << mib << false << QString();
    QTest::newRow("refused by the card") << QStringLiteral("file") << prl << qint64(0) << true << QString();
    QTest::newRow("missing") << QStringLiteral("missing") << QByteArray() << qint64(0) << false
                             << QStringLiteral("IDS_PRL_FILE_NOT_EXIST");
    // A folder exists on disk but is no file to read, so it gets the same box as a missing path.
    QTest::newRow("a folder") << QStringLiteral("folder") << QByteArray() << qint64(0) << false
                              << QStringLiteral("IDS_PRL_FILE_NOT_EXIST");
    // An empty file shares its box with the files that are too large, not with the missing ones.
    QTest::newRow("empty") << QStringLiteral("file") << QByteArray() << qint64(0) << false
                           << QStringLiteral("IDS_PRL_NO_MEMORY");
    QTest::newRow("one byte over one MiB")
        << QStringLiteral("file") << QByteArray() << mib + 1 << false << QStringLiteral("IDS_PRL_NO_MEMORY");
    // This size is 4294967312. Cut to 32 bits it would be 16 and pass as a small file, so the
    // limit has to be checked on the full 64-bit size.
    QTest::newRow("beyond a 32-bit length")
        << QStringLiteral("file") << QByteArray() << (qint64(1) << 32) + 16 << false
        << QStringLiteral("IDS_PRL_NO_MEMORY");
}

void tst_ActivationWizardManual::prlFileIsCheckedBeforeTheCardIsProgrammed()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(qint64, sparseSize);
    QFETCH(bool, cardRefuses);
    QFETCH(QString, box);

    QString path = m_dir.filePath(QStringLiteral("card.prl"));
    // The directory is shared between rows, so the file of the row before has to go, or the
    // "missing" row would find it.
    QFile::remove(path);
    if (kind == QLatin1String("folder")) {
        path = m_dir.path();
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The added space reads as zero bytes, which is why the accepted case is later compared
        // with a block of zeros and not with `content`.
        if (sparseSize > 0)
            QVERIFY(file.resize(sparseSize)); // sparse: nothing is written
    }
    const QString good = writeFile(QStringLiteral("good.prl"), QByteArrayLiteral("PRL-2"));
    if (cardRefuses)
        OrvaSim::scriptCall("ORVA_DevSrv_UpdatePRL", 1);

    QVERIFY(open(Settings(), cdmaCard()));
    type(digits(10), digits(10), QStringLiteral("42"), path);
    // Queued before the click, because the box opens and is answered inside it. It is queued only
    // when a box is expected, since cleanup() fails on an answer left over.
    if (!box.isEmpty())
        HostStub::queueMessageBoxAnswer(0);
    QTest::mouseClick(next(), Qt::LeftButton);

    if (box.isEmpty()) {
        QVERIFY(HostStub::messageBoxes().isEmpty());
        QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UpdatePRL"), 1);
        if (cardRefuses) {
            // The PRL goes to the card before the numbers. When the card refuses it the run stops
            // there, and the numbers are not programmed.
            QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualCHKOTKSLActive"), 0);
            QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_FAILED));
            QCOMPARE(message(), QStringLiteral("IDS_ACTIVE_FAILED"));
        } else {
            const QByteArray stored = OrvaSim::currentDevice().prl;
            if (sparseSize > 0)
                QCOMPARE(stored, QByteArray(int(sparseSize), '\0'));
            else
                QCOMPARE(stored, content);
            QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualCHKOTKSLActive"), 1);
            QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SUCCEEDED));
        }
        return;
    }

    const QList<HostStub::MessageBoxRecord> boxes = HostStub::messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, box);
    QCOMPARE(boxes[0].title, QStringLiteral("IDS_MAINFRM_ERROR_PROMPT"));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].buttonKeys, QStringList{QStringLiteral("IDS_OK")});
    QCOMPARE(boxes[0].parent.data(), static_cast<QWidget*>(m_wizard->m_pActivationDlg.data()));
    // The file is checked before either call, so a bad file leaves the card as it was.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UpdatePRL"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualCHKOTKSLActive"), 0);

    // The page stays with its inputs, the focus waits in the PRL field, and
    // another file can be given.
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MIN_SID));
    QVERIFY(widget<QWidget>("DeviceMgrUIPlugin_WidgetMINSID")->isVisible());
    QCOMPARE(widget<QLineEdit>("DeviceMgrUIPlugin_LineMIN")->text(), digits(10));
    QCOMPARE(m_wizard->m_pActivationDlg->focusWidget(), static_cast<QWidget*>(m_wizard->m_pLinePRL.data()));
    QVERIFY(next()->isEnabled());
    // The refused path is still in the field, so it is selected first and the new path replaces it
    // instead of being appended.
    m_wizard->m_pLinePRL->selectAll();
    QTest::keyClicks(m_wizard->m_pLinePRL, good);
    QTest::mouseClick(next(), Qt::LeftButton);
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SUCCEEDED));
    QCOMPARE(OrvaSim::currentDevice().prl, QByteArrayLiteral("PRL-2"));
    // The numbers typed before the box reach the card in the second attempt without being typed
    // again.
    QCOMPARE(OrvaSim::currentDevice().min, digits(10));
}

void tst_ActivationWizardManual::finishResetsTheCardOnlyAfterSuccess_data()
{
    QTest::addColumn<bool>("cardRefuses");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("resets");
    QTest::newRow("programmed") << false << QStringLiteral("IDS_ACTIVE_SUCCESS") << 1;
    QTest::newRow("refused") << true << QStringLiteral("IDS_ACTIVE_FAILED") << 0;
}

void tst_ActivationWizardManual::finishResetsTheCardOnlyAfterSuccess()
{
    QFETCH(bool, cardRefuses);
    QFETCH(QString, text);
    QFETCH(int, resets);
    // Here the card refuses the numbers. The PRL row is hidden in this test, so that call is the
    // first and only programming step.
    if (cardRefuses)
        OrvaSim::scriptCall("ORVA_DevSrv_ManualCHKOTKSLActive", 1);
    Settings settings;
    settings.rows = QStringLiteral("MDS");
    QVERIFY(open(settings, cdmaCard()));
    type(digits(10), digits(10), QStringLiteral("42"), QString());
    QTest::mouseClick(next(), Qt::LeftButton);
    QCOMPARE(message(), text);
    // There is no separate Finish button: the Cancel button takes over that role and its text once
    // the run has ended.
    QPushButton* finish = widget<QPushButton>("DeviceMgrUIplugin_ButtonCancel");
    QCOMPARE(finish->text(), QStringLiteral("IDS_BTN_FINISH"));

    QTest::mouseClick(finish, Qt::LeftButton);
    QVERIFY(!m_wizard->m_pActivationDlg);
    // The service destroys the wizard later (the card restarts, or goes):
    // that is no second reset.
    ActivationWizard::Destroy(m_wizard);
    // Leaves time for a late reset to arrive before the count is taken. After success the count
    // has to be exactly 1, after a refusal 0.
    QTest::qWait(50);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), resets);
}

void tst_ActivationWizardManual::backReturnsToTheChoiceAndNextBuildsTheRunAnew_data()
{
    QTest::addColumn<int>("otkslStatus");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("fieldName");
    QTest::newRow("MSL page") << int(OTKSL_STATUS_MSL_REQUIRED) << int(ActivationWizard::PAGE_MSL)
                              << QStringLiteral("DeviceMgrUIPlugin_WidgetMSL")
                              << QStringLiteral("DeviceMgrUIPlugin_LineMSL");
    QTest::newRow("numbers page") << int(OTKSL_STATUS_PROGRAMMABLE) << int(ActivationWizard::PAGE_MIN_SID)
                                  << QStringLiteral("DeviceMgrUIPlugin_WidgetMINSID")
                                  << QStringLiteral("DeviceMgrUIPlugin_LineMIN");
}

void tst_ActivationWizardManual::backReturnsToTheChoiceAndNextBuildsTheRunAnew()
{
    QFETCH(int, otkslStatus);
    QFETCH(int, page);
    QFETCH(QString, pageName);
    QFETCH(QString, fieldName);
    Settings settings;
    settings.activeType = 2; // the user chooses
    QVERIFY(open(settings, cdmaCard(otkslStatus)));
    QTest::mouseClick(widget<QRadioButton>("DeviceMgrUIplugin_m_pRadioManualActivate"), Qt::LeftButton);
    QTest::mouseClick(next(), Qt::LeftButton);
    QCOMPARE(m_wizard->m_iCurrentPage, page);
    // Five digits leave both pages incomplete, six being needed for the MSL and ten for the MIN.
    // They are there only to show later that they are gone.
    QTest::keyClicks(widget<QLineEdit>(fieldName.toLatin1().constData()), QStringLiteral("12345"));

    QPushButton* back = widget<QPushButton>("DeviceMgrUIplugin_ButtonBack");
    QVERIFY(back->isVisible() && back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SELECT_TYPE));
    // Back removes the page instead of hiding it, but the choice made on the page before it is
    // kept.
    QVERIFY(!widget<QWidget>(pageName.toLatin1().constData()));
    QVERIFY(widget<QRadioButton>("DeviceMgrUIplugin_m_pRadioManualActivate")->isChecked());

    QTest::mouseClick(next(), Qt::LeftButton);
    QCOMPARE(m_wizard->m_iCurrentPage, page);
    QLineEdit* field = widget<QLineEdit>(fieldName.toLatin1().constData());
    QVERIFY(field && field->isVisible());
    // The second Next builds a new page: the "12345" from before does not come back, and Next has
    // to be earned again.
    QVERIFY(field->text().isEmpty());
    QVERIFY(!next()->isEnabled());
}

void tst_ActivationWizardManual::browsedFileFillsThePathAndCancelKeepsIt()
{
    const QString prl = writeFile(QStringLiteral("browsed.prl"), QByteArrayLiteral("PRL-B"));
    QVERIFY(open(Settings(), cdmaCard()));
    // Everything but the PRL path is filled in, so the path from the browser is what enables Next.
    type(digits(10), digits(10), QStringLiteral("42"), QString());
    QVERIFY(!next()->isEnabled());
    QPushButton* browse = widget<QPushButton>("DeviceMgrUIPlugin_BtnBrowsePRL");

    QString caption;
    // Set up before the click, which returns only after the dialog has closed. The caption has to
    // be copied in here, as the dialog cannot be asked for it afterwards.
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        caption = dialog->windowTitle();
        // This is the object name of the entry in Qt's own file dialog. A native dialog would have
        // no such child, so the test depends on the Qt one being used.
        QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QTest::keyClicks(name, prl);
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("IDS_OPEN_PRL_FILE"));
    QCOMPARE(m_wizard->m_pLinePRL->text(), prl);
    QVERIFY(next()->isEnabled());

    whenModal<QFileDialog>([](QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(m_wizard->m_pLinePRL->text(), prl);

    // After the cancelled second browse the kept path is still a usable one: the file chosen first
    // reaches the card.
    QTest::mouseClick(next(), Qt::LeftButton);
    QCOMPARE(OrvaSim::currentDevice().prl, QByteArrayLiteral("PRL-B"));
}

void tst_ActivationWizardManual::removalWhileAPRLBoxIsOpenEndsCleanly()
{
    QVERIFY(open(Settings(), cdmaCard()));
    type(digits(10), digits(10), QStringLiteral("42"), m_dir.filePath(QStringLiteral("gone.prl")));
    // The wizard is destroyed from inside the box, while the handler of the Next click is still
    // waiting for the answer. That handler then has to return without touching the wizard or the
    // card. The file gone.prl is never written, which is what brings up the box.
    HostStub::queueMessageBoxAnswer(0, [this](QMessageBox*) { ActivationWizard::Destroy(m_wizard); });
    QTest::mouseClick(next(), Qt::LeftButton);

    QCOMPARE(HostStub::messageBoxes().size(), 1);
    // The wizard may be deleted only after the click has unwound, so this waits instead of
    // checking once.
    QTRY_VERIFY(m_wizard.isNull());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UpdatePRL"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualCHKOTKSLActive"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
}

void tst_ActivationWizardManual::removalWhileTheFileBrowserIsOpenEndsCleanly()
{
    QVERIFY(open(Settings(), cdmaCard()));
    type(digits(10), digits(10), QStringLiteral("42"), QString());
    bool browserOpen = false;
    // Destroying the wizard also has to end the browser's event loop, or the click below would
    // never return. Nothing in this action closes the dialog itself.
    whenModal<QFileDialog>([&](QFileDialog*) {
        browserOpen = true;
        ActivationWizard::Destroy(m_wizard);
    });
    QTest::mouseClick(widget<QPushButton>("DeviceMgrUIPlugin_BtnBrowsePRL"), Qt::LeftButton);

    // Shows that the removal happened with the browser open, and not because the click failed to
    // open one.
    QVERIFY(browserOpen);
    QTRY_VERIFY(m_wizard.isNull());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualCHKOTKSLActive"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
}

void tst_ActivationWizardManual::miniModeUsesTheSmallBrowseButtonAndRowMargins_data()
{
    QTest::addColumn<bool>("mini");
    QTest::addColumn<QSize>("button");
    QTest::addColumn<int>("rowTopMargin"); // -1: the style's
    QTest::newRow("main window") << false << QSize(22, 20) << -1;
    QTest::newRow("mini mode") << true << QSize(20, 20) << 8;
}

void tst_ActivationWizardManual::miniModeUsesTheSmallBrowseButtonAndRowMargins()
{
    QFETCH(bool, mini);
    QFETCH(QSize, button);
    QFETCH(int, rowTopMargin);
    // Set before open(), because the sizes and margins compared below belong to the dialog that is
    // built there.
    HostStub::setMiniMode(mini);
    // With the English texts at a small font, where they fit the design
    // ("..." on the browse button), the widths are the design's: the
    // browse button tells mini mode from the main window by its width.
    const QFont font = QApplication::font();
    QFont small = font;
    small.setPixelSize(8);
    QApplication::setFont(small);
    QVERIFY(HostStub::installTranslations(
        QStringLiteral(DEVMGR_BUILD_DIR "/translations/DeviceMgrUIPlugin_en.qm")));
    // The result is kept and not verified at once. A failed check would return from the test and
    // leave the small font and the English texts to the tests that follow.
    const bool opened = open(Settings(), cdmaCard());
    // The sizes are copied while the small font and the translation are still in force, since
    // changing either back can lay out the dialog anew.
    const QSize browse = opened ? widget<QPushButton>("DeviceMgrUIPlugin_BtnBrowsePRL")->size() : QSize();
    const QSize min = opened ? widget<QLineEdit>("DeviceMgrUIPlugin_LineMIN")->size() : QSize();
    const QSize label = opened ? widget<QLabel>("DeviceMgrUIPlugin_LabelMIN-")->size() : QSize();
    // The other tests compare texts with their keys, such as IDS_ACTIVE_FAILED, so the translation
    // has to be gone before the first check that can end this test.
    HostStub::installTranslations(QString());
    QApplication::setFont(font);
    QVERIFY(opened);
    QCOMPARE(browse, button);
    // An entry's frame needs a little more height than the design's 20.
    QCOMPARE(min.width(), 150);
    QVERIFY(min.height() >= 20);
    QCOMPARE(label, QSize(60, 20));
    // In the main window the margins come from the style and differ between platforms, so only
    // mini mode has a fixed value to compare: 8 above and below, 0 at the sides.
    if (rowTopMargin >= 0)
        QCOMPARE(widget<QHBoxLayout>("DeviceMgrUIPlugin_LayoutMIN")->contentsMargins(),
                 QMargins(0, rowTopMargin, 0, rowTopMargin));
}

QTEST_MAIN(tst_ActivationWizardManual)
#include "tst_ActivationWizardManual.moc"
