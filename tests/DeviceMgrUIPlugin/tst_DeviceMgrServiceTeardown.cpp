// The host stopping the service while one of the plugin's nested event loops
// runs: a message box, a question, a context menu, the file browser, the
// posted events a handler lets through. The stop is the host's own, from
// inside the loop: callbacks unregistered, OnDestroy, the objects released
// with deleteLater() flushed and the dialogs left over deleted, as the demo
// host's stop does. What the loop's caller does afterwards must not reach the
// freed service, chooser or wizard: the ASan build shows any such access;
// here the service's windows must all have gone with OnDestroy, and nothing
// may happen once it is gone.
#include "ActivationWizard.h"
#include "ExtendLineEdit.h"
#include "DeviceMgrService.h"
#include "DeviceMgrWin7Thread.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "Change.h"
#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

namespace {

// Where the stop comes from: a timer that fires inside the loop once its
// window is open, or an event posted just before the user's action, for the
// loops that only deliver posted events.
enum class Stop { InsideLoop, Posted };

// Each value stands for one nested loop. prepare(), act() and loopRuns() all switch on it, so a
// new value needs a case in each of the three and a row in the _data function. The switches have
// no default: a value without a case makes prepare() return false, and the row fails there.
enum Scenario {
    CardLockMessageAtFrameShown,
    CardLockReminderOnTheCardsReport,
    CardLockMessageOnceTheWwanServiceIsReady,
    CardLockMessageAtAMultiModeCardsInitialisation,
    InvalidSimBoxAtFrameShown,
    InvalidSimBoxOnTheCardsReport,
    VerifyPinFailureBox,
    VerifyPinAcceptedPostedEvents,
    VerifyPinCancelQuestion,
    VerifyPinContextMenu,
    CallInProgressBox,
    EnablePinSuccessBox,
    EnablePinFailureBox,
    UnlockCodeCancelQuestion,
    ChangePinMismatchBox,
    ChangePinFailureBox,
    PukFailureBox,
    PukAcceptedProcessEvents,
    PukCancelQuestion,
    ChooserQuestion,
    WizardPrlBox,
    WizardFileBrowser,
    FingerprintWindow,
};

// Goes through the plugin's own translations, so the strings compared here are those its windows
// show. init() has to install the translations first.
QString text(const char* key)
{
    return Change::tr(QLatin1String(key), QStringLiteral("DeviceMgrUIPlugin"));
}

// A shown box whose text begins as the translation of `key` does up to its
// first placeholder.
bool boxOpen(const char* key)
{
    // section() with fields 0 to 0 keeps what stands before the first "%s": "Tries left: %s."
    // would give "Tries left: ", and a text without a placeholder comes back whole. A key whose
    // translation starts with the placeholder would not work here, as every shown box would match
    // it.
    const QString start = text(key).section(QStringLiteral("%s"), 0, 0);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->text().startsWith(start))
            return true;
    }
    return false;
}

// Returns the first visible top-level window of type T, or null. Without a name the type alone
// decides, so a call without one needs a T narrow enough to mean one window, such as QFileDialog.
template <class T> T* shown(const char* name = nullptr)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        T* widget = qobject_cast<T*>(window);
        if (widget && widget->isVisible() && (!name || widget->objectName() == QLatin1String(name)))
            return widget;
    }
    return nullptr;
}

// Looks for the child only inside a dialog that is visible now. A closed dialog gives null even if
// its object still exists, and prepare() and act() take that null as a failed step.
template <class T> T* inDialog(const char* dialog, const char* name)
{
    QWidget* window = shown<QWidget>(dialog);
    return window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
}

// The PIN dialog's entry and buttons share one object name; its buttons
// differ by their text.
QPushButton* pinDlgButton(const char* key)
{
    QWidget* window = shown<QWidget>("DeviceMgrUI_m_pdialogPINDlg");
    if (!window)
        return nullptr;
    for (QPushButton* button :
         window->findChildren<QPushButton*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"))) {
        if (button->text() == text(key))
            return button;
    }
    return nullptr;
}

// As the name is shared with the buttons, it is the type LineEdit that singles out the entry.
// Asking for a QWidget of this name could return a button.
LineEdit* pinDlgEntry()
{
    QWidget* window = shown<QWidget>("DeviceMgrUI_m_pdialogPINDlg");
    return window ? window->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg")) : nullptr;
}

