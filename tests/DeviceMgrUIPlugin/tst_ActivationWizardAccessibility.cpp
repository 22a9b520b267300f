// The activation wizard as a screen reader and a keyboard user meet it: the
// names, roles, descriptions and label relations its accessible tree reports
// on each page, the names following a new language, a manual activation
// walked with the keyboard alone, and Escape.
#include "ActivationDlg.h"
#include "ActivationWizard.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"
#include "../support/TraceCapture.h"

#include "ExtendLineEdit.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace {

// Six digits, the full length the MSL page waits for. Tests search spoken texts and traces for
// this string, so it must not occur inside another value they use, such as the MIN, the MDN or the
// wrong code 864202.
const char kMsl[] = "570319";
const char kKey[] = "580413";

// What a screen reader is told of one control.
struct Control
{
    QString widget; // object name, or "PRL label" / "PRL entry"
    QAccessible::Role role;
    QString name;
    QString description; // empty: not checked
    QString labelledBy;  // the control whose text names this entry
};

// A CDMA card that is not activated, with its MSL, its subsidy-lock key and
// an MEID; its over-the-air call waits for reports that never come.
OrvaSim::DeviceModel cdmaCard(int otkslStatus)
{
    // The status passed in picks the page a manual activation opens on: locked leads to the key
    // page, MSL required to the MSL page, programmable straight to the numbers page.
    OrvaSim::DeviceModel card = HostFixture::card(QStringLiteral("Orva C300"), 4, PRODUCT_TYPE_CDMA);
    card.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
    card.otaHoldCall = true;
    card.otkslStatus = otkslStatus;
    card.msl = QLatin1String(kMsl);
    card.otksl = QLatin1String(kKey);
    // The source of "Remaining attempts: 3", which the subsidy lock row expects both as a label
    // and as the key entry's description. Change them together.
    card.otkslAttempts = 3;
    card.esn = QStringLiteral("80A1B2C3");
    // The subsidy lock page shows this in decimal: the first eight hex digits, A1000009, give
    // 2701131785 and the last six, ABCDEF, give 11259375, joined as 270113178511259375. A
    // different MEID needs that expected label worked out again.
    card.meid = QStringLiteral("A1000009ABCDEF");
    return card;
}

// Qt caches the interface and owns it, so callers must not delete it. While the object lives, the
// same pointer comes back, and the relation checks rely on that when they compare interfaces by
// address.
QAccessibleInterface* face(QObject* object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// A missing interface yields a marker text instead of a null dereference, so a comparison fails
// with a readable message.
QString accessibleText(QObject* object, QAccessible::Text which)
{
    QAccessibleInterface* iface = face(object);
    return iface ? iface->text(which) : QStringLiteral("<no interface>");
}

// The application has no focus widget while none of its windows is active, which is why open()
// waits for activation before a test asks for this.
QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? accessibleText(focus, QAccessible::Name) : QStringLiteral("<no focus>");
}

// Every name, description and value in the accessible tree below `root`.
QStringList spokenTexts(QAccessibleInterface* root)
{
    // Walks depth first: the three texts of a node, then those of its children. A null node adds
    // nothing, which also ends the recursion for a child that has no interface.
    QStringList texts;
    if (!root)
        return texts;
    for (QAccessible::Text which : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        texts << root->text(which);
    for (int i = 0; i < root->childCount(); ++i)
        texts << spokenTexts(root->child(i));
    return texts;
}

QString languageFile(const char* language)
{
    // The build directory macro has to be a plain string literal, since it is joined to the next
    // literal at compile time. For "de" the path ends in /translations/DeviceMgrUIPlugin_de.qm.
    return QStringLiteral(DEVMGR_BUILD_DIR "/translations/DeviceMgrUIPlugin_%1.qm")
        .arg(QLatin1String(language));
}

} // namespace

// Lets a test table hold a list of controls as a column and QFETCH read it back. It has to stand
// outside any namespace and before the first use of the type in addColumn.
Q_DECLARE_METATYPE(QList<Control>)

class tst_ActivationWizardAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around every data row, not once per test function, so each row
    // starts with a fresh host, card and wizard.
    void init();
    void cleanup();

    void eachPageNamesItsControls_data();
    void eachPageNamesItsControls();
    void namesFollowANewLanguage_data();
    void namesFollowANewLanguage();
    void keyboardAloneActivatesByHand();
    void escapeClosesTheWizard_data();
    void escapeClosesTheWizard();

