// The activation wizard's subsidy-lock key page, driven as a user does on a
// subsidy-locked CDMA card: the ESN or MEID the operator asks for, the
// attempts left, the key field, a refused key and an accepted one.
#include "ActivationWizard.h"

#include "../support/FixedTranslator.h"
#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"
#include "../support/TraceCapture.h"

#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <memory>

namespace {

// The card that the tests start from. Its ESN begins with 80, so the page shows the MEID unless a
// test changes the ESN. 580413 is the key that unlocks it, and 3 attempts are left.
OrvaSim::DeviceModel lockedCard()
{
    OrvaSim::DeviceModel card = HostFixture::card(QStringLiteral("Orva C300"), 4, PRODUCT_TYPE_CDMA);
    card.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
    card.otkslStatus = OTKSL_STATUS_LOCKED;
    card.otksl = QStringLiteral("580413");
    card.otkslAttempts = 3;
    card.esn = QStringLiteral("80A1B2C3");
    card.meid = QStringLiteral("A1000009ABCDEF");
    return card;
}

// Looks the text up through the installed translators, as the expected side of the label checks.
// QCoreApplication::translate returns the key itself when no translator knows it, so init()
// verifies that the translation file was installed.
QString english(const char* key)
{
    return QCoreApplication::translate("DeviceMgrUIPlugin", key);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test, and once per data row. A slot ending
// in _data supplies the rows for the slot of the same name without that ending.
class tst_ActivationWizardSubsidyLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void codeShownInTheFormTheSettingsAsk_data();
    void codeShownInTheFormTheSettingsAsk();
    void pageWithoutCodeDisplayShowsNeitherExplanationNorCode();
    void codeFieldsWithoutTerminatorReadToTheirWidth_data();
    void codeFieldsWithoutTerminatorReadToTheirWidth();
    void failedCodeReadLeavesTheRowEmptyAndKeyOpen();
    void attemptsTextEndsWithTheCount_data();
    void attemptsTextEndsWithTheCount();
    void keyFieldTakesSixDigitsOnly();
    void wrongKeyEndsWithFailureAndCostsAnAttempt();
    void rightKeyLeadsToTheNumbersPage();
    void backAndNextBuildThePageAnew();

private:
    // Writes the active.xml that the wizard is opened on. It goes into the temporary directory of
    // the running test, so init() must have run first.
    void writeSettings(int activeType, bool displayCode, int showType);
    // Opens the wizard on a plugged card; true when it shows the key page.
    bool openKeyPage(const OrvaSim::DeviceModel& card, bool displayCode = true, int showType = 0);
    // Null when no visible activation dialog belongs to the frame, which is also how a test sees
    // that the wizard has closed.
    QDialog* dialog() const;
    // Finds a child of the open dialog by object name, hidden children included, and gives null
    // when the dialog or the child is missing. The match is case-sensitive, and the names use two
    // spellings: the labels and pages begin with DeviceMgrUIPlugin, the buttons with
    // DeviceMgrUIplugin.
    template <typename T> T* widget(const char* name) const
    {
        QDialog* shown = dialog();
        return shown ? shown->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    void typeKey(const QString& key);
    void clickNext();

    // Made anew for each test, so no settings file carries over from the one before.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned by the test: created in init(), deleted in cleanup(). The wizard dialog is opened on
    // it and looked up through it.
    QWidget* m_frame = nullptr;
    // Comes from ActivationWizard::Instance() and is released through ActivationWizard::Destroy(),
    // not with delete. It stays null until a test has opened the wizard.
    ActivationWizard* m_wizard = nullptr;
};

void tst_ActivationWizardSubsidyLock::initTestCase()
{
}

// Resets the stubs before anything else, so that call counts, the plugged device and scripted
// answers start fresh. The counts compared in the tests, such as one ORVA_DevSrv_GetESN call,
// depend on this.
void tst_ActivationWizardSubsidyLock::init()
{
    HostFixture::resetHostAndSdk();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    HostFixture::useDirectory(*m_dir);
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
    m_frame = new QWidget;
    m_frame->resize(640, 480);
    m_frame->show();
}

// Runs after a failed test too, so m_wizard may still be null here. The wizard goes before the
// frame it was shown on, and the directory goes last, once the widgets are gone.
void tst_ActivationWizardSubsidyLock::cleanup()
{
    ActivationWizard::Destroy(m_wizard);
    m_wizard = nullptr;
    delete m_frame;
    m_frame = nullptr;
    HostStub::installTranslations(QString());
    OrvaSim::reset();
    HostStub::reset();
    // Top-level widgets may be deleted only when the event loop runs, so this waits for them. A
    // window left open by one test fails here instead of disturbing the next.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
    m_dir.reset();
}

// The QVERIFY checks in this helper record a failure but return only from the helper, not from the
// test that called it. The file is flushed and closed when it goes out of scope, before the wizard
// is shown.
void tst_ActivationWizardSubsidyLock::writeSettings(int activeType, bool displayCode, int showType)
{
    const QString folder = m_dir->filePath(QStringLiteral("plugins/DeviceMgrUIPlugin"));
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/active.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Only three values vary. An activetype of 1 leads straight to the key page for a locked card,
    // while 2 opens on the choice of activation type. A showtype of 0 asks for decimal, and the
    // other values used here, 1 and -1, for the code as delivered.
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<orvadoc><main>"
                              "<activetype>%1</activetype><autonum>*228</autonum>"
                              "<displaycode>%2</displaycode><showtype>%3</showtype>"
                              "<min length=\"10\">1</min><mdn length=\"10\">1</mdn>"
                              "<sid length=\"5\">1</sid><prl>0</prl>"
                              "</main></orvadoc>\n")
                   .arg(activeType)
                   .arg(displayCode ? 1 : 0)
                   .arg(showType)
                   .toUtf8());
}