// The PIN is on but not yet verified, so plugging this card makes the service open the verify-PIN
// dialog that prepare() then fills in.
OrvaSim::DeviceModel pinCard()
{
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva E160"), 3);
    model.pinEnabled = true;
    return model;
}

// With no PIN attempts left the service asks for the PUK instead, which gives the PUK scenarios
// their dialog.
OrvaSim::DeviceModel pukCard()
{
    OrvaSim::DeviceModel model = pinCard();
    model.pinAttempts = 0;
    return model;
}

// `attempts` is the number of unlock tries left. The scenarios use 0 and 5, and together with the
// support/type setting it decides whether a message box or the unlock-code dialog opens.
OrvaSim::DeviceModel lockedCard(int attempts)
{
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva E160"), 3);
    model.cardLocked = true;
    model.cardLockAttempts = attempts;
    return model;
}

// The service takes this SIM status as unusable: prepare() expects m_bValidSim to be false once
// the card has been reported.
OrvaSim::DeviceModel invalidSimCard()
{
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva A50"), 7);
    model.simStatus = 255;
    return model;
}

OrvaSim::DeviceModel cdmaCard()
{
    // Activated, so that only the host's command opens the wizard.
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva C10"), 8, PRODUCT_TYPE_CDMA);
    model.otkslStatus = OTKSL_STATUS_PROGRAMMABLE;
    return model;
}

} // namespace

// QTest::addColumn<Stop>() and QFETCH need the type known to QMetaType. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Stop)

class tst_DeviceMgrServiceTeardown : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first row, and init() and cleanup() around every
    // row.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs this with the test by the _data suffix and runs the test once for each row it
    // adds.
    void hostStopInsideANestedLoopEndsCleanly_data();
    void hostStopInsideANestedLoopEndsCleanly();

private:
    // Brings the service to where one action of the user or the card opens
    // the loop of `scenario`.
    bool prepare(Scenario scenario);
    // That action; returns when it has returned.
    void act(Scenario scenario);
    // Whether the loop of `scenario` runs now.
    bool loopRuns(Scenario scenario) const;
    // The host's stop, as the demo host does it.
    void stopHost();
    void writeActivationSettings();
    bool startService();

    // One directory serves all rows; it is removed when the test object goes.
    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    // Not owned. stopHost() sets it to null when it destroys the service, so a non-null value in
    // cleanup() normally means that the row ended before its stop.
    CDeviceMgrService* m_service = nullptr;
    // Kept as a member because stopHost() is called from a timer or a posted event and has to know
    // which loop to look for.
    Scenario m_scenario = CardLockMessageAtFrameShown;
    // Keeps stopHost() to a single run and marks from when a notification to the host counts as
    // late.
    bool m_stopped = false;
    bool m_stoppedInsideLoop = false;
    // The windows still visible right after the service's Destroy(), the host's frame apart; the
    // test wants none.
    QStringList m_shownAfterStop;
    int m_boxesAtStop = 0;
    QList<unsigned int> m_notificationsAfterStop;
};

void tst_DeviceMgrServiceTeardown::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    // Needs useDirectory() and a valid m_dir. A QVERIFY failing inside the helper returns only
    // from the helper, but still marks initTestCase() as failed, and Qt Test then runs no rows.
    writeActivationSettings();
}

void tst_DeviceMgrServiceTeardown::init()
{
    // Comes before anything the row sets up: cards, scripted calls and call counts must start
    // afresh, as loopRuns() expects exactly one PIN or PUK call.
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"),
                             QStringLiteral("SIM/USIM"));
    m_host.create(QSize(640, 480));
    // boxOpen() and pinDlgButton() find windows by their translated text, so a missing translation
    // file would make them look for the wrong strings.
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
    // Notifications before the stop are ordinary traffic and are dropped. From the moment
    // stopHost() sets m_stopped, each code is kept, and the test wants the list to stay empty.
    connect(m_host.notify, &HostStub::NotifyService::notified, this,
            [this](const QString&, unsigned int code, quintptr, quintptr) {
                if (m_stopped)
                    m_notificationsAfterStop << code;
            });
    // The same test object runs all rows, so what the last row left in these members has to be
    // cleared. m_scenario is set by the test itself.
    m_service = nullptr;
    m_stopped = false;
    m_stoppedInsideLoop = false;
    m_shownAfterStop.clear();
    m_boxesAtStop = 0;
    m_notificationsAfterStop.clear();
}