private:
    // Writes active.xml, plugs the card, opens the wizard in the language
    // installed and waits until it is the active window.
    QDialog* open(int activeType, int otkslStatus, bool prl);
    QWidget* control(const QString& name) const;
    void addPageRows();

    QTemporaryDir m_dir;
    // Becomes null by itself when the wizard is deleted, which is what cleanup() waits for.
    QPointer<ActivationWizard> m_wizard;
};

void tst_ActivationWizardAccessibility::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    // Turns accessibility on without a screen reader running, so code that asks whether it is
    // active behaves as it would for a user who has one.
    QAccessible::setActive(true);
}

void tst_ActivationWizardAccessibility::init()
{
    HostFixture::resetHostAndSdk();
    // The expected names in the tables are the texts shown with this file installed, so it has to
    // be in place before a row opens the wizard.
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
}

void tst_ActivationWizardAccessibility::cleanup()
{
    // Runs after failed and skipped rows too, and a row that stopped before open() reached the
    // wizard leaves nothing to destroy.
    if (m_wizard)
        ActivationWizard::Destroy(m_wizard);
    // Spins the event loop until the wizard is really gone, so the translations and the simulated
    // card are not changed under a living dialog.
    QTRY_VERIFY(m_wizard.isNull());
    HostStub::installTranslations(QString());
    OrvaSim::waitForEvents();
    HostFixture::resetHostAndSdk();
    // A window left behind could take the focus that the next row's key presses depend on, so it
    // fails here, in the row that left it.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Gives null when the file cannot be written, the dialog does not show or the window does not
// become active. Callers must check the result before they send keys.
QDialog* tst_ActivationWizardAccessibility::open(int activeType, int otkslStatus, bool prl)
{
    const QString folder = m_dir.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/active.xml"));
    // The directory is shared by all rows, so truncating makes this row's settings replace those
    // of the row before.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<doc><main>"
                              "<activetype>%1</activetype><autonum>*228</autonum>"
                              "<displaycode>1</displaycode><showtype>0</showtype>"
                              "<min length=\"10\">1</min><mdn length=\"10\">1</mdn>"
                              "<sid length=\"5\">1</sid><prl>%2</prl>"
                              "</main></doc>\n")
                   .arg(activeType)
                   .arg(prl ? 1 : 0)
                   .toLatin1());
    file.close();
    // The settings file and the card both have to be in place before the wizard is shown, because
    // together they decide its first page.
    OrvaSim::plugDevice(cdmaCard(otkslStatus));
    OrvaSim::waitForEvents();
    // Stored before the dialog is shown, so cleanup() can destroy the wizard even if one of the
    // checks below gives up.
    m_wizard = ActivationWizard::Instance();
    m_wizard->showActivationDlg(nullptr);
    QDialog* dialog = m_wizard->m_pActivationDlg;
    if (!dialog || !dialog->isVisible())
        return nullptr;
    // Without an active window the application has no focus widget, and the tests send most of
    // their keys to that widget.
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog))
        return nullptr;
    return dialog;
}

QWidget* tst_ActivationWizardAccessibility::control(const QString& name) const
{
    if (!m_wizard || !m_wizard->m_pActivationDlg)
        return nullptr;
    // The PRL row's widgets have no object names of their own.
    if (name == QLatin1String("PRL label"))
        return m_wizard->m_pLabelPRL;
    if (name == QLatin1String("PRL entry"))
        return m_wizard->m_pLinePRL;
    // Searches all levels below the dialog and finds hidden widgets as well, so a caller that
    // needs a visible one has to check for that. An unknown name gives null.
    return m_wizard->m_pActivationDlg->findChild<QWidget*>(name);
}