// Returns a result instead of using QVERIFY, so the caller's own QVERIFY ends the test, and a
// caller can tidy up before it checks.
bool tst_ActivationWizardSubsidyLock::openKeyPage(const OrvaSim::DeviceModel& card, bool displayCode,
                                                  int showType)
{
    writeSettings(1, displayCode, showType);
    // A device already plugged is kept and the card argument is then ignored. A second opening
    // within one test therefore meets the state the first one left, such as a lowered attempt
    // count.
    if (!OrvaSim::hasCurrentDevice())
        OrvaSim::plugDevice(card);
    m_wizard = ActivationWizard::Instance();
    m_wizard->showActivationDlg(m_frame);
    return dialog() && m_wizard->m_iCurrentPage == ActivationWizard::PAGE_OTKSL &&
           widget<QWidget>("DeviceMgrUIPlugin_WidgetOTKSL");
}

QDialog* tst_ActivationWizardSubsidyLock::dialog() const
{
    return HostFixture::visibleDialog(m_frame, "DeviceMgrUIPlugin_ActivationDlg");
}

// Sends real key events, so the field's own input limits apply. Setting the text directly would
// bypass the validator.
void tst_ActivationWizardSubsidyLock::typeKey(const QString& key)
{
    QLineEdit* edit = widget<QLineEdit>("DeviceMgrUIPlugin_EditOTKBox");
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClicks(edit, key);
}

// Checks that the button is enabled first, because a click on a disabled button does nothing and
// the test would fail later with a less clear cause.
void tst_ActivationWizardSubsidyLock::clickNext()
{
    QPushButton* next = widget<QPushButton>("DeviceMgrUIplugin_ButtonNext");
    QVERIFY(next);
    QVERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
}

