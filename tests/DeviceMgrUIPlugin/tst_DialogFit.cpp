// The code dialogs, the activation wizard's pages, the service's small
// windows and the device chooser as a user opens them, in every language the
// build makes and at the font the test runs with (also registered at a large
// font): no label, entry or button may cut its text or lie outside its
// dialog, and a short prompt is not broken over two lines. The small windows
// and the chooser also name their controls for a screen reader.
#include "ActivationWizard.h"
#include "DeviceMgrChooseDevice.h"
#include "DeviceMgrService.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableWidget>

namespace {

using Dialog = HostFixture::CodeDialog;

// The plugin's translations as the build makes them, one per language.
QStringList pluginQmFiles()
{
    // Gives full paths, sorted by name so that the rows keep their order from run to run. A
    // missing folder gives an empty list, which initTestCase() reports.
    const QDir dir(QStringLiteral(DEVMGR_BUILD_DIR "/translations"));
    QStringList files;
    for (const QString& name :
         dir.entryList({QStringLiteral("DeviceMgrUIPlugin_*.qm")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// Gives class, object name, text and size, for example: QPushButton someName "OK" 75x23. Widgets
// other than labels and buttons show an empty text, which also keeps an entry's content out of the
// message.
QString describe(const QWidget* widget)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<const QPushButton*>(widget))
        text = button->text();
    return QStringLiteral("%1 %2 \"%3\" %4x%5")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), text)
        .arg(widget->width())
        .arg(widget->height());
}

// What a user would see cut in `dialog`: each entry names the widget.
QStringList clippedWidgets(QWidget* dialog)
{
    // Walks all descendants and collects every finding instead of stopping at the first, so one
    // run shows all that is cut. A label can be listed twice, as too small and as a broken prompt.
    // An empty list means that everything fits.
    QStringList clipped;
    const QRect inside = dialog->rect();
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Asks whether the widget would show if the dialog did, so hidden ones, such as the pages
        // the wizard does not show at the moment, are not measured.
        if (!widget->isVisibleTo(dialog))
            continue;
        // A widget's own position is relative to its parent; mapping puts nested ones into the
        // dialog's coordinates, where `inside` is measured.
        const QRect area(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
        // Only widgets that carry text are judged. Containers and a table's inner parts pass
        // through without a finding.
        const bool shown = qobject_cast<QLabel*>(widget) || qobject_cast<QPushButton*>(widget) ||
                           qobject_cast<QLineEdit*>(widget);
        if (shown && !inside.contains(area)) {
            clipped << QStringLiteral("outside the dialog: ") + describe(widget);
            continue;
        }
        // Taken from the widget and not from the application, so a larger font or one set on this
        // widget is measured as it is drawn.
        const QFontMetrics metrics = widget->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty())
                continue;
            // A wrapping label may be narrow as long as it is high enough for its lines at the
            // present width. One that does not wrap needs its size hint in both directions.
            const bool fits = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                                : label->width() >= label->sizeHint().width() &&
                                                      label->height() >= label->sizeHint().height();
            if (!fits)
                clipped << QStringLiteral("label: ") + describe(label);
            // A short prompt that has the room stays on one line.
            if (label->wordWrap() && label->text().length() <= 32 &&
                metrics.boundingRect(QRect(QPoint(), label->contentsRect().size()), Qt::TextWordWrap,
                                     label->text())
                        .height() >= 2 * metrics.lineSpacing())
                clipped << QStringLiteral("short prompt broken: ") + describe(label);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // The height must leave two pixels beyond the font's: a font 14 pixels high needs a
            // button of at least 16.
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            if (metrics.horizontalAdvance(button->text()) + margin > button->width() ||
                metrics.height() > button->height() - 2)
                clipped << QStringLiteral("button: ") + describe(button);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // A code shows as dots, a number (the wizard's MIN) as digits; a
            // free text (a file path) scrolls, and only its height counts.
            const bool number = edit->echoMode() == QLineEdit::Normal;
            // An entry that still has the length limit of a new QLineEdit was never given one, so
            // there is no longest text to make room for.
            const bool freeText = edit->maxLength() == QLineEdit().maxLength();
            // The entry is measured as if filled to its limit with the character it really shows:
            // the digit 0 for a number, the style's password character for a code.
            const QChar dot =
                number
                    ? QLatin1Char('0')
                    : QChar(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
            const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
            // The line edit keeps 2 pixels free on each side of its text.
            const int room = edit->width() - 2 * frame - 4;
            // An example: 8 dots of 7 pixels need 56 + 1 = 57. An entry 65 wide with a frame of 2
            // has 65 - 4 - 4 = 57 and just fits; at 64 it is reported.
            if ((!freeText && metrics.horizontalAdvance(QString(edit->maxLength(), dot)) + 1 > room) ||
                metrics.height() > edit->height() - 2 * frame)
                clipped << QStringLiteral("entry: ") + describe(edit);
        }
    }
    return clipped;
}