// Fills the table for both the naming test and the language test. The values of each row are
// streamed in the order of these columns.
void tst_ActivationWizardAccessibility::addPageRows()
{
    // 2 opens the page where the user chooses, 0 starts the over-the-air activation at once and 1
    // goes straight to manual activation.
    QTest::addColumn<int>("activeType");
    QTest::addColumn<int>("otkslStatus");
    // When true, the test first types a wrong code on the MSL page, since the refusal page cannot
    // be opened directly.
    QTest::addColumn<bool>("wrongMsl");
    QTest::addColumn<QList<Control>>("controls");

    const auto button = [](const char* object, const char* name) {
        // The two empty strings are the description and the label, which the test then leaves
        // unchecked.
        return Control{QLatin1String(object), QAccessible::Button, QLatin1String(name), QString(), QString()};
    };
    const auto label = [](const char* object, const QString& name) {
        return Control{QLatin1String(object), QAccessible::StaticText, name, QString(), QString()};
    };
    // The last argument is the object name of the label, not its text. The test looks that widget
    // up and checks its relation to the entry.
    const auto entry = [](const char* object, const char* name, const char* label) {
        return Control{QLatin1String(object), QAccessible::EditableText, QLatin1String(name), QString(),
                       QLatin1String(label)};
    };
    // Back shows only on the way from the choice page: the settings fix
    // the way in the other rows.
    const Control back = button("DeviceMgrUIplugin_ButtonBack", "Back");
    const Control next = button("DeviceMgrUIplugin_ButtonNext", "Next");
    const Control cancel = button("DeviceMgrUIplugin_ButtonCancel", "Cancel");

    QTest::newRow("choice of the way")
        << 2 << int(OTKSL_STATUS_LOCKED) << false
        << QList<Control>{
               {QStringLiteral("DeviceMgrUIplugin_m_pRadioAutoActivate"), QAccessible::RadioButton,
                QStringLiteral("Automatic activation"),
                QStringLiteral(
                    "The device calls your operator's activation service and is set up over the air."),
                QString()},
               {QStringLiteral("DeviceMgrUIplugin_m_pRadioManualActivate"), QAccessible::RadioButton,
                QStringLiteral("Manual activation"),
                QStringLiteral("Enter the activation details your operator gave you, such as MIN, MDN, SID "
                               "and the PRL file."),
                QString()},
               back,
               next,
               cancel};
    // The same locked card as in the subsidy lock row, but with this way no key is asked for. The
    // held call keeps the page on its starting message while it is checked.
    QTest::newRow("over the air")
        << 0 << int(OTKSL_STATUS_LOCKED) << false
        << QList<Control>{label("DeviceMgrUIPlugin_labelMessage",
                                QStringLiteral("Starting automatic activation. Please wait...")),
                          next, cancel};
    // The entry is expected to be named "Key" although its label reads "Key:", so the colon is not
    // part of the spoken name.
    Control key = entry("DeviceMgrUIPlugin_EditOTKBox", "Key", "DeviceMgrUIPlugin_LabelOTKString");
    key.description = QStringLiteral("Remaining attempts: 3");
    QTest::newRow("subsidy lock")
        << 1 << int(OTKSL_STATUS_LOCKED) << false
        << QList<Control>{
               label("DeviceMgrUIPlugin_LabelOTKInfo",
                     QStringLiteral("Your operator needs the number below to give you the unlock key.")),
               label("DeviceMgrUIPlugin_LabelESNText", QStringLiteral("MEID:")),
               label("DeviceMgrUIPlugin_LabelESNNumber", QStringLiteral("270113178511259375")),
               label("DeviceMgrUIPlugin_LabelActivationcodeInfo",
                     QStringLiteral("Enter the 6-digit one-time subsidy lock key from your operator.")),
               label("DeviceMgrUIPlugin_LabelOTKString", QStringLiteral("Key:")),
               key,
               label("DeviceMgrUIPlugin_LabelRetryAttempt", QStringLiteral("Remaining attempts: 3")),
               next,
               cancel};
    QTest::newRow("MSL") << 1 << int(OTKSL_STATUS_MSL_REQUIRED) << false
                         << QList<Control>{
                                label("DeviceMgrUIPlugin_LabelMSLString", QStringLiteral("MSL:")),
                                entry("DeviceMgrUIPlugin_LineMSL", "MSL", "DeviceMgrUIPlugin_LabelMSLString"),
                                next, cancel};
    // A programmable card needs no code first. The PRL controls are there because both tests open
    // the wizard with the prl setting on.
    QTest::newRow("MIN, MDN, SID and PRL")
        << 1 << int(OTKSL_STATUS_PROGRAMMABLE) << false
        << QList<Control>{label("DeviceMgrUIPlugin_LabelMIN-", QStringLiteral("MIN:")),
                          entry("DeviceMgrUIPlugin_LineMIN", "MIN", "DeviceMgrUIPlugin_LabelMIN-"),
                          entry("DeviceMgrUIPlugin_LineMDN", "MDN", "DeviceMgrUIPlugin_LabelMDN"),
                          entry("DeviceMgrUIPlugin_LineSID", "SID", "DeviceMgrUIPlugin_LabelSID"),
                          label("PRL label", QStringLiteral("PRL:")), entry("PRL entry", "PRL", "PRL label"),
                          // Its text is "...": it is named by what it opens.
                          button("DeviceMgrUIPlugin_BtnBrowsePRL", "Open PRL File"), next, cancel};
    // The button is the one called Cancel in the other rows. On this page it keeps its object name
    // but reads "Finish".
    QTest::newRow("refused MSL")
        << 1 << int(OTKSL_STATUS_MSL_REQUIRED) << true
        << QList<Control>{label("DeviceMgrUIPlugin_labelMessage",
                                QStringLiteral("The MSL code was not accepted. Activation cannot continue.")),
                          button("DeviceMgrUIplugin_ButtonCancel", "Finish")};
}