// An ESN beginning with 80 selects the MEID, any other ESN in these rows is shown itself. Decimal
// form converts two hex parts separately and pads each with zeros: 10 and 8 digits for a MEID, 3
// and 8 for an ESN.
void tst_ActivationWizardSubsidyLock::codeShownInTheFormTheSettingsAsk_data()
{
    QTest::addColumn<QString>("esn");
    QTest::addColumn<QString>("meid");
    QTest::addColumn<int>("showType");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("shown");

    const QString meid = QStringLiteral("A1000009ABCDEF");
    // A1000009 is 2701131785 and ABCDEF is 11259375, which joined give the 18 digits expected.
    QTest::newRow("MEID decimal") << "80A1B2C3" << meid << 0 << "IDS_MEID_PROMPT"
                                  << "270113178511259375";
    QTest::newRow("MEID as delivered") << "80A1B2C3" << meid << 1 << "IDS_MEID_PROMPT"
                                       << "A1000009ABCDEF";
    QTest::newRow("MEID, negative show type as delivered") << "80A1B2C3" << meid << -1 << "IDS_MEID_PROMPT"
                                                           << "A1000009ABCDEF";
    QTest::newRow("MEID lower-case decimal") << "80a1b2c3"
                                             << "a1000009abcdef" << 0 << "IDS_MEID_PROMPT"
                                             << "270113178511259375";
    // The upper limits fill both widths exactly: FFFFFFFF is 4294967295 and FFFFFF is 16777215.
    QTest::newRow("MEID largest") << "80000000"
                                  << "FFFFFFFFFFFFFF" << 0 << "IDS_MEID_PROMPT"
                                  << "429496729516777215";
    QTest::newRow("MEID not hex") << "80A1B2C3"
                                  << "ZZZZZZZZZZZZZZ" << 0 << "IDS_MEID_PROMPT"
                                  << "000000000000000000";
    // The halves fail independently: A10000G9 becomes ten zeros while ABCDEF still converts to
    // 11259375.
    QTest::newRow("MEID first half not hex") << "80A1B2C3"
                                             << "A10000G9ABCDEF" << 0 << "IDS_MEID_PROMPT"
                                             << "000000000011259375";
    // Only the first eight digits are there, so the second part is empty and becomes eight zeros.
    QTest::newRow("MEID short") << "80A1B2C3"
                                << "A1000009" << 0 << "IDS_MEID_PROMPT"
                                << "270113178500000000";
    // 9F is 159 and 12A4B3 is 1221811. The second part is padded to 01221811, giving 15901221811.
    QTest::newRow("ESN decimal") << "9F12A4B3" << meid << 0 << "IDS_ESN_PROMPT"
                                 << "15901221811";
    QTest::newRow("ESN as delivered") << "9F12A4B3" << meid << 1 << "IDS_ESN_PROMPT"
                                      << "9F12A4B3";
    QTest::newRow("ESN largest") << "FFFFFFFF" << QString() << 0 << "IDS_ESN_PROMPT"
                                 << "25516777215";
    // Unlike the MEID, the ESN is converted as a whole: one bad digit turns both parts into zeros,
    // although 9F alone would be valid.
    QTest::newRow("ESN not hex") << "9F12X4B3" << meid << 0 << "IDS_ESN_PROMPT"
                                 << "00000000000";
    // A C-style conversion such as strtoul would accept the sign and wrap -1 to the largest value,
    // so this row pins down that a sign counts as invalid.
    QTest::newRow("ESN with sign") << "-1" << meid << 0 << "IDS_ESN_PROMPT"
                                   << "00000000000";
    // Nine hex digits exceed 32 bits. The result is zeros, not a truncated or clamped number.
    QTest::newRow("ESN too long for 32 bits") << "1F12A4B30" << meid << 0 << "IDS_ESN_PROMPT"
                                              << "00000000000";
    // Both leading digits must match: 08 is not 80, so the ESN is shown although a MEID is
    // present.
    QTest::newRow("8 alone is no pseudo-ESN") << "08A1B2C3" << meid << 1 << "IDS_ESN_PROMPT"
                                              << "08A1B2C3";
}

void tst_ActivationWizardSubsidyLock::codeShownInTheFormTheSettingsAsk()
{
    QFETCH(QString, esn);
    QFETCH(QString, meid);
    QFETCH(int, showType);
    QFETCH(QString, prompt);
    QFETCH(QString, shown);
    OrvaSim::DeviceModel card = lockedCard();
    card.esn = esn;
    card.meid = meid;
    QVERIFY(openKeyPage(card, true, showType));

    QWidget* page = widget<QWidget>("DeviceMgrUIPlugin_WidgetOTKSL");
    QLabel* info = widget<QLabel>("DeviceMgrUIPlugin_LabelOTKInfo");
    QLabel* text = widget<QLabel>("DeviceMgrUIPlugin_LabelESNText");
    QLabel* number = widget<QLabel>("DeviceMgrUIPlugin_LabelESNNumber");
    QVERIFY(page && info && text && number);
    // Waits for the page to become visible first, since a child widget counts as visible only when
    // its parents are.
    QTRY_VERIFY(page->isVisible());
    QVERIFY(info->isVisible() && text->isVisible() && number->isVisible());
    QCOMPARE(info->text(), english("IDS_ESN_MSG"));
    QCOMPARE(text->text(), english(prompt.toLatin1().constData()));
    QCOMPARE(number->text(), shown);
    // One call delivers both codes, so choosing between ESN and MEID must not cost a second
    // request.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetESN"), 1);
}