// Empty when the object has no accessible interface, which misnamedControls() then reports like a
// wrong name.
QString accessibleName(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

// What a screen reader says for each label, button and table of `dialog`
// that does not say what the user sees (a name the language left behind).
QStringList misnamedControls(QWidget* dialog)
{
    // Compares what is said with what is shown at this moment, so it works in any language without
    // a list of expected texts. Like clippedWidgets() it collects every finding.
    QStringList wrong;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && accessibleName(label) != label->text())
            wrong << QStringLiteral("label %1 said as \"%2\"").arg(label->text(), accessibleName(label));
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // The & that marks the mnemonic is not spoken: "&Cancel" is to be read as "Cancel". The
        // text is copied first, because remove() changes the string it is called on.
        const QString shown = QString(button->text()).remove(QLatin1Char('&'));
        if (accessibleName(button) != shown)
            wrong << QStringLiteral("button %1 said as \"%2\"").arg(shown, accessibleName(button));
    }
    for (QTableWidget* table : dialog->findChildren<QTableWidget*>()) {
        // The link between a prompt and its table is kept in the label, as its buddy, so all
        // labels have to be searched for the one that points here.
        QLabel* prompt = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->buddy() == table)
                prompt = label;
        // A table without a prompt counts as misnamed too, since nothing visible says what it is.
        if (!prompt || accessibleName(table) != prompt->text())
            wrong << QStringLiteral("table said as \"%1\"").arg(accessibleName(table));
    }
    return wrong;
}

QString languageOf(const QString& qmFile)
{
    // Takes everything after the first underscore: "DeviceMgrUIPlugin_de.qm" gives "de", and a
    // name ending in "_pt_BR.qm" would give "pt_BR".
    return QFileInfo(qmFile).completeBaseName().section(QLatin1Char('_'), 1);
}

using HostFixture::visibleWindow;

} // namespace

namespace {

// A CDMA card that is not activated yet, by default with its subsidy lock
// on; its over-the-air call waits for the test's reports.
OrvaSim::DeviceModel subsidyLockedCard(int otkslStatus = OTKSL_STATUS_LOCKED)
{
    // The default suits the tests of the lock page; the others pass the lock status that leads the
    // wizard to the page they need.
    OrvaSim::DeviceModel card = HostFixture::card(QStringLiteral("Orva C300"), 4, PRODUCT_TYPE_CDMA);
    card.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
    // The call does not run to its end by itself, so the test can send each report and look at the
    // page in between.
    card.otaHoldCall = true;
    card.otkslStatus = otkslStatus;
    // The tests of a refusal type other codes than these two: 864202 for the MSL and 111111 for
    // the key.
    card.msl = QStringLiteral("570319");
    card.otksl = QStringLiteral("580413");
    card.otkslAttempts = 3;
    card.esn = QStringLiteral("80A1B2C3");
    card.meid = QStringLiteral("A1000009ABCDEF");
    return card;
}

} // namespace

// Each row opens one window in one language, lets the layout settle and then measures what is
// there. No pixel position is expected, so the same tests hold for every font and translation. A
// row works either with the service (code dialogs, small windows, chooser) or with the wizard, and
// cleanup() takes down whichever it used.
class tst_DialogFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void codeDialogsShowTheirWholeText_data();
    void codeDialogsShowTheirWholeText();
    void activationPagesShowTheirWholeText_data();
    void activationPagesShowTheirWholeText();
    void activationMessagesShowTheirWholeText_data();
    void activationMessagesShowTheirWholeText();
    void informationWindowFitsEachText_data();
    void informationWindowFitsEachText();
    void fingerprintWindowFitsEachPrompt_data();
    void fingerprintWindowFitsEachPrompt();
    void chooserShowsItsWholeText_data();
    void chooserShowsItsWholeText();
    void namesFollowANewLanguage_data();
    void namesFollowANewLanguage();