void tst_DeviceMgrServiceTeardown::cleanup()
{
    // Also runs when a row failed halfway. The service may then still be alive, and m_service
    // hands it to the fixture; after a stop the pointer is null.
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
}

void tst_DeviceMgrServiceTeardown::writeActivationSettings()
{
    // Lies under the directory that useDirectory() was given, and has to be there before the
    // wizard opens.
    const QString dir = m_dir.path() + QStringLiteral("/plugins/DeviceMgrUIPlugin");
    QVERIFY(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/active.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // prepare() types values to suit: ten digits each for MIN and MDN, whose length is 10 here,
    // and "42" for the SID, whose length is 5. The wizard scenarios also need the PRL entry and
    // give up if the wizard has none.
    file.write("<?xml version=\"1.0\"?>\n<doc><main>\n<activetype>1</activetype>\n"
               "<min length=\"10\">1</min>\n<mdn length=\"10\">1</mdn>\n<sid length=\"5\">1</sid>\n"
               "<prl>1</prl>\n</main></doc>\n");
}

bool tst_DeviceMgrServiceTeardown::startService()
{
    // If the host is stopped while this call runs, stopHost() has already set m_service to null
    // and this assignment puts the address of the freed service back. The result may then be
    // tested but not used, and the caller has to clear the member again, as act() does.
    m_service = HostFixture::startService(m_host.frame);
    return m_service != nullptr;
}

bool tst_DeviceMgrServiceTeardown::prepare(Scenario scenario)
{
    using HostFixture::settle;
    // Each case stops one step short of the loop. Where starting the service is itself that step,
    // the case only lays out the card and the settings and leaves m_service null.
    switch (scenario) {
    case CardLockMessageAtFrameShown:
        // The card is there before the host starts.
        CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
        OrvaSim::plugDevice(lockedCard(0));
        OrvaSim::waitForEvents();
        return true;
    case CardLockReminderOnTheCardsReport:
        // The setting picks the path: with type 1 a card with 5 tries left brings the message box,
        // while UnlockCodeCancelQuestion plugs the same card with type 0 and gets the unlock-code
        // dialog.
        CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("1"));
        return startService();
    case CardLockMessageOnceTheWwanServiceIsReady:
        // The check waits for the platform's WWAN service, which the
        // thread the service takes sees ready at its first look.
        CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
        OrvaSim::setPlatformWwan(true, true, true);
        // The pointer is not kept here, as the service takes the object when act() starts it. It
        // therefore has to be created before that, and after the WWAN state it will read.
        new DeviceMgrWin7Thread(20);
        OrvaSim::plugDevice(lockedCard(0));
        OrvaSim::waitForEvents();
        return true;
    case CardLockMessageAtAMultiModeCardsInitialisation:
        // A ROM-SIM card sends no lock report: the check at its
        // initialisation success reads the lock.
        CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
        // Scripted before act() plugs the card, because the check asks for the lock during that
        // card's initialisation. The remaining count of 0 matches lockedCard(0) in the other
        // message scenarios.
        OrvaSim::scriptCall("ORVA_DevSrv_GetCardLockStatus", ORVA_ERROR_SUCCESS, -1,
                            {{QStringLiteral("status"), 3}, {QStringLiteral("remaining"), 0}});
        return startService();
    case InvalidSimBoxAtFrameShown: {
        // The card reports its SIM unusable before the host's frame is up.
        m_service = CDeviceMgrService::instance();
        // Takes the steps of startService() one by one and leaves out the frame-shown
        // notification, which act() sends. With startService() the frame would already be up when
        // the card reports.
        if (!m_service || !m_service->Init())
            return false;
        QRect rect;
        m_service->ShowWindow(m_host.frame, rect);
        OrvaSim::plugDevice(invalidSimCard());
        settle();
        // The service must already have noted the bad SIM while no box is open yet; the test
        // checks the latter with loopRuns() before it calls act().
        return !m_service->m_bValidSim;
    }
    case InvalidSimBoxOnTheCardsReport:
    case FingerprintWindow:
        return startService();
    case VerifyPinFailureBox:
    case VerifyPinAcceptedPostedEvents:
    case VerifyPinCancelQuestion:
    case VerifyPinContextMenu:
    case CallInProgressBox: {
        if (!startService())
            return false;
        OrvaSim::plugDevice(pinCard());
        settle();
        auto* entry = inDialog<QLineEdit>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyeditPINText");
        if (!entry)
            return false;
        // The simulated card accepts "1234" and refuses "9999". The cancel question and the
        // context menu do not depend on the text, as it is not submitted there.
        QTest::keyClicks(entry, scenario == VerifyPinAcceptedPostedEvents ? QStringLiteral("1234")
                                                                          : QStringLiteral("9999"));
        // Has to come before the click on OK: the click must then bring up the call-in-progress
        // box and not the failure box that "9999" alone would give.
        if (scenario == CallInProgressBox)
            m_service->Notify(784, 0, 0);
        return true;
    }
    case EnablePinSuccessBox:
    case EnablePinFailureBox:
        if (!startService())
            return false;
        OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Orva E160"), 3));
        settle();
        // Returns with the dialog open and no loop running, so the entry can be found and filled
        // straight away.
        m_service->EnablePIN();
        if (!pinDlgEntry())
            return false;
        QTest::keyClicks(pinDlgEntry(),
                         scenario == EnablePinSuccessBox ? QStringLiteral("1234") : QStringLiteral("9999"));
        return true;
    case UnlockCodeCancelQuestion:
        CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
        if (!startService())
            return false;
        // Five tries are left, so the service offers the unlock-code dialog. Its cancel button
        // being found shows that the dialog is up.
        OrvaSim::plugDevice(lockedCard(5));
        settle();
        return pinDlgButton("IDS_MAINFRM_CANCEL_PROMPT") != nullptr;
    case ChangePinMismatchBox:
    case ChangePinFailureBox: {
        if (!startService())
            return false;
        OrvaSim::DeviceModel model = pinCard();
        // An unverified pinCard() would bring up the verify dialog when plugged; this one goes
        // straight on, so ModifyPIN() can open its own dialog.
        model.pinVerified = true;
        OrvaSim::plugDevice(model);
        settle();
        m_service->ModifyPIN();
        const char* dialog = "DeviceMgrUI_dialogModifyDlg";
        auto* current = inDialog<QLineEdit>(dialog, "DeviceMgrUI_editCurrPINText");
        auto* fresh = inDialog<QLineEdit>(dialog, "DeviceMgrUI_editNewPINText");
        auto* confirmation = inDialog<QLineEdit>(dialog, "DeviceMgrUI_editConfirmNewPINText");
        if (!current || !fresh || !confirmation)
            return false;
        // Each row has one wrong entry. The mismatch row types 1234, 1111 and 2222, so only the
        // confirmation differs; the failure row types 9999, 1111 and 1111, so the new PIN agrees
        // and the card refuses the current one.
        QTest::keyClicks(current,
                         scenario == ChangePinFailureBox ? QStringLiteral("9999") : QStringLiteral("1234"));
        QTest::keyClicks(fresh, QStringLiteral("1111"));
        QTest::keyClicks(confirmation,
                         scenario == ChangePinMismatchBox ? QStringLiteral("2222") : QStringLiteral("1111"));
        return true;
    }
    case PukFailureBox:
    case PukAcceptedProcessEvents:
    case PukCancelQuestion: {
        if (!startService())
            return false;
        OrvaSim::plugDevice(pukCard());
        settle();
        const char* dialog = "DeviceMgrUI_dialogPUKDlg";
        auto* puk = inDialog<QLineEdit>(dialog, "DeviceMgrUI_editPUKText");
        auto* pin = inDialog<QLineEdit>(dialog, "DeviceMgrUI_editPUKPINText");
        auto* confirmation = inDialog<QLineEdit>(dialog, "DeviceMgrUI_editConfirmPUKPINText");
        if (!puk || !pin || !confirmation)
            return false;
        // "12345678" is the PUK the simulated card accepts and "11111111" one it refuses. The new
        // PIN and its confirmation agree in all three rows, so no mismatch gets in the way.
        QTest::keyClicks(puk,
                         scenario == PukFailureBox ? QStringLiteral("11111111") : QStringLiteral("12345678"));
        QTest::keyClicks(pin, QStringLiteral("4321"));
        QTest::keyClicks(confirmation, QStringLiteral("4321"));
        return true;
    }
    case ChooserQuestion: {
        if (!startService())
            return false;
        OrvaSim::plugDevice(HostFixture::card(QStringLiteral("A"), 1));
        OrvaSim::plugDevice(HostFixture::card(QStringLiteral("B"), 2));
        settle();
        m_service->ShowChooseDevice();
        auto* table = inDialog<QTableWidget>("ChooseDevice_ExtendedDlg", "ChooseDevice_TableWidget");
        if (!table || table->rowCount() != 2)
            return false;
        // The card that is not the current one.
        QTableWidgetItem* other = table->item(1, 1);
        // An item view receives its mouse events on the viewport, and visualItemRect() is given in
        // the viewport's coordinates, so the click must go there and not to the table itself.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualItemRect(other).center());
        // Confirms that the click landed on the second row. With the current card still selected,
        // OK would have no switch to ask about.
        return table->currentRow() == 1;
    }
    case WizardPrlBox:
    case WizardFileBrowser: {
        if (!startService())
            return false;
        OrvaSim::plugDevice(cdmaCard());
        settle();
        m_service->ActivateDevice();
        const char* dialog = "DeviceMgrUIPlugin_ActivationDlg";
        auto* min = inDialog<QLineEdit>(dialog, "DeviceMgrUIPlugin_LineMIN");
        auto* mdn = inDialog<QLineEdit>(dialog, "DeviceMgrUIPlugin_LineMDN");
        auto* sid = inDialog<QLineEdit>(dialog, "DeviceMgrUIPlugin_LineSID");
        // Read from the service because the PRL entry is reached through the wizard's own member
        // and not by an object name.
        ActivationWizard* wizard = m_service->m_pActivationWizard;
        if (!min || !mdn || !sid || !wizard || !wizard->m_pLinePRL)
            return false;
        QTest::keyClicks(min, QStringLiteral("1234567890"));
        QTest::keyClicks(mdn, QStringLiteral("1234567890"));
        QTest::keyClicks(sid, QStringLiteral("42"));
        // A file that is not there: Next refuses it with a box.
        QTest::keyClicks(wizard->m_pLinePRL, m_dir.filePath(QStringLiteral("gone.prl")));
        return true;
    }
    }
    return false;
}