// With displaycode 0 the three labels still exist but stay hidden, so the test requires each to be
// found before it checks visibility.
void tst_ActivationWizardSubsidyLock::pageWithoutCodeDisplayShowsNeitherExplanationNorCode()
{
    QVERIFY(openKeyPage(lockedCard(), false));
    QWidget* page = widget<QWidget>("DeviceMgrUIPlugin_WidgetOTKSL");
    QVERIFY(page);
    QTRY_VERIFY(page->isVisible());
    for (const char* hidden : {"DeviceMgrUIPlugin_LabelOTKInfo", "DeviceMgrUIPlugin_LabelESNText",
                               "DeviceMgrUIPlugin_LabelESNNumber"}) {
        QLabel* label = widget<QLabel>(hidden);
        QVERIFY2(label && !label->isVisible(), hidden);
    }
    // The device is not even asked.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetESN"), 0);
    // The rest of the page is there to use.
    QVERIFY(widget<QLineEdit>("DeviceMgrUIPlugin_EditOTKBox")->isVisible());
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelActivationcodeInfo")->text(), english("IDS_SPC_MSG"));
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelOTKString")->text(), english("IDS_OTKSL_PROMPT_PWD"));
    QVERIFY(widget<QLabel>("DeviceMgrUIPlugin_LabelRetryAttempt")->isVisible());
}

// Each scripted field holds 32 characters with no closing zero byte. The rows given as delivered
// expect exactly those 32 back, so a read that ran on into the next field would show.
void tst_ActivationWizardSubsidyLock::codeFieldsWithoutTerminatorReadToTheirWidth_data()
{
    QTest::addColumn<QByteArray>("esn");
    QTest::addColumn<QByteArray>("meid");
    QTest::addColumn<int>("showType");
    QTest::addColumn<QString>("shown");

    const QByteArray fullEsn(32, '9');
    const QByteArray pseudoEsn = QByteArray("80") + QByteArray(30, '0');
    const QByteArray fullMeid(32, 'A');
    QTest::newRow("ESN as delivered") << fullEsn << fullMeid << 1 << QString::fromLatin1(fullEsn);
    // 32 hex digits cannot fit in 32 bits, so this gives the same zeros as any other ESN that does
    // not convert.
    QTest::newRow("ESN decimal: too long to convert") << fullEsn << fullMeid << 0 << "00000000000";
    QTest::newRow("MEID as delivered") << pseudoEsn << fullMeid << 1 << QString::fromLatin1(fullMeid);
    // 0xAAAAAAAA and 0xAAAAAA from its first 14 digits
    QTest::newRow("MEID decimal") << pseudoEsn << fullMeid << 0 << "286331153011184810";
}

void tst_ActivationWizardSubsidyLock::codeFieldsWithoutTerminatorReadToTheirWidth()
{
    QFETCH(QByteArray, esn);
    QFETCH(QByteArray, meid);
    QFETCH(int, showType);
    QFETCH(QString, shown);
    // Scripts the device's answer directly, so the codes held by the plugged card do not matter
    // here.
    OrvaSim::scriptCall("ORVA_DevSrv_GetESN", ORVA_ERROR_SUCCESS, 1, {{"esn", esn}, {"meid", meid}});
    QVERIFY(openKeyPage(lockedCard(), true, showType));
    QLabel* number = widget<QLabel>("DeviceMgrUIPlugin_LabelESNNumber");
    QVERIFY(number);
    QCOMPARE(number->text(), shown);
}

// A failed read must not block the unlocking: the code row stays blank, but the key can still be
// typed and is accepted. The show type of 1 would put the raw codes on the page if they were used.
void tst_ActivationWizardSubsidyLock::failedCodeReadLeavesTheRowEmptyAndKeyOpen()
{
    // What a failing device wrote is not shown.
    OrvaSim::scriptCall("ORVA_DevSrv_GetESN", ORVA_ERROR_FAILED, 1,
                        {{"esn", QByteArray("80A1B2C3")}, {"meid", QByteArray("A1000009ABCDEF")}});
    QVERIFY(openKeyPage(lockedCard(), true, 1));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetESN"), 1);
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelESNNumber")->text(), QString());
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelESNText")->text(), QString());
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelOTKInfo")->text(), QString());
    // The wizard's own copy must be empty too, even though the failing call supplied 80A1B2C3.
    QCOMPARE(m_wizard->m_stESNInfo.szESN[0], '\0');
    QLineEdit* edit = widget<QLineEdit>("DeviceMgrUIPlugin_EditOTKBox");
    QVERIFY(edit && edit->isEnabled());
    typeKey(QStringLiteral("580413"));
    clickNext();
    QCOMPARE(OrvaSim::currentDevice().otkslStatus, OTKSL_STATUS_PROGRAMMABLE);
}