private:
    QWidget* openChooser();

    QWidget* open(Dialog which, int attempts);
    void installLanguage(const QString& qmFile);
    void writeActivationSettings(int activeType, bool prl = true);
    QDialog* openWizard(const QString& qmFile, int activeType, int otkslStatus, bool prl = true);

    // Set by openWizard() alone. In the rows without a wizard it stays null and is still handed to
    // Destroy(), which therefore has to accept null.
    ActivationWizard* m_wizard = nullptr;

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
};

void tst_DialogFit::initTestCase()
{
    QAccessible::setActive(true);
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    // The rows are made from this list. Without a file there would be no languages to measure, and
    // the run would prove nothing.
    QVERIFY2(!pluginQmFiles().isEmpty(), "the build made no translations");
}

// Installs no translation, unlike the settings: each test installs its own language before it
// opens a window.
void tst_DialogFit::init()
{
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"),
                             QStringLiteral("SIM/USIM"));
    m_host.create(QSize(640, 480));
}

void tst_DialogFit::cleanup()
{
    // The wizard goes first, while the frame it was shown on still exists. The pointer is then
    // cleared, so a later row without a wizard does not destroy it a second time.
    ActivationWizard::Destroy(m_wizard);
    m_wizard = nullptr;
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
    HostStub::installTranslations(QString());
}

// Attempts -1 is a card whose count cannot be read.
QWidget* tst_DialogFit::open(Dialog which, int attempts)
{
    // The service is started in there too, so the language has to be installed before this call.
    return HostFixture::openCodeDialog(m_service, m_host.frame, which, QStringLiteral("Orva E160"), attempts);
}

void tst_DialogFit::codeDialogsShowTheirWholeText_data()
{
    QTest::addColumn<QString>("qmFile");
    QTest::addColumn<Dialog>("which");
    QTest::addColumn<int>("attempts");
    // The rows with an unknown count matter for the layout, because the line about the attempts
    // then differs from the one with a number.
    const struct
    {
        const char* name;
        Dialog which;
        int attempts;
    } dialogs[] = {
        {"verify PIN", Dialog::VerifyPin, 3},
        {"verify PIN, count unknown", Dialog::VerifyPin, -1},
        {"PUK", Dialog::Puk, 10},
        {"PUK, count unknown", Dialog::Puk, -1},
        {"enable PIN", Dialog::EnablePin, 3},
        {"disable PIN", Dialog::DisablePin, 3},
        {"network unlock", Dialog::NetworkUnlock, 5},
        {"change PIN", Dialog::ChangePin, 3},
        {"change PIN, count unknown", Dialog::ChangePin, -1},
    };
    // Every dialog in every language: nine rows for each file, so two languages make eighteen. The
    // language stands in the row's name, to tell which translation is too long.
    for (const QString& qmFile : pluginQmFiles()) {
        const QString language = QFileInfo(qmFile).completeBaseName().section(QLatin1Char('_'), 1);
        for (const auto& dialog : dialogs)
            QTest::addRow("%s, %s", qPrintable(language), dialog.name)
                << qmFile << dialog.which << dialog.attempts;
    }
}