void tst_ActivationWizardAccessibility::eachPageNamesItsControls_data()
{
    addPageRows();
}

void tst_ActivationWizardAccessibility::eachPageNamesItsControls()
{
    QFETCH(int, activeType);
    QFETCH(int, otkslStatus);
    QFETCH(bool, wrongMsl);
    QFETCH(QList<Control>, controls);
    QDialog* dialog = open(activeType, otkslStatus, true);
    QVERIFY(dialog);
    if (wrongMsl) {
        // The wrong code has six digits like the right one, so the page accepts it as complete and
        // Return really submits it.
        QTest::keyClicks(control(QStringLiteral("DeviceMgrUIPlugin_LineMSL")), QStringLiteral("864202"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MESSAGE));
    }

    for (const Control& expected : controls) {
        QWidget* widget = control(expected.widget);
        QVERIFY2(widget && widget->isVisible(), qPrintable(expected.widget));
        QAccessibleInterface* iface = face(widget);
        QVERIFY(iface);
        QCOMPARE(iface->role(), expected.role);
        QCOMPARE(iface->text(QAccessible::Name), expected.name);
        if (!expected.description.isEmpty())
            QCOMPARE(iface->text(QAccessible::Description), expected.description);
        if (!expected.labelledBy.isEmpty()) {
            // The label is the entry's buddy, both ways round.
            QAccessibleInterface* label = face(control(expected.labelledBy));
            QVERIFY(label);
            // Label asks what labels the entry, Labelled further down asks what the label belongs
            // to. Each must give exactly one partner, so a second label pointing at the same entry
            // fails as well.
            const auto labels = iface->relations(QAccessible::Label);
            QVERIFY2(labels.size() == 1 && labels.constFirst().first == label, qPrintable(expected.widget));
            const auto labelled = label->relations(QAccessible::Labelled);
            QVERIFY2(labelled.size() == 1 && labelled.constFirst().first == iface,
                     qPrintable(expected.widget));
        }
    }
    // Nothing the user can read or press goes unnamed, and nothing says a
    // name that is not there.
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !(qobject_cast<QLabel*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                                      qobject_cast<QAbstractButton*>(widget)))
            continue;
        QVERIFY2(!accessibleText(widget, QAccessible::Name).isEmpty(),
                 qPrintable(widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName()));
    }
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Device Activation"));
}

void tst_ActivationWizardAccessibility::namesFollowANewLanguage_data()
{
    addPageRows();
}