// The text is cut at the first %d and the count put in its place, so whatever follows is lost: "a
// %d b %d" with 3 becomes "a 3". The marker is case-sensitive, and a text without it stays
// unchanged.
void tst_ActivationWizardSubsidyLock::attemptsTextEndsWithTheCount_data()
{
    QTest::addColumn<QString>("translation"); // empty: the shipped English text
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("shown");

    QTest::newRow("shipped text") << QString() << 3 << "Remaining attempts: 3";
    QTest::newRow("%d at the end") << "Tries left: %d" << 3 << "Tries left: 3";
    QTest::newRow("words after %d dropped") << "You have %d tries left" << 3 << "You have 3";
    QTest::newRow("only the first %d") << "a %d b %d" << 3 << "a 3";
    QTest::newRow("%D is not %d") << "Left %D: %d" << 3 << "Left %D: 3";
    QTest::newRow("no %d: no count") << "Attempts are limited" << 3 << "Attempts are limited";
    QTest::newRow("none left") << "Tries left: %d" << 0 << "Tries left: 0";
    QTest::newRow("largest count") << "Tries left: %d" << 255 << "Tries left: 255";
}

void tst_ActivationWizardSubsidyLock::attemptsTextEndsWithTheCount()
{
    QFETCH(QString, translation);
    QFETCH(int, attempts);
    QFETCH(QString, shown);
    FixedTranslator translator;
    if (!translation.isEmpty()) {
        translator.texts.insert(QStringLiteral("IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES"), translation);
        // Qt asks the most recently installed translator first, so this text wins over the shipped
        // one that init() installed.
        QCoreApplication::installTranslator(&translator);
    }
    OrvaSim::DeviceModel card = lockedCard();
    card.otkslAttempts = attempts;
    const bool opened = openKeyPage(card);
    // Removed before the check, because a failing QVERIFY leaves the function at once. The label
    // keeps the text it was given when the page was built. In the row with the shipped text
    // nothing was installed, and the call has no effect.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(opened);
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelRetryAttempt")->text(), shown);
}

// Follows the Next button along with the text: off when empty and at five digits, on at exactly
// six, off again after a backspace.
void tst_ActivationWizardSubsidyLock::keyFieldTakesSixDigitsOnly()
{
    QVERIFY(openKeyPage(lockedCard()));
    QLineEdit* edit = widget<QLineEdit>("DeviceMgrUIPlugin_EditOTKBox");
    QPushButton* next = widget<QPushButton>("DeviceMgrUIplugin_ButtonNext");
    QPushButton* back = widget<QPushButton>("DeviceMgrUIplugin_ButtonBack");
    QVERIFY(edit && next && back);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(!next->isEnabled());
    QVERIFY(back->isEnabled());

    // Letters and the hyphen are dropped one by one without ending the input, so the 3 behind them
    // still arrives.
    typeKey(QStringLiteral("12ab3-"));
    QCOMPARE(edit->text(), QStringLiteral("123"));
    typeKey(QStringLiteral("45"));
    QVERIFY(!next->isEnabled());
    typeKey(QStringLiteral("6"));
    QVERIFY(next->isEnabled());
    // A seventh digit is ignored and does not replace an earlier one.
    typeKey(QStringLiteral("7"));
    QCOMPARE(edit->text(), QStringLiteral("123456"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(!next->isEnabled());
}

void tst_ActivationWizardSubsidyLock::wrongKeyEndsWithFailureAndCostsAnAttempt()
{
    // Set up before the wizard opens, so that it covers the whole run. The last check needs this
    // to show that the typed key never reached the traces.
    TraceCapture traces;
    QVERIFY(openKeyPage(lockedCard()));
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelRetryAttempt")->text(),
             QStringLiteral("Remaining attempts: 3"));

    typeKey(QStringLiteral("918273"));
    clickNext();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyOTKSL"), 1);
    // The cast gives QCOMPARE the same type on both sides, which its template requires.
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MESSAGE));
    // The key page must be gone from the dialog, not just hidden, since the lookup would find a
    // hidden one as well.
    QVERIFY(!widget<QWidget>("DeviceMgrUIPlugin_WidgetOTKSL"));
    QLabel* message = widget<QLabel>("DeviceMgrUIPlugin_labelMessage");
    QVERIFY(message);
    QCOMPARE(message->text(), english("IDS_SPC_FAILED"));
    // The cancel button serves as the finish button on the message page, so it is looked up by its
    // usual name and told apart by its text.
    QPushButton* finish = widget<QPushButton>("DeviceMgrUIplugin_ButtonCancel");
    QVERIFY(finish);
    QCOMPARE(finish->text(), english("IDS_BTN_FINISH"));
    QVERIFY(!widget<QPushButton>("DeviceMgrUIplugin_ButtonNext")->isEnabled());
    QVERIFY(!widget<QPushButton>("DeviceMgrUIplugin_ButtonBack")->isEnabled());
    QCOMPARE(OrvaSim::currentDevice().otkslStatus, OTKSL_STATUS_LOCKED);

    QTest::mouseClick(finish, Qt::LeftButton);
    QTRY_VERIFY(!dialog());
    // Nothing was programmed, so finishing after a refused key must not reset the device.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);

    // Started again, the page shows what the device has left.
    QVERIFY(openKeyPage(lockedCard()));
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelRetryAttempt")->text(),
             QStringLiteral("Remaining attempts: 2"));
    QCOMPARE(widget<QLineEdit>("DeviceMgrUIPlugin_EditOTKBox")->text(), QString());
    QVERIFY(!traces.all().contains(QLatin1String("918273")));
}