void tst_DialogFit::codeDialogsShowTheirWholeText()
{
    QFETCH(QString, qmFile);
    QFETCH(Dialog, which);
    QFETCH(int, attempts);
    installLanguage(qmFile);

    // Opened after the language is installed, so the dialog is built and sized with the texts
    // being measured.
    QPointer<QWidget> dialog = open(which, attempts);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());

    const QStringList clipped = clippedWidgets(dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void tst_DialogFit::installLanguage(const QString& qmFile)
{
    // A QVERIFY in a helper leaves only the helper: the test is marked as failed, but its caller
    // goes on with the next line.
    QVERIFY(HostStub::installTranslations(qmFile));
    // The host's own file lies beside the plugin's under another prefix: "DeviceMgrUIPlugin_de.qm"
    // leads to "TarvexPlugin_de.qm". It is optional, so a language that only the plugin has is
    // still tested.
    const QString hostFile =
        QString(qmFile).replace(QLatin1String("DeviceMgrUIPlugin_"), QLatin1String("TarvexPlugin_"));
    if (QFileInfo::exists(hostFile))
        QVERIFY(HostStub::installTranslations(hostFile));
}

void tst_DialogFit::writeActivationSettings(int activeType, bool prl)
{
    // Lies under the directory that initTestCase() gave to the host, where the activation settings
    // are looked up.
    const QString folder = m_dir.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin"));
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/active.xml"));
    // Truncate, because each row writes the file anew and must leave nothing of the one before.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The lengths 10, 10 and 5 are those of the numbers that the outcome tests type. The file is
    // closed, and so written out, when `file` goes out of scope, which is before openWizard() goes
    // on.
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<orvadoc><main>"
                              "<activetype>%1</activetype><autonum>*228</autonum>"
                              "<displaycode>1</displaycode><showtype>0</showtype>"
                              "<min length=\"10\">1</min><mdn length=\"10\">1</mdn>"
                              "<sid length=\"5\">1</sid><prl>%2</prl>"
                              "</main></orvadoc>\n")
                   .arg(activeType)
                   .arg(prl ? 1 : 0)
                   .toUtf8());
}

// The order counts: language, settings and card must all be in place, and the card's arrival
// handled, before the wizard is shown, because together they decide its first page and its texts.
QDialog* tst_DialogFit::openWizard(const QString& qmFile, int activeType, int otkslStatus, bool prl)
{
    installLanguage(qmFile);
    writeActivationSettings(activeType, prl);
    OrvaSim::plugDevice(subsidyLockedCard(otkslStatus));
    OrvaSim::waitForEvents();
    // Kept in the member at once, so that cleanup() can destroy the wizard even when a later check
    // fails.
    m_wizard = ActivationWizard::Instance();
    m_wizard->showActivationDlg(m_host.frame);
    // The wizard object is not the window itself; its dialog is found by name under the frame. The
    // callers check the result for null.
    return HostFixture::visibleDialog(m_host.frame, "DeviceMgrUIPlugin_ActivationDlg");
}

void tst_DialogFit::activationPagesShowTheirWholeText_data()
{
    QTest::addColumn<QString>("qmFile");
    QTest::addColumn<int>("activeType");
    QTest::addColumn<int>("otkslStatus");
    QTest::addColumn<int>("page");
    // The type picks the branch: 2 lets the user choose the way, 0 goes straight to the
    // over-the-air message, and 1 leads to the manual pages. There the lock status decides: locked
    // asks for the key, MSL required for the MSL, and programmable goes on to the numbers.
    for (const QString& qmFile : pluginQmFiles()) {
        const QString language = QFileInfo(qmFile).completeBaseName().section(QLatin1Char('_'), 1);
        // The casts are needed because the columns were declared as int and QtTest wants exactly
        // that type.
        QTest::addRow("%s, choice of the way", qPrintable(language))
            << qmFile << 2 << int(OTKSL_STATUS_LOCKED) << int(ActivationWizard::PAGE_SELECT_TYPE);
        QTest::addRow("%s, subsidy lock", qPrintable(language))
            << qmFile << 1 << int(OTKSL_STATUS_LOCKED) << int(ActivationWizard::PAGE_OTKSL);
        QTest::addRow("%s, MSL", qPrintable(language))
            << qmFile << 1 << int(OTKSL_STATUS_MSL_REQUIRED) << int(ActivationWizard::PAGE_MSL);
        QTest::addRow("%s, MIN, MDN, SID and PRL", qPrintable(language))
            << qmFile << 1 << int(OTKSL_STATUS_PROGRAMMABLE) << int(ActivationWizard::PAGE_MIN_SID);
        QTest::addRow("%s, over the air", qPrintable(language))
            << qmFile << 0 << int(OTKSL_STATUS_LOCKED) << int(ActivationWizard::PAGE_MESSAGE);
    }
}

// What a user sees wrong on the wizard's page: a cut text, or a window
// below its designed size.
static QStringList wizardFaults(QWidget* dialog)
{
    QStringList faults = clippedWidgets(dialog);
    // Either side alone is enough: a window of 400x349 is reported although it is wide enough.
    if (dialog->width() < 366 || dialog->height() < 350)
        faults << QStringLiteral("window %1x%2").arg(dialog->width()).arg(dialog->height());
    return faults;
}