void tst_DeviceMgrServiceTeardown::act(Scenario scenario)
{
    // A QVERIFY in a lambda returns only from the lambda: a missing button marks the test as
    // failed and skips the click, and act() goes on. The click is delivered directly, so a loop
    // opened by the handler runs inside this call, and the button may be gone when it returns.
    const auto click = [](QWidget* button) {
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    switch (scenario) {
    case CardLockMessageAtFrameShown:
        // Init, ShowWindow and NTF_FRAME_SHOWN; the message opens inside.
        QVERIFY(startService());
        // Gone by now: the host stopped it inside the message's loop.
        m_service = nullptr;
        break;
    case InvalidSimBoxAtFrameShown:
        // The notification held back in prepare(). The box opens inside this call, so the service
        // is already destroyed when it returns and m_service must not be used after it.
        m_service->Notify(258, 0, 0);
        break;
    case CardLockReminderOnTheCardsReport:
        OrvaSim::plugDevice(lockedCard(5));
        break;
    case CardLockMessageOnceTheWwanServiceIsReady:
        QVERIFY(startService());
        break;
    case CardLockMessageAtAMultiModeCardsInitialisation: {
        OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva M10"), 10, PRODUCT_TYPE_CDMA);
        // This status and the multi-mode flag lead to the check at initialisation success, which
        // gets the lock state scripted in prepare().
        model.simStatus = ROMSIM;
        model.multiMode = true;
        OrvaSim::plugDevice(model);
        break;
    }
    case InvalidSimBoxOnTheCardsReport:
        OrvaSim::plugDevice(invalidSimCard());
        break;
    case FingerprintWindow: {
        OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva F10"), 9);
        model.fpLocked = true;
        OrvaSim::plugDevice(model);
        break;
    }
    case VerifyPinFailureBox:
    case VerifyPinAcceptedPostedEvents:
    case CallInProgressBox:
        click(inDialog<QPushButton>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINO"));
        break;
    case VerifyPinCancelQuestion:
        click(inDialog<QPushButton>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyPINCancel"));
        break;
    case VerifyPinContextMenu: {
        // What a right click on the entry delivers.
        auto* entry = inDialog<QLineEdit>("DeviceMgrUI_VerifyPINDlg", "DeviceMgrUI_VerifyeditPINText");
        QVERIFY(entry);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), entry->mapToGlobal(QPoint(3, 3)));
        // sendEvent() takes no ownership and returns only when the event has been handled, so an
        // event on the stack will do. The menu's loop runs inside the call and the stop can delete
        // the dialog with its entry, so `entry` is not touched afterwards.
        QCoreApplication::sendEvent(entry, &event);
        break;
    }
    case EnablePinSuccessBox:
    case EnablePinFailureBox:
        click(pinDlgButton("IDS_MAINFRM_OK_PROMPT"));
        break;
    case UnlockCodeCancelQuestion:
        click(pinDlgButton("IDS_MAINFRM_CANCEL_PROMPT"));
        break;
    case ChangePinMismatchBox:
    case ChangePinFailureBox:
        click(inDialog<QPushButton>("DeviceMgrUI_dialogModifyDlg", "DeviceMgrUI_buttonModOK"));
        break;
    case PukFailureBox:
    case PukAcceptedProcessEvents:
        click(inDialog<QPushButton>("DeviceMgrUI_dialogPUKDlg", "DeviceMgrUI_buttonPUKOK"));
        break;
    case PukCancelQuestion:
        click(inDialog<QPushButton>("DeviceMgrUI_dialogPUKDlg", "DeviceMgrUI_buttonPUKCancel"));
        break;
    case ChooserQuestion:
        click(inDialog<QPushButton>("ChooseDevice_ExtendedDlg", "ChooseDevice_buttonOk"));
        break;
    case WizardPrlBox:
        // The lower-case "plugin" in this object name is how the button is found: findChild()
        // compares names case-sensitively, and a respelling would give null.
        click(inDialog<QPushButton>("DeviceMgrUIPlugin_ActivationDlg", "DeviceMgrUIplugin_ButtonNext"));
        break;
    case WizardFileBrowser:
        click(inDialog<QPushButton>("DeviceMgrUIPlugin_ActivationDlg", "DeviceMgrUIPlugin_BtnBrowsePRL"));
        break;
    }
}

// Asked at three points: before the action, when it must be false, on every tick of the poll, and
// once more at the stop. It reads only what is visible or counted, so it does not need the service
// to be alive.
bool tst_DeviceMgrServiceTeardown::loopRuns(Scenario scenario) const
{
    switch (scenario) {
    case CardLockMessageAtFrameShown:
    case CardLockReminderOnTheCardsReport:
    case CardLockMessageOnceTheWwanServiceIsReady:
    case CardLockMessageAtAMultiModeCardsInitialisation:
        // The four card-lock scenarios differ in how the message is reached, not in its text, so
        // they share one key.
        return boxOpen("IDS_CARDLOCKDLG_DEADLOCK");
    case InvalidSimBoxAtFrameShown:
    case InvalidSimBoxOnTheCardsReport:
        return boxOpen("IDS_SIM_INVALID");
    case VerifyPinFailureBox:
        return boxOpen("IDS_PIN_CHECK_FAILED");
    case VerifyPinAcceptedPostedEvents:
        // Between the accepted PIN and what follows it.
        return OrvaSim::callCount("ORVA_DevSrv_VerifyPin") == 1 &&
               !shown<QWidget>("DeviceMgrUI_VerifyPINDlg");
    case VerifyPinCancelQuestion:
    case PukCancelQuestion:
        return boxOpen("IDS_MAINFRM_PIN_CANCELPROMPT");
    case VerifyPinContextMenu:
        return shown<QMenu>("DeviceMgrUI_VerifyContextMenu") != nullptr;
    case CallInProgressBox:
        return boxOpen("IDS_PROMPT_CALLING_DISABLE");
    case EnablePinSuccessBox:
        return boxOpen("IDS_MAINFRM_ENABLEPIN_SUCCESS");
    case EnablePinFailureBox:
        return boxOpen("IDS_PIN_ENABLE_FAILED");
    case UnlockCodeCancelQuestion:
        return boxOpen("IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT");
    case ChangePinMismatchBox:
        return boxOpen("IDS_PIN_MSG_PIN_DIFFER");
    case ChangePinFailureBox:
        return boxOpen("IDS_PIN_CHANGE_FAILED");
    case PukFailureBox:
        return boxOpen("IDS_PIN_PUK_FAILED");
    case PukAcceptedProcessEvents:
        // As with the accepted PIN, there is no window to look for. The one unblock call made
        // together with the closed dialog marks the time between the card's answer and what the
        // handler does next.
        return OrvaSim::callCount("ORVA_DevSrv_UnblockPin") == 1 &&
               !shown<QWidget>("DeviceMgrUI_dialogPUKDlg");
    case ChooserQuestion:
        return boxOpen("IDS_ACTIVE_DEVICE_FALSE");
    case WizardPrlBox:
        return boxOpen("IDS_PRL_FILE_NOT_EXIST");
    case WizardFileBrowser:
        return shown<QFileDialog>() != nullptr;
    case FingerprintWindow:
        // Not a message box, so the visible window itself is the sign that its loop runs.
        return shown<QWidget>("DeviceMgrUI_fplockInfoDlg") != nullptr;
    }
    return false;
}

void tst_DeviceMgrServiceTeardown::stopHost()
{
    if (m_stopped)
        return;
    // Set before the service is torn down, so a notification sent during unregistering or
    // Destroy() already counts as late and fails the row.
    m_stopped = true;
    // Has to be read before Destroy(), which closes the very windows loopRuns() looks for.
    m_stoppedInsideLoop = loopRuns(m_scenario);

    // existing() gives null when there is no service, and the test uses it afterwards to see that
    // none is left. The callbacks go first so that no card event arrives while the service is
    // being destroyed.
    if (CDeviceMgrService* service = CDeviceMgrService::existing())
        service->unSDKRegisterEvent();
    CDeviceMgrService::Destroy();
    m_service = nullptr;

    // Taken before the deferred deletes and the sweep of dialogs below. Those would remove a
    // window the service had left open, and the test could not tell.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != m_host.frame && window->isVisible())
            m_shownAfterStop << QStringLiteral("%1 \"%2\" %3")
                                    .arg(QLatin1String(window->metaObject()->className()),
                                         window->objectName(), window->windowTitle());
    }
    // Includes the box whose loop is running now, so the later comparison catches only boxes
    // opened after the stop.
    m_boxesAtStop = HostStub::messageBoxes().size();

    // The demo host's stop goes on so, before it unloads the plugin.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deleting a dialog also deletes the dialogs it is parent to, which can be in this list too.
    // QPointer turns those entries to null, and deleting null does nothing. The list is built
    // first because topLevelWidgets() changes with each delete.
    QList<QPointer<QDialog>> leftovers;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            leftovers << dialog;
    }
    for (const QPointer<QDialog>& dialog : leftovers)
        delete dialog.data();
}