// The host installs German while the wizard is open: every text, every name
// and the attempts description follow; the entries are still named by their
// prompts.
void tst_ActivationWizardAccessibility::namesFollowANewLanguage()
{
    QFETCH(int, activeType);
    QFETCH(int, otkslStatus);
    QFETCH(bool, wrongMsl);
    QFETCH(QList<Control>, controls);
    const QString german = languageFile("de");
    // Skipping comes before open(), so a build without the German file leaves no wizard behind.
    if (!QFileInfo::exists(german))
        QSKIP("the build made no German translation");
    QDialog* dialog = open(activeType, otkslStatus, true);
    QVERIFY(dialog);
    if (wrongMsl) {
        QTest::keyClicks(control(QStringLiteral("DeviceMgrUIPlugin_LineMSL")), QStringLiteral("864202"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // Taken after the wrong code was sent, so it is the page the row is about. The new language
    // must not throw the user back to another one.
    const int page = m_wizard->m_iCurrentPage;
    QStringList before;
    for (const Control& expected : controls)
        before << accessibleText(control(expected.widget), QAccessible::Name);

    HostStub::installTranslations(QString());
    QVERIFY(HostStub::installTranslations(german));
    // The new texts may arrive with events still to be delivered, so the title is polled. Once it
    // has changed, the rest is compared without waiting.
    QTRY_COMPARE(dialog->windowTitle(), QStringLiteral("Geräteaktivierung"));
    QCOMPARE(m_wizard->m_iCurrentPage, page);

    QStringList after;
    for (const Control& expected : controls) {
        QWidget* widget = control(expected.widget);
        QVERIFY2(widget, qPrintable(expected.widget));
        const QString name = accessibleText(widget, QAccessible::Name);
        after << name;
        // Names are compared with the texts on screen, not with fixed German words, so most
        // rewordings of the translation need no change here. The order of the branches matters:
        // the browse button has to be caught before the general button case, where its "..." would
        // be taken for its name.
        if (!expected.labelledBy.isEmpty()) {
            auto* label = qobject_cast<QLabel*>(control(expected.labelledBy));
            QVERIFY(label);
            QString prompt = label->text().trimmed();
            QVERIFY(prompt.endsWith(QLatin1Char(':')));
            // "MSL:" becomes "MSL". Trimming again below covers a prompt with a space before its
            // colon: "MIN :" is cut to "MIN " and then to "MIN".
            prompt.chop(1);
            QCOMPARE(name, prompt.trimmed());
        } else if (expected.widget == QLatin1String("DeviceMgrUIPlugin_BtnBrowsePRL")) {
            QCOMPARE(name, QStringLiteral("PRL-Datei öffnen"));
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(name, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QCOMPARE(name, button->text());
        }
    }
    // The loop above would also pass if nothing had been translated, since names and texts would
    // still agree. The lists are compared as a whole because single names, such as MIN, may be the
    // same in both languages.
    QVERIFY(after != before);
    // Rows whose page has no such control get null here and pass over the check.
    if (QWidget* key = control(QStringLiteral("DeviceMgrUIPlugin_EditOTKBox")))
        QCOMPARE(accessibleText(key, QAccessible::Description), QStringLiteral("Verbleibende Versuche: 3"));
    if (QWidget* way = control(QStringLiteral("DeviceMgrUIplugin_m_pRadioManualActivate")))
        QCOMPARE(accessibleText(way, QAccessible::Description),
                 qobject_cast<QLabel*>(control(QStringLiteral("DeviceMgrUIplugin_LabelManualText")))->text());
}

// Choice page -> manual -> MSL -> MIN, MDN and SID -> outcome -> Finish,
// with keys only: the arrows choose the way, Enter presses the default
// button only where it is enabled, Tab walks the fields in reading order.
void tst_ActivationWizardAccessibility::keyboardAloneActivatesByHand()
{
    // Created before the wizard opens, so the search for the MSL at the end covers traces from the
    // whole run.
    TraceCapture trace;
    QDialog* dialog = open(2, OTKSL_STATUS_MSL_REQUIRED, false);
    QVERIFY(dialog);
    QCOMPARE(focusName(), QStringLiteral("Automatic activation"));

    // Tab walks the page, then the enabled buttons, and comes round.
    QStringList walked{focusName()};
    // Three presses are enough to come round: Next, Cancel, then the first radio button again. The
    // manual choice is no stop of its own, because radio buttons of one group share a single Tab
    // stop, and Back is not reached either.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << focusName();
    }
    QCOMPARE(walked, (QStringList{QStringLiteral("Automatic activation"), QStringLiteral("Next"),
                                  QStringLiteral("Cancel"), QStringLiteral("Automatic activation")}));

    // An arrow key in a radio group moves the focus and checks the button it lands on, so no
    // separate key is needed to select it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("Manual activation"));
    QVERIFY(m_wizard->m_pRadioManualActivate->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // The MSL page: Enter does nothing until the code is whole.
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MSL));
    // The focus may move to the entry only after the page has changed, so it is polled before keys
    // are sent to whatever holds it.
    QTRY_COMPARE(focusName(), QStringLiteral("MSL"));
    // Types 57031, one digit short. Return must then neither call the device nor leave the page;
    // the last digit, 9, follows below.
    QTest::keyClicks(QApplication::focusWidget(), QLatin1String(kMsl).left(5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyMSL"), 0);
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MSL));
    QTest::keyClicks(QApplication::focusWidget(), QLatin1String(kMsl).mid(5));
    // The code reaches no name, description or value a screen reader reads.
    QCOMPARE(m_wizard->m_pLineMSL->text(), QLatin1String(kMsl));
    const QStringList spoken = spokenTexts(face(dialog));
    QVERIFY2(spoken.filter(QLatin1String(kMsl)).isEmpty(), "a screen reader says the MSL");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyMSL"), 1);

    // The numbers page, in reading order.
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MIN_SID));
    QTRY_COMPARE(focusName(), QStringLiteral("MIN"));
    // MIN and MDN differ in their last two digits, 23 and 99, so values stored in each other's
    // place would be noticed below.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3105550123"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("MDN"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3105550199"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("SID"));
    // Four digits, although the settings give the SID a length of 5: a shorter SID must still let
    // Return submit the page.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4139"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualCHKOTKSLActive"), 1);
    // Read back from the simulated card, so this proves that the typed numbers reached the device
    // and not just the page.
    QCOMPARE(OrvaSim::currentDevice().min, QStringLiteral("3105550123"));
    QCOMPARE(OrvaSim::currentDevice().mdn, QStringLiteral("3105550199"));
    QCOMPARE(OrvaSim::currentDevice().sid, QStringLiteral("4139"));
    QCOMPARE(m_wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SUCCEEDED));
    QCOMPARE(accessibleText(m_wizard->m_pLabelMessage, QAccessible::Name),
             QStringLiteral("The device has been activated. It restarts when you close this window."));
    QTRY_COMPARE(focusName(), QStringLiteral("Finish"));

    // Enter on Finish closes the wizard and restarts the card.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The restart belongs to closing the success page with Finish. The Escape test expects no such
    // call.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 1);
    QTRY_VERIFY(!m_wizard->m_pActivationDlg);
    QVERIFY2(!trace.all().contains(QLatin1String(kMsl)), "the MSL reached a trace");
}