void tst_DialogFit::activationPagesShowTheirWholeText()
{
    QFETCH(QString, qmFile);
    QFETCH(int, activeType);
    QFETCH(int, otkslStatus);
    QFETCH(int, page);
    QDialog* dialog = openWizard(qmFile, activeType, otkslStatus);
    QVERIFY(dialog);
    // Makes sure that the intended page is the one measured; another page might fit and let the
    // row pass for nothing.
    QCOMPARE(m_wizard->m_iCurrentPage, page);
    // The growth that follows a new page's texts runs on the next layout pass.
    QCoreApplication::sendPostedEvents();
    const QStringList faults = wizardFaults(dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

namespace {

// One value stands for one run of the wizard. It decides the card's lock status, what is typed and
// the page the run must end on.
enum class Outcome { OverTheAirReports, MslRefused, KeyRefused, NumbersProgrammed, NumbersRefused };

} // namespace

// Lets the enum travel through a test column and QFETCH. The macro specializes a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Outcome)

void tst_DialogFit::activationMessagesShowTheirWholeText_data()
{
    QTest::addColumn<QString>("qmFile");
    QTest::addColumn<Outcome>("outcome");
    const struct
    {
        const char* name;
        Outcome outcome;
    } outcomes[] = {
        {"over-the-air reports and end", Outcome::OverTheAirReports},
        {"MSL refused", Outcome::MslRefused},
        {"key refused", Outcome::KeyRefused},
        {"numbers programmed", Outcome::NumbersProgrammed},
        {"numbers refused", Outcome::NumbersRefused},
    };
    // Five rows for each language, one per outcome.
    for (const QString& qmFile : pluginQmFiles()) {
        for (const auto& outcome : outcomes)
            QTest::addRow("%s, %s", qPrintable(languageOf(qmFile)), outcome.name)
                << qmFile << outcome.outcome;
    }
}

// Each text the message page shows, as the run brings it into the open
// window: the window grows for it and cuts none.
void tst_DialogFit::activationMessagesShowTheirWholeText()
{
    QFETCH(QString, qmFile);
    QFETCH(Outcome, outcome);
    const bool overTheAir = outcome == Outcome::OverTheAirReports;
    // Opens the wizard on the page where the outcome begins: the MSL page, the key page or, with a
    // programmable card, the numbers. The over-the-air run gets the last status as well, but its
    // activation type 0 leads it to the message page.
    const int status = outcome == Outcome::MslRefused   ? OTKSL_STATUS_MSL_REQUIRED
                       : outcome == Outcome::KeyRefused ? OTKSL_STATUS_LOCKED
                                                        : OTKSL_STATUS_PROGRAMMABLE;
    // The settings are written without the PRL here, so the page of numbers asks just for the MIN,
    // MDN and SID that are typed below.
    QDialog* dialog = openWizard(qmFile, overTheAir ? 0 : 1, status, false);
    QVERIFY(dialog);
    QLabel* message = dialog->findChild<QLabel*>(QStringLiteral("DeviceMgrUIPlugin_labelMessage"));
    auto* next = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUIplugin_ButtonNext"));
    QVERIFY(next);
    const auto typeInto = [dialog](const char* entry, const QString& text) {
        auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(entry));
        if (edit)
            QTest::keyClicks(edit, text);
    };
    // Collects each text the message page has shown; the over-the-air run counts and compares them
    // at its end.
    QStringList shown;
    const auto check = [&](const QString& step) {
        // Looked up anew at each step, so that the check does not depend on a label found before
        // the page changed.
        message = dialog->findChild<QLabel*>(QStringLiteral("DeviceMgrUIPlugin_labelMessage"));
        QVERIFY2(message && message->isVisible(), qPrintable(step));
        shown << message->text();
        // Polled, because the window grows for a new text only on a later layout pass.
        QTRY_VERIFY2(
            wizardFaults(dialog).isEmpty(),
            qPrintable(step + QStringLiteral(": ") + wizardFaults(dialog).join(QStringLiteral("; "))));
    };
// A failed QVERIFY inside the lambda returns from the lambda alone. The macro asks QtTest
// afterwards and leaves the test function, so that one cut text does not bring a row of follow-up
// failures.
#define CHECK_MESSAGE(step)                                                                                  \
    do {                                                                                                     \
        check(step);                                                                                         \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

    // The over-the-air case is complete in itself and returns. The others only fill in their page
    // and go on to the shared click on Next below the switch.
    switch (outcome) {
    case Outcome::OverTheAirReports:
        CHECK_MESSAGE(QStringLiteral("start"));
        for (int state = 0; state <= 9; ++state) {
            QVERIFY(OrvaSim::sendOtaState(state));
            OrvaSim::waitForEvents();
            // The text is read only after the wizard has taken in this report; otherwise the
            // previous one might be measured again.
            QTRY_COMPARE(m_wizard->m_iOTAState, state);
            CHECK_MESSAGE(QStringLiteral("report %1").arg(state));
        }
        QVERIFY(OrvaSim::endOtaCall());
        OrvaSim::waitForEvents();
        // The end of the call clears the card's over-the-air state.
        QTRY_COMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), 1);
        // The reports never announced a finished activation before the call ended, so the wizard
        // closes with its failure page.
        QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_FAILED));
        CHECK_MESSAGE(QStringLiteral("end"));
        // Every report brought its own text.
        QCOMPARE(shown.size(), 12);
        // One text at the start, ten for the states 0 to 9 and one at the end make twelve.
        // removeDuplicates() returns how many it took out, so 0 means that all differ. It changes
        // the list, hence the size is compared first.
        QCOMPARE(shown.removeDuplicates(), 0);
        return;
    case Outcome::MslRefused:
        // Differs from the card's MSL, 570319, so the card refuses it.
        typeInto("DeviceMgrUIPlugin_LineMSL", QStringLiteral("864202"));
        break;
    case Outcome::KeyRefused:
        // Differs from the card's key, 580413.
        typeInto("DeviceMgrUIPlugin_EditOTKBox", QStringLiteral("111111"));
        break;
    case Outcome::NumbersRefused:
        // The numbers themselves are good; the scripted return value makes the card's call fail.
        // The case then falls through, so both outcomes type the same input and differ only in the
        // card's answer.
        OrvaSim::scriptCall("ORVA_DevSrv_ManualCHKOTKSLActive", 1);
        Q_FALLTHROUGH();
    case Outcome::NumbersProgrammed:
        // The lengths match the settings file, 10, 10 and 5 digits, so that Next becomes enabled.
        typeInto("DeviceMgrUIPlugin_LineMIN", QStringLiteral("1234567890"));
        typeInto("DeviceMgrUIPlugin_LineMDN", QStringLiteral("1234567890"));
        typeInto("DeviceMgrUIPlugin_LineSID", QStringLiteral("12345"));
        break;
    }
    // A click on a disabled button does nothing, and the failure would then show up only as a
    // wrong page.
    QVERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    // A refused MSL or key is told on the message page; only the programming of the numbers leads
    // to a page of success or failure.
    const int page = outcome == Outcome::NumbersProgrammed ? ActivationWizard::PAGE_SUCCEEDED
                     : outcome == Outcome::NumbersRefused  ? ActivationWizard::PAGE_FAILED
                                                           : ActivationWizard::PAGE_MESSAGE;
    QCOMPARE(m_wizard->m_iCurrentPage, page);
    CHECK_MESSAGE(QStringLiteral("outcome"));