void tst_DeviceMgrServiceTeardown::hostStopInsideANestedLoopEndsCleanly_data()
{
    // An int, because only Stop is declared as a metatype; the test casts it back to Scenario.
    QTest::addColumn<int>("scenario");
    QTest::addColumn<Stop>("stop");

    const Stop loop = Stop::InsideLoop;
    QTest::newRow("card-lock message at frame shown") << int(CardLockMessageAtFrameShown) << loop;
    QTest::newRow("card-lock reminder on the card's report") << int(CardLockReminderOnTheCardsReport) << loop;
    QTest::newRow("card-lock message once the WWAN service is ready")
        << int(CardLockMessageOnceTheWwanServiceIsReady) << loop;
    QTest::newRow("card-lock message at a multi-mode card's initialisation")
        << int(CardLockMessageAtAMultiModeCardsInitialisation) << loop;
    QTest::newRow("invalid-SIM box at frame shown") << int(InvalidSimBoxAtFrameShown) << loop;
    QTest::newRow("invalid-SIM box on the card's report") << int(InvalidSimBoxOnTheCardsReport) << loop;
    QTest::newRow("verify-PIN failure box") << int(VerifyPinFailureBox) << loop;
    QTest::newRow("verify-PIN accepted, posted events") << int(VerifyPinAcceptedPostedEvents) << Stop::Posted;
    QTest::newRow("verify-PIN cancel question") << int(VerifyPinCancelQuestion) << loop;
    QTest::newRow("verify-PIN context menu") << int(VerifyPinContextMenu) << loop;
    QTest::newRow("call-in-progress box") << int(CallInProgressBox) << loop;
    QTest::newRow("enable-PIN success box") << int(EnablePinSuccessBox) << loop;
    QTest::newRow("enable-PIN failure box") << int(EnablePinFailureBox) << loop;
    QTest::newRow("unlock-code cancel question") << int(UnlockCodeCancelQuestion) << loop;
    QTest::newRow("change-PIN mismatch box") << int(ChangePinMismatchBox) << loop;
    QTest::newRow("change-PIN failure box") << int(ChangePinFailureBox) << loop;
    QTest::newRow("PUK failure box") << int(PukFailureBox) << loop;
    QTest::newRow("PUK accepted, processed events") << int(PukAcceptedProcessEvents) << Stop::Posted;
    QTest::newRow("PUK cancel question") << int(PukCancelQuestion) << loop;
    QTest::newRow("chooser question") << int(ChooserQuestion) << loop;
    QTest::newRow("wizard PRL box") << int(WizardPrlBox) << loop;
    QTest::newRow("wizard file browser") << int(WizardFileBrowser) << loop;
    QTest::newRow("fingerprint window") << int(FingerprintWindow) << loop;
}