void tst_ActivationWizardAccessibility::escapeClosesTheWizard_data()
{
    QTest::addColumn<int>("activeType");
    QTest::addColumn<int>("otkslStatus");
    QTest::addColumn<QString>("typed");
    // Expected number of clearing calls: 0 where no over-the-air run was started, 1 where one is
    // waiting.
    QTest::addColumn<int>("activationEnds"); // calls that end an over-the-air run
    QTest::newRow("choice of the way") << 2 << int(OTKSL_STATUS_LOCKED) << QString() << 0;
    QTest::newRow("MSL typed") << 1 << int(OTKSL_STATUS_MSL_REQUIRED) << QString::fromLatin1(kMsl) << 0;
    QTest::newRow("key typed") << 1 << int(OTKSL_STATUS_LOCKED) << QString::fromLatin1(kKey) << 0;
    // Escape ends the running call as Cancel does.
    QTest::newRow("over the air, running") << 0 << int(OTKSL_STATUS_LOCKED) << QString() << 1;
}

// Escape is Cancel: the wizard closes on any page, sends no code it holds,
// ends a run under way and resets nothing.
void tst_ActivationWizardAccessibility::escapeClosesTheWizard()
{
    QFETCH(int, activeType);
    QFETCH(int, otkslStatus);
    QFETCH(QString, typed);
    QFETCH(int, activationEnds);
    QDialog* dialog = open(activeType, otkslStatus, false);
    QVERIFY(dialog);
    if (!typed.isEmpty()) {
        // Typing goes to whatever has the focus, so this makes sure the code lands in an entry and
        // the row really tests a page that holds one.
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), typed);
    }
    // No Return was pressed, so a complete code sits in the entry unsent. It is the case where
    // closing could submit it by mistake, and the counts below must stay at 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!m_wizard->m_pActivationDlg);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyMSL"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyOTKSL"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), activationEnds);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
}

// Creates the application object and runs the private slots. The moc output is included after it
// because the test class is declared in this source file and not in a header.
QTEST_MAIN(tst_ActivationWizardAccessibility)
#include "tst_ActivationWizardAccessibility.moc"