#undef CHECK_MESSAGE
}

// A row per language, for the functions that take the language alone.
static void addLanguageRows()
{
    QTest::addColumn<QString>("qmFile");
    for (const QString& qmFile : pluginQmFiles())
        QTest::newRow(qPrintable(languageOf(qmFile))) << qmFile;
}

// A fixed window that keeps its designed size where its content fits.
static bool keepsAtLeast(QWidget* window, const QSize& design)
{
    // Equal minimum and maximum sizes mean that the user cannot resize the window. For a design of
    // 310x120 a fixed window of 400x150 passes, while one of 300x150 fails on its width.
    return window->width() >= design.width() && window->height() >= design.height() &&
           window->minimumSize() == window->maximumSize();
}

void tst_DialogFit::informationWindowFitsEachText_data()
{
    addLanguageRows();
}

// One window shows each text in turn: it grows for a long one and comes
// back for a short one, which must not be left in a window sized for another.
void tst_DialogFit::informationWindowFitsEachText()
{
    QFETCH(QString, qmFile);
    installLanguage(qmFile);
    m_service = HostFixture::startService(m_host.frame);
    QVERIFY(m_service);
    // The first text comes again at the end, after the others, so that its two window sizes can be
    // compared.
    const char* const keys[] = {"IDS_DETECTE_DEVICE", "IDS_INIT_DEV_UNDERWAY", "IDS_DEVICE_INVALID",
                                "IDS_DETECTE_DEVICE"};
    QSize first;
    for (const char* key : keys) {
        // Translated through the service, so the text comes from the language just installed, as
        // in real use.
        const QString text = m_service->tr(QString::fromLatin1(key));
        m_service->showInfoDlg(text, 60000);
        QWidget* window = visibleWindow("DeviceMgrUI_dialogInfoDlg");
        QVERIFY(window);
        // Runs the pending layout pass, so the window is measured after it has been resized for
        // the new text.
        QCoreApplication::sendPostedEvents();
        QVERIFY2(keepsAtLeast(window, QSize(310, 120)), qPrintable(key));
        const QStringList clipped = clippedWidgets(window);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        const QStringList misnamed = misnamedControls(window);
        QVERIFY2(misnamed.isEmpty(), qPrintable(misnamed.join(QStringLiteral("; "))));
        // A default QSize counts as empty, so the first round only stores its size. The last
        // round, with the same key, must come back to exactly that size; the two in between are
        // only checked for fit.
        if (first.isEmpty())
            first = window->size();
        else if (qstrcmp(key, keys[0]) == 0)
            QCOMPARE(window->size(), first);
    }
}