void tst_DeviceMgrServiceTeardown::hostStopInsideANestedLoopEndsCleanly()
{
    QFETCH(int, scenario);
    QFETCH(Stop, stop);
    m_scenario = Scenario(scenario);

    QVERIFY(prepare(m_scenario));
    // If the window were already open, the first tick of the poll would stop the host in a loop
    // that act() did not start.
    QVERIFY(!loopRuns(m_scenario));

    QTimer poll;
    if (stop == Stop::InsideLoop) {
        poll.setInterval(5);
        // Timers also fire in nested loops, so this runs while act() is still blocked inside the
        // action. Ticks before the window opens do nothing. The poll is stopped before stopHost(),
        // which itself handles events and deletes widgets.
        connect(&poll, &QTimer::timeout, this, [this, &poll] {
            if (!loopRuns(m_scenario))
                return;
            poll.stop();
            stopHost();
        });
        poll.start();
    } else {
        // Queued before act(), so it is already waiting when the handler lets posted events
        // through. Were it delivered sooner, before the card's call, loopRuns() would be false and
        // the check on m_stoppedInsideLoop below would fail.
        QMetaObject::invokeMethod(
            this, [this] { stopHost(); }, Qt::QueuedConnection);
    }

    // The stop must be armed by now, since for most rows this call returns only after the nested
    // loop has ended.
    act(m_scenario);
    // Keeps the event loop turning, which also covers a window that opens from a later event,
    // after act() has returned.
    QTRY_VERIFY(m_stopped);
    poll.stop();
    QVERIFY2(m_stoppedInsideLoop, "the host stopped the service before the loop ran");
    QVERIFY(!CDeviceMgrService::existing());
    // On failure lists each window left as class, object name in quotes and title.
    QVERIFY2(m_shownAfterStop.isEmpty(), qPrintable(m_shownAfterStop.join(QStringLiteral(", "))));

    // The card goes on talking to nobody; nothing of the plugin answers.
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    // Both events go out with the callbacks unregistered. The settling and the wait after them
    // give queued calls and short timers time to show themselves before the counts are compared.
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INVALID);
    HostFixture::settle();
    QTest::qWait(50);
    QCOMPARE(m_notificationsAfterStop, QList<unsigned int>());
    QCOMPARE(HostStub::messageBoxes().size(), m_boxesAtStop);
    // Checks hidden windows too, unlike m_shownAfterStop, and retries because some may still be
    // waiting for their deferred delete.
    QTRY_COMPARE(QApplication::topLevelWidgets(), QWidgetList({m_host.frame}));
    // Retried as well, since a thread may need a moment to end after the service has gone.
    QTRY_COMPARE(HostStub::threadCount(), 0);
}

// Creates the QApplication the widgets need and runs the slots. The .moc include has to follow the
// class, because a Q_OBJECT class declared in a .cpp file gets its meta-object code from there.
QTEST_MAIN(tst_DeviceMgrServiceTeardown)
#include "tst_DeviceMgrServiceTeardown.moc"