// An accepted key costs no attempt: the count stays at 3 while the status changes from locked to
// programmable, and the wizard moves on to the numbers page.
void tst_ActivationWizardSubsidyLock::rightKeyLeadsToTheNumbersPage()
{
    TraceCapture traces;
    QVERIFY(openKeyPage(lockedCard()));
    typeKey(QStringLiteral("580413"));
    clickNext();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyOTKSL"), 1);
    QCOMPARE(OrvaSim::currentDevice().otkslStatus, OTKSL_STATUS_PROGRAMMABLE);
    QCOMPARE(OrvaSim::currentDevice().otkslAttempts, 3);
    QVERIFY(!widget<QWidget>("DeviceMgrUIPlugin_WidgetOTKSL"));
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MIN_SID));
    QVERIFY(widget<QWidget>("DeviceMgrUIPlugin_WidgetMINSID"));
    QVERIFY(!traces.all().contains(QLatin1String("580413")));
}

// Opens the wizard without openKeyPage(), because with activetype 2 the first page is the choice
// of activation type and the key page comes only after manual activation is chosen.
void tst_ActivationWizardSubsidyLock::backAndNextBuildThePageAnew()
{
    writeSettings(2, true, 1);
    OrvaSim::plugDevice(lockedCard());
    m_wizard = ActivationWizard::Instance();
    m_wizard->showActivationDlg(m_frame);
    QRadioButton* manual = widget<QRadioButton>("DeviceMgrUIplugin_m_pRadioManualActivate");
    QVERIFY(manual);
    QTest::mouseClick(manual, Qt::LeftButton);
    clickNext();
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_OTKSL));
    typeKey(QStringLiteral("123"));
    // A QPointer turns null when its widget is deleted, so the check after Back shows that the
    // page was destroyed by then and not kept for reuse.
    QPointer<QWidget> firstPage = widget<QWidget>("DeviceMgrUIPlugin_WidgetOTKSL");

    QTest::mouseClick(widget<QPushButton>("DeviceMgrUIplugin_ButtonBack"), Qt::LeftButton);
    QVERIFY(firstPage.isNull());
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SELECT_TYPE));
    // The choice of manual activation survives the way back, so Next leads to the key page again
    // without another click on the radio button.
    QVERIFY(widget<QRadioButton>("DeviceMgrUIplugin_m_pRadioManualActivate")->isChecked());

    // Changes the MEID between the two visits, so that a code remembered from the first would show
    // up. The second ORVA_DevSrv_GetESN call confirms that the device was asked again.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.meid = QStringLiteral("A0000012345678"); });
    clickNext();
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_OTKSL));
    QCOMPARE(widget<QLineEdit>("DeviceMgrUIPlugin_EditOTKBox")->text(), QString());
    QCOMPARE(widget<QLabel>("DeviceMgrUIPlugin_LabelESNNumber")->text(), QStringLiteral("A0000012345678"));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetESN"), 2);
    // The three digits typed before are gone, so Next must be disabled again for the empty field.
    QVERIFY(!widget<QPushButton>("DeviceMgrUIplugin_ButtonNext")->isEnabled());
}

// Supplies main() with an application object. The class is declared in this source file, so the
// moc output has to be included below for its slots to be found.
QTEST_MAIN(tst_ActivationWizardSubsidyLock)
#include "tst_ActivationWizardSubsidyLock.moc"