void tst_DialogFit::fingerprintWindowFitsEachPrompt_data()
{
    addLanguageRows();
}

// Every prompt the sensor's reports can bring, in the window that shows them.
void tst_DialogFit::fingerprintWindowFitsEachPrompt()
{
    QFETCH(QString, qmFile);
    installLanguage(qmFile);
    m_service = HostFixture::startService(m_host.frame);
    QVERIFY(m_service);
    OrvaSim::DeviceModel card = HostFixture::card(QStringLiteral("Secure F10"), 9);
    // Locked before it is plugged in: the window is opened by the card's arrival and not by a call
    // from the test.
    card.fpLocked = true;
    OrvaSim::plugDevice(card);
    QTRY_VERIFY(visibleWindow("DeviceMgrUI_fplockInfoDlg"));
    QWidget* window = visibleWindow("DeviceMgrUI_fplockInfoDlg");

    // -1 stands for the prompt the window opens with, before any report. The named state is listed
    // on its own, so it is covered even if it lies outside 0 to 40; showing it twice does no harm.
    QList<int> states{-1, VERIFYIND_NO_MATCH};
    for (int state = 0; state <= 40; ++state)
        states << state;
    for (int state : states) {
        if (state >= 0)
            m_service->ChangePrompt(static_cast<ORVA_EN_VERIFYINDSTATE>(state));
        // The prompts change inside the one open window, so each new text has to be laid out
        // before it is measured.
        QCoreApplication::sendPostedEvents();
        const QString at = QStringLiteral("report %1: ").arg(state);
        QVERIFY2(keepsAtLeast(window, QSize(310, 120)), qPrintable(at));
        const QStringList clipped = clippedWidgets(window);
        QVERIFY2(clipped.isEmpty(), qPrintable(at + clipped.join(QStringLiteral("; "))));
        const QStringList misnamed = misnamedControls(window);
        QVERIFY2(misnamed.isEmpty(), qPrintable(at + misnamed.join(QStringLiteral("; "))));
    }
}

// Two cards, so that there is something to choose from. Null when the service does not start or no
// chooser is visible.
QWidget* tst_DialogFit::openChooser()
{
    m_service = HostFixture::startService(m_host.frame);
    if (!m_service)
        return nullptr;
    OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Orva E160"), 3));
    OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Orva K3765"), 4));
    HostFixture::settle();
    HostStub::clearMessageBoxes();
    // Called after both arrivals have been handled, so the list is built with both cards in it.
    m_service->ShowChooseDevice();
    return visibleWindow("ChooseDevice_ExtendedDlg");
}

void tst_DialogFit::chooserShowsItsWholeText_data()
{
    addLanguageRows();
}

void tst_DialogFit::chooserShowsItsWholeText()
{
    QFETCH(QString, qmFile);
    installLanguage(qmFile);
    QWidget* dialog = openChooser();
    QVERIFY(dialog);
    QCoreApplication::sendPostedEvents();
    QVERIFY(keepsAtLeast(dialog, QSize(320, 280)));
    const QStringList clipped = clippedWidgets(dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    const QStringList misnamed = misnamedControls(dialog);
    QVERIFY2(misnamed.isEmpty(), qPrintable(misnamed.join(QStringLiteral("; "))));
    auto* table = dialog->findChild<QTableWidget*>();
    QVERIFY(table);
    // One row for each of the two cards plugged in by openChooser().
    QCOMPARE(table->rowCount(), 2);
    // The table is placed by hand here, since clippedWidgets() judges only labels, buttons and
    // line edits.
    QVERIFY(dialog->rect().contains(QRect(table->mapTo(dialog, QPoint()), table->size())));
}

void tst_DialogFit::namesFollowANewLanguage_data()
{
    // The object name of the window, which also picks the way it is opened in the test.
    QTest::addColumn<QString>("window");
    QTest::newRow("device chooser") << QStringLiteral("ChooseDevice_ExtendedDlg");
    QTest::newRow("fingerprint lock") << QStringLiteral("DeviceMgrUI_fplockInfoDlg");
    QTest::newRow("activation, subsidy lock") << QStringLiteral("DeviceMgrUIPlugin_ActivationDlg");
}

// The host installs another language while the window is open: its title,
// texts and names follow, and it refits to the new texts.
void tst_DialogFit::namesFollowANewLanguage()
{
    QFETCH(QString, window);
    QString german;
    for (const QString& qmFile : pluginQmFiles())
        if (languageOf(qmFile) == QLatin1String("de"))
            german = qmFile;
    // A build without German is no failure of the windows, so the test is skipped and not failed.
    if (german.isEmpty())
        QSKIP("the build made no German translation");
    // Installed before the window opens, so its first title and names are in a known language that
    // differs from the later one.
    installLanguage(HostFixture::translationsFile());

    QWidget* dialog = nullptr;
    if (window == QLatin1String("ChooseDevice_ExtendedDlg")) {
        dialog = openChooser();
    } else if (window == QLatin1String("DeviceMgrUIPlugin_ActivationDlg")) {
        dialog = openWizard(HostFixture::translationsFile(), 1, OTKSL_STATUS_LOCKED);
    } else {
        m_service = HostFixture::startService(m_host.frame);
        QVERIFY(m_service);
        OrvaSim::DeviceModel card = HostFixture::card(QStringLiteral("Secure F10"), 9);
        card.fpLocked = true;
        OrvaSim::plugDevice(card);
        // The assignment is part of the condition: it is repeated until the window exists, and
        // `dialog` then holds it.
        QTRY_VERIFY(dialog = visibleWindow("DeviceMgrUI_fplockInfoDlg"));
        // Moves the window on from its opening prompt, so the change of language has to translate
        // a text that a report brought.
        m_service->ChangePrompt(static_cast<ORVA_EN_VERIFYINDSTATE>(15));
    }
    QVERIFY(dialog);
    // Noted before the change, as the texts that must no longer be there afterwards.
    const QString title = dialog->windowTitle();
    QStringList before;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        before << accessibleName(label);

    HostStub::installTranslations(QString());
    // The test sends the windows no notice of its own; installing the translations has to be
    // enough for them to follow.
    installLanguage(german);
    // The title serves as the sign that the change has reached the window; names and sizes are
    // looked at only after that.
    QTRY_VERIFY(dialog->windowTitle() != title);
    QCoreApplication::sendPostedEvents();
    QStringList after;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        after << accessibleName(label);
    // One changed name is enough here, since a label may read the same in both languages. That
    // each name equals the text now on the screen is left to misnamedControls().
    QVERIFY(after != before);
    const QStringList misnamed = misnamedControls(dialog);
    QVERIFY2(misnamed.isEmpty(), qPrintable(misnamed.join(QStringLiteral("; "))));
    // The new texts can be longer than those the window was first sized for, so the fit is
    // measured again.
    const QStringList clipped = clippedWidgets(dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_DialogFit)
#include "tst_DialogFit.moc"
