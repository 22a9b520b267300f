// The activation wizard's frame and its over-the-air run, driven as the
// host and a user drive them: the page the settings open, navigation between
// the selection page and the manual path, every way of closing, the device's
// reports sent from the SDK's own thread, and the wizard destroyed under a
// page (by removal, switch or shutdown) or under a handler's nested loop.
#include "ActivationDlg.h"
#include "ActivationWizard.h"
#include "ExtendLineEdit.h"

#include "../support/HostFixture.h"

#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace {

// Runs `action` each time `watched` is about to receive an event of `type`.
class EventProbe : public QObject
{
public:
    EventProbe(QObject* watched, QEvent::Type type, std::function<void()> action)
        : m_watched(watched), m_type(type), m_action(std::move(action))
    {
        // A filter runs before the watched object handles the event, so the action sees the state
        // that the previous events left.
        watched->installEventFilter(this);
    }
    ~EventProbe() override
    {
        // The watched object may go first, as a dialog does when it closes; the QPointer is then
        // null and there is nothing to take the filter from.
        if (m_watched)
            m_watched->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_watched && event->type() == m_type)
            m_action();
        // Never swallows the event: the probe only looks on and the watched object works as usual.
        return false;
    }

private:
    QPointer<QObject> m_watched;
    QEvent::Type m_type;
    std::function<void()> m_action;
};

// Every text the message label shows during a run: the reports reach the
// wizard as queued calls, so the label's text before each call is what the
// call before it left there.
class LabelTexts
{
public:
    LabelTexts(QObject* wizard, QLabel* label)
        : m_label(label), m_probe(wizard, QEvent::MetaCall, [this] { record(); })
    {
    }
    // The probe records only ahead of a call, so the text left by the last one is added here. For
    // 7 and the end of the call, the two calls record IDS_AUTOACT_BEGIN and the text of state 7,
    // and this adds IDS_ACTIVE_SUCCESS.
    QStringList texts()
    {
        QStringList all = m_texts;
        if (m_label)
            all << m_label->text();
        return all;
    }

private:
    void record()
    {
        if (m_label)
            m_texts << m_label->text();
    }

    QPointer<QLabel> m_label;
    QStringList m_texts;
    // Declared last on purpose: it is built once the label and the list exist and destroyed before
    // them, so record() never touches a member that is not there.
    EventProbe m_probe;
};

// Indexed by the state number a report carries, 0 to 9, so the order must not change: 7 gives
// COMMIT_SUCCESS, 8 PROG_SUCCESS and 9 PROG_FAILED.
const char* const kStateText[] = {
    "IDS_AUTOACT_OTASP_NONE",           "IDS_AUTOACT_STATE_IN_PROGRESS",
    "IDS_AUTOACT_STATE_SPL_UNLOCKED",   "IDS_AUTOACT_STATE_NAM_DOWNLOADED",
    "IDS_AUTOACT_STATE_MDN_DOWNLOADED", "IDS_AUTOACT_STATE_IMSI_DOWNLOADED",
    "IDS_AUTOACT_STATE_PRL_DOWNLOADED", "IDS_AUTOACT_STATE_COMMIT_SUCCESS",
    "IDS_AUTOACT_STATE_PROG_SUCCESS",   "IDS_AUTOACT_STATE_PROG_FAILED",
};

// What a row of a run sends: a state report, or one of these.
enum : int { kCallEnd = -1000, kReportWithoutData = -1001 };

// The SDK's reports, from its own event thread.
void send(int report)
{
    // The end of the call travels on a channel of its own, the states on the device manager's.
    // Both special values lie far from the states the rows use, so -7 still goes out as a state,
    // as the unsigned word 4294967289.
    if (report == kCallEnd)
        OrvaSim::emitEvent(OrvaSim::Channel::Call, ORVA_EVENT_DEV_OTA_CALL_END);
    else if (report == kReportWithoutData)
        OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_OTA_STATE);
    else
        OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_OTA_STATE,
                           OrvaSim::eventWords({quint32(report)}));
}

// Every report sent so far handed to the wizard's callback on the SDK's
// thread, and only then the GUI thread lets the queued calls run.
void deliver()
{
    // The order matters: processEvents() alone could return before the SDK's thread has queued
    // anything, and the test would then check a label that is not yet updated.
    OrvaSim::waitForEvents();
    QCoreApplication::processEvents();
}

// FinishButton stands for the one button that reads Cancel during the call and Finish after it.
enum class CloseBy { FinishButton, Escape, CloseButton };

} // namespace

Q_DECLARE_METATYPE(CloseBy)

class tst_ActivationWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // frame and navigation
    void settingsChooseTheFirstPage_data();
    void settingsChooseTheFirstPage();
    void backFromTheManualPathReturnsToTheSelectionWithManualChecked();
    void showingAgainWhileOpenKeepsTheDialogOnItsPage();
    void everyWayOfClosingIsCancel_data();
    void everyWayOfClosingIsCancel();

    // over-the-air run
    void reportsSentTogetherEachShowTheirTextInOrder_data();
    void reportsSentTogetherEachShowTheirTextInOrder();
    void cancelDuringTheCallEndsItAsFailedBeforeTheDialogCloses();
    void failedStartShowsFailureAndCancelStillClearsTheCall();
    void secondRunIsNotDecidedByTheFirst();
    void dialogDeletedWithItsParentDuringACallEndsThatCall();

    // destruction
    void onlyTheUsersCloseOfTheSuccessPageResets_data();
    void onlyTheUsersCloseOfTheSuccessPageResets();
    void destroyedInsideAHandlersNestedLoopIsDeletedAfterTheHandler();

private:
    void writeSettings(const QByteArray& main);
    // The wizard shown with activetype `type`.
    ActivationWizard* open(int type);
    // The wizard on its success page: report 7 and the end of the call.
    ActivationWizard* openOnSuccessPage();
    ActivationDlg* dialog() const;
    // Looks only in the visible dialog and gives null when there is none. findChild() compares
    // names exactly, and the wizard's names use both "UIplugin" and "UIPlugin", so each must be
    // spelled as the widget has it.
    template <typename T> T* find(const char* name) const
    {
        ActivationDlg* dlg = dialog();
        return dlg ? dlg->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QLabel* messageLabel() const { return find<QLabel>("DeviceMgrUIPlugin_labelMessage"); }

    QTemporaryDir m_root;
    QWidget* m_frame = nullptr;
    // Turns null when the wizard is really deleted, which lets the tests tell a wizard waiting for
    // its deletion from one that is gone.
    QPointer<ActivationWizard> m_wizard;
};

void tst_ActivationWizard::initTestCase()
{
    QVERIFY(m_root.isValid());
    // writeSettings() opens the file but creates no folders, so this has to exist before any test.
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin"))));
}

void tst_ActivationWizard::init()
{
    HostStub::reset();
    OrvaSim::reset();
    HostFixture::useDirectory(m_root);
    // A test that writes no settings is to run without a file, not with that of the test before.
    QFile::remove(ActivationConfigParse::filePath());

    m_frame = new QWidget;
    m_frame->resize(500, 450);
    m_frame->show();

    OrvaSim::DeviceModel cdma = HostFixture::card(QStringLiteral("Orva C300"), 4, PRODUCT_TYPE_CDMA);
    // A card that is not activated and whose lock is still on: the manual path then begins at
    // PAGE_OTKSL. The last test switches the lock status to reach PAGE_MIN_SID instead.
    cdma.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
    cdma.otkslStatus = OTKSL_STATUS_LOCKED;
    // The card holds its call: each test sends the device's reports itself.
    cdma.otaHoldCall = true;
    OrvaSim::plugDevice(cdma);
    OrvaSim::waitForEvents();
    // Only after the plug events have been handled: the tests compare absolute call counts, so
    // what plugging in the card caused must not be among them.
    OrvaSim::resetCallCounts();
}

void tst_ActivationWizard::cleanup()
{
    if (m_wizard)
        ActivationWizard::Destroy(m_wizard);
    // Destroy() may leave the deletion to the event loop, so this keeps the loop running until the
    // pointer clears or the time is up.
    QTRY_VERIFY(!m_wizard);
    OrvaSim::reset();
    OrvaSim::waitForEvents();
    // A registration left over could carry a report of the next test to a wizard that no longer
    // exists.
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::Call), 0);
    // Takes along any dialog still parented to it, so the check for top-level widgets below finds
    // only windows that nobody owns.
    delete m_frame;
    m_frame = nullptr;
    HostStub::reset();
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ActivationWizard::writeSettings(const QByteArray& main)
{
    QFile file(ActivationConfigParse::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The values go inside main because the reader applies nothing that comes before it.
    file.write("<?xml version=\"1.0\"?><orvadoc><main>" + main + "</main></orvadoc>");
}

ActivationWizard* tst_ActivationWizard::open(int type)
{
    // Written before the dialog is shown, since the settings take effect when the dialog is built.
    writeSettings("<activetype>" + QByteArray::number(type) + "</activetype>");
    m_wizard = ActivationWizard::Instance();
    m_wizard->showActivationDlg(m_frame);
    return m_wizard;
}

// Returns null instead of checking with QVERIFY, which cannot be used in a function that returns a
// value; the callers have to check the pointer.
ActivationWizard* tst_ActivationWizard::openOnSuccessPage()
{
    ActivationWizard* wizard = open(0);
    send(7);
    send(kCallEnd);
    deliver();
    // The page number alone would not do: the label must have switched as well, or a page that
    // changed without its text would pass as success.
    if (wizard->m_iCurrentPage != ActivationWizard::PAGE_SUCCEEDED || !messageLabel() ||
        messageLabel()->text() != QLatin1String("IDS_ACTIVE_SUCCESS"))
        return nullptr;
    return wizard;
}

// The search goes down all levels, so a dialog whose parent is itself a child of the frame is
// found too. Null means that no dialog is on screen, though one may still await deletion.
ActivationDlg* tst_ActivationWizard::dialog() const
{
    // A closed dialog lingers until its deferred delete: only the one on
    // screen counts.
    for (ActivationDlg* dlg :
         m_frame->findChildren<ActivationDlg*>(QStringLiteral("DeviceMgrUIPlugin_ActivationDlg"))) {
        if (dlg->isVisible())
            return dlg;
    }
    return nullptr;
}

void tst_ActivationWizard::settingsChooseTheFirstPage_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no file
    QTest::addColumn<bool>("mini");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("backShown");
    // Also tells the test whether a call has to be running: 1 on the over-the-air rows, 0 on the
    // others.
    QTest::addColumn<int>("activationCalls");
    QTest::addColumn<int>("statusCalls");

    QTest::newRow("no file: over the air")
        << QByteArray() << false << int(ActivationWizard::PAGE_MESSAGE) << false << 1 << 0;
    QTest::newRow("0: over the air") << QByteArray("<activetype>0</activetype>") << false
                                     << int(ActivationWizard::PAGE_MESSAGE) << false << 1 << 0;
    // An empty number neither blocks the run nor sends the user to the selection page. The test
    // counts the start of the call; it does not look at the number passed.
    QTest::newRow("0 with an empty number: over the air, the empty number dialled")
        << QByteArray("<activetype>0</activetype><autonum></autonum>") << false
        << int(ActivationWizard::PAGE_MESSAGE) << false << 1 << 0;
    QTest::newRow("1: the manual path by the card's subsidy-lock status")
        << QByteArray("<activetype>1</activetype>") << false << int(ActivationWizard::PAGE_OTKSL) << false
        << 0 << 1;
    QTest::newRow("2: the user chooses") << QByteArray("<activetype>2</activetype>") << false
                                         << int(ActivationWizard::PAGE_SELECT_TYPE) << true << 0 << 0;
    // Type 3 has no path of its own and ends up where type 2 does, without starting a call or
    // asking for the lock status.
    QTest::newRow("3: the user chooses") << QByteArray("<activetype>3</activetype>") << false
                                         << int(ActivationWizard::PAGE_SELECT_TYPE) << true << 0 << 0;
    QTest::newRow("2 in mini mode") << QByteArray("<activetype>2</activetype>") << true
                                    << int(ActivationWizard::PAGE_SELECT_TYPE) << true << 0 << 0;
}

void tst_ActivationWizard::settingsChooseTheFirstPage()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, mini);
    QFETCH(int, page);
    QFETCH(bool, backShown);
    QFETCH(int, activationCalls);
    QFETCH(int, statusCalls);

    if (!settings.isEmpty())
        writeSettings(settings);
    // Set before the wizard builds its dialog, because the container's size depends on the mode.
    HostStub::setMiniMode(mini);
    m_wizard = ActivationWizard::Instance();
    // Getting the instance shows nothing yet; only showActivationDlg() opens the window.
    QVERIFY(!m_wizard->IsActivationWindowShown());
    m_wizard->showActivationDlg(m_frame);

    ActivationDlg* dlg = dialog();
    QVERIFY(dlg);
    QCOMPARE(dlg->parentWidget(), m_frame);
    // The design's size, or more where the texts need it.
    QVERIFY(dlg->width() >= 366 && dlg->height() >= 350);
    QCOMPARE(dlg->windowModality(), Qt::WindowModal);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("IDS_DLG_TITLE"));
    QVERIFY(m_wizard->IsActivationWindowShown());
    QCOMPARE(m_wizard->m_iCurrentPage, page);

    QVERIFY(find<QWidget>("DeviceMgrUIplugin_WidgetParent"));
    QVERIFY(find<QVBoxLayout>("DeviceMgrUIplugin_LayoutParent"));
    QVERIFY(find<QHBoxLayout>("DeviceMgrUIplugin_ButtonLayout"));
    QGroupBox* group = find<QGroupBox>("DeviceMgrUIplugin_WidgetContainer");
    QVERIFY(group);
    // In mini mode the container must be able to give way, so its size must not be fixed.
    // Otherwise the minimum of 342 by 250 holds.
    if (mini)
        QVERIFY(group->minimumSize() != group->maximumSize());
    else
        QCOMPARE(group->minimumSize(), QSize(342, 250));

    QPushButton* back = button("DeviceMgrUIplugin_ButtonBack");
    QPushButton* next = button("DeviceMgrUIplugin_ButtonNext");
    QPushButton* cancel = button("DeviceMgrUIplugin_ButtonCancel");
    QVERIFY(back && next && cancel);
    QCOMPARE(back->text(), QStringLiteral("IDS_BTN_BACK"));
    QCOMPARE(next->text(), QStringLiteral("IDS_BTN_NEXT"));
    QCOMPARE(cancel->text(), QStringLiteral("IDS_BTN_CANCEL"));
    QCOMPARE(back->isVisible(), backShown);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_AutoCHKOTKSLActive"), activationCalls);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetOTKSLStatus"), statusCalls);
    // The card holds its call, so a started one is still running here and cannot have ended
    // between the click and the check.
    QCOMPARE(OrvaSim::otaCallRunning(), activationCalls == 1);

    if (page == ActivationWizard::PAGE_MESSAGE) {
        QVERIFY(messageLabel());
        // No report has been sent yet, so the label still has its opening text; Next stays
        // disabled while the run is on.
        QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_AUTOACT_BEGIN"));
        QVERIFY(!next->isEnabled());
    } else if (page == ActivationWizard::PAGE_SELECT_TYPE) {
        QRadioButton* automatic = find<QRadioButton>("DeviceMgrUIplugin_m_pRadioAutoActivate");
        QRadioButton* manual = find<QRadioButton>("DeviceMgrUIplugin_m_pRadioManualActivate");
        QVERIFY(automatic && manual);
        QVERIFY(find<QVBoxLayout>("DeviceMgrUIplugin_layoutSelectType"));
        QVERIFY(automatic->isChecked());
        QCOMPARE(automatic->text(), QStringLiteral("IDS_BTN_AUTO"));
        QCOMPARE(manual->text(), QStringLiteral("IDS_BTN_MANUAL"));
        QCOMPARE(find<QLabel>("DeviceMgrUIplugin_m_pLabelAutoText")->text(), QStringLiteral("IDS_AUTO_MSG"));
        QCOMPARE(find<QLabel>("DeviceMgrUIplugin_LabelManualText")->text(), QStringLiteral("IDS_MANUAL_MSG"));
        // Back is shown but disabled, since no page comes before the selection.
        QVERIFY(!back->isEnabled());
        QVERIFY(next->isEnabled());
    }
}

void tst_ActivationWizard::backFromTheManualPathReturnsToTheSelectionWithManualChecked()
{
    ActivationWizard* wizard = open(2);
    QRadioButton* manual = find<QRadioButton>("DeviceMgrUIplugin_m_pRadioManualActivate");
    QVERIFY(manual);
    QTest::mouseClick(manual, Qt::LeftButton);
    QVERIFY(manual->isChecked());
    QTest::mouseClick(button("DeviceMgrUIplugin_ButtonNext"), Qt::LeftButton);
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_OTKSL));
    // The page's widgets are gone once Next has been handled. The pointer in `manual` dangles from
    // here on and is looked up again after Back.
    QVERIFY(!find<QRadioButton>("DeviceMgrUIplugin_m_pRadioManualActivate"));
    QVERIFY(find<QWidget>("DeviceMgrUIPlugin_EditOTKBox"));
    // Leaves something in the field, so that the check for an empty one further down can tell a
    // new page from the old one shown again.
    QTest::keyClicks(find<QWidget>("DeviceMgrUIPlugin_EditOTKBox"), QStringLiteral("12"));

    // The frame's buttons outlive a change of page, unlike the page's own widgets, so this pointer
    // stays good for the rest of the test.
    QPushButton* back = button("DeviceMgrUIplugin_ButtonBack");
    QVERIFY(back->isVisible() && back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SELECT_TYPE));
    QVERIFY(!find<QWidget>("DeviceMgrUIPlugin_EditOTKBox"));
    manual = find<QRadioButton>("DeviceMgrUIplugin_m_pRadioManualActivate");
    QVERIFY(manual && manual->isVisible());
    QVERIFY(manual->isChecked());
    QVERIFY(!find<QRadioButton>("DeviceMgrUIplugin_m_pRadioAutoActivate")->isChecked());
    QVERIFY(!back->isEnabled());

    // Next runs the manual path again and builds its page anew.
    QTest::mouseClick(button("DeviceMgrUIplugin_ButtonNext"), Qt::LeftButton);
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_OTKSL));
    // The lock status is asked for each time the manual path is entered, not remembered from the
    // first time.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetOTKSLStatus"), 2);
    QLineEdit* key = find<QLineEdit>("DeviceMgrUIPlugin_EditOTKBox");
    QVERIFY(key && key->isVisible());
    QVERIFY(key->text().isEmpty());

    // And from the selection page, the automatic path.
    QTest::mouseClick(back, Qt::LeftButton);
    QTest::mouseClick(find<QRadioButton>("DeviceMgrUIplugin_m_pRadioAutoActivate"), Qt::LeftButton);
    QTest::mouseClick(button("DeviceMgrUIplugin_ButtonNext"), Qt::LeftButton);
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MESSAGE));
    // The first call of this test: neither the selection page nor the manual path has started one.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_AutoCHKOTKSLActive"), 1);
    QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_AUTOACT_BEGIN"));
    QCOMPARE(button("DeviceMgrUIplugin_ButtonCancel")->text(), QStringLiteral("IDS_BTN_CANCEL"));
    QVERIFY(!back->isEnabled());
    QVERIFY(!button("DeviceMgrUIplugin_ButtonNext")->isEnabled());
    QVERIFY(!find<QRadioButton>("DeviceMgrUIplugin_m_pRadioAutoActivate"));
}

void tst_ActivationWizard::showingAgainWhileOpenKeepsTheDialogOnItsPage()
{
    ActivationWizard* wizard = open(0);
    // Moves the label away from its opening text. A rebuilt page or a restarted call would put
    // IDS_AUTOACT_BEGIN back and give itself away.
    send(3);
    deliver();
    ActivationDlg* first = dialog();
    QVERIFY(first);
    QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_AUTOACT_STATE_NAM_DOWNLOADED"));

    // An edited file counts only for the next dialog built.
    writeSettings("<activetype>2</activetype>");
    wizard->showActivationDlg(m_frame);
    QCOMPARE(dialog(), first);
    // Counts hidden dialogs too, so a second one built behind the first would be noticed.
    QCOMPARE(m_frame->findChildren<ActivationDlg*>().size(), 1);
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MESSAGE));
    QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_AUTOACT_STATE_NAM_DOWNLOADED"));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_AutoCHKOTKSLActive"), 1);
    // Two registrations would make each report arrive twice.
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 1);
}

void tst_ActivationWizard::everyWayOfClosingIsCancel_data()
{
    QTest::addColumn<CloseBy>("how");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<int>("resets");

    // The reset depends on the outcome and not on how the dialog is closed: 1 for the three ways
    // after success, 0 for the same three during the call.
    QTest::newRow("Finish on success") << CloseBy::FinishButton << true << 1;
    QTest::newRow("Escape on success") << CloseBy::Escape << true << 1;
    QTest::newRow("close button on success") << CloseBy::CloseButton << true << 1;
    QTest::newRow("Cancel during the call") << CloseBy::FinishButton << false << 0;
    QTest::newRow("Escape during the call") << CloseBy::Escape << false << 0;
    QTest::newRow("close button during the call") << CloseBy::CloseButton << false << 0;
}

void tst_ActivationWizard::everyWayOfClosingIsCancel()
{
    QFETCH(CloseBy, how);
    QFETCH(bool, succeeded);
    QFETCH(int, resets);

    ActivationWizard* wizard = succeeded ? openOnSuccessPage() : open(0);
    QVERIFY(wizard);
    // State 3 is progress only, so the run is still undecided when the dialog closes.
    if (!succeeded) {
        send(3);
        deliver();
    }
    // Closing deletes the dialog later, from the event loop; the guarded pointer shows when that
    // has happened.
    QPointer<ActivationDlg> dlg = dialog();
    QVERIFY(dlg);
    switch (how) {
    case CloseBy::FinishButton:
        QTest::mouseClick(button("DeviceMgrUIplugin_ButtonCancel"), Qt::LeftButton);
        break;
    case CloseBy::Escape:
        QTest::keyClick(dlg, Qt::Key_Escape);
        break;
    case CloseBy::CloseButton:
        HostStub::closeByUser(dlg);
        break;
    }

    QVERIFY(!dialog());
    QVERIFY(!wizard->IsActivationWindowShown());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), resets);
    // The call ended (by the device or by the close) is cleared once.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::Call), 0);
    // Closing puts the wizard back to its first page number, so the success page cannot linger
    // into the next run.
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SELECT_TYPE));
    QTRY_VERIFY(!dlg);
    // The wizard outlives its dialog and can show another one.
    QVERIFY(m_wizard);
    // Asked again now that the dialog is deleted: its destruction must not reset the card a second
    // time.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), resets);
}

void tst_ActivationWizard::reportsSentTogetherEachShowTheirTextInOrder_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("resets");

    // Builds the expected list: the opening text, one text for each state, then the outcome.
    // texts({8}, "IDS_ACTIVE_SUCCESS") gives IDS_AUTOACT_BEGIN, IDS_AUTOACT_STATE_PROG_SUCCESS and
    // IDS_ACTIVE_SUCCESS.
    const auto texts = [](std::initializer_list<int> states, const char* last) {
        QStringList all{QStringLiteral("IDS_AUTOACT_BEGIN")};
        for (int state : states)
            all << QLatin1String(kStateText[state]);
        if (last)
            all << QLatin1String(last);
        return all;
    };
    const int succeeded = ActivationWizard::PAGE_SUCCEEDED;
    const int failed = ActivationWizard::PAGE_FAILED;

    // Five queued calls give five recorded texts, and the one left after the last makes six. A
    // report that skipped its text or overtook another would change the list.
    QTest::newRow("1 3 6 7, end: success")
        << QList<int>{1, 3, 6, 7, kCallEnd} << texts({1, 3, 6, 7}, "IDS_ACTIVE_SUCCESS") << succeeded << 1;
    QTest::newRow("8, end: success") << QList<int>{8, kCallEnd} << texts({8}, "IDS_ACTIVE_SUCCESS")
                                     << succeeded << 1;
    // Progress is not enough: the last state here is 5, and in these rows only a run whose last
    // known state is 7 or 8 succeeds.
    QTest::newRow("0 2 4 5, end: failure")
        << QList<int>{0, 2, 4, 5, kCallEnd} << texts({0, 2, 4, 5}, "IDS_ACTIVE_FAILED") << failed << 0;
    QTest::newRow("9, end: failure") << QList<int>{9, kCallEnd} << texts({9}, "IDS_ACTIVE_FAILED") << failed
                                     << 0;
    // The last state counts, not the best one: the 9 undoes the 7 before it.
    QTest::newRow("7 then 9, end: failure")
        << QList<int>{7, 9, kCallEnd} << texts({7, 9}, "IDS_ACTIVE_FAILED") << failed << 0;
    // With no state at all the run has nothing to its credit and fails.
    QTest::newRow("end with no report: failure")
        << QList<int>{kCallEnd} << texts({}, "IDS_ACTIVE_FAILED") << failed << 0;
    // A state the wizard does not know changes nothing, not even the last
    // state that decides the run.
    QTest::newRow("7, 12, end: success")
        << QList<int>{7, 12, kCallEnd} << texts({7, 7}, "IDS_ACTIVE_SUCCESS") << succeeded << 1;
    // -7 and 10 lie on either side of the known states 0 to 9. Each is still a queued call that
    // leaves the label alone, so the text of 7 is recorded three times.
    QTest::newRow("7, -7, 10, end: success")
        << QList<int>{7, -7, 10, kCallEnd} << texts({7, 7, 7}, "IDS_ACTIVE_SUCCESS") << succeeded << 1;
    // The end of the call decides; what the device says after it is too late.
    QTest::newRow("end, then 7: failure")
        << QList<int>{kCallEnd, 7}
        << QStringList{QStringLiteral("IDS_AUTOACT_BEGIN"), QStringLiteral("IDS_ACTIVE_FAILED"),
                       QStringLiteral("IDS_ACTIVE_FAILED")}
        << failed << 0;
    // The text of 7 is expected once only, unlike in the rows with unknown states: a report
    // without data is dropped in the callback and never becomes a queued call.
    QTest::newRow("a report without data is ignored")
        << QList<int>{7, kReportWithoutData, kCallEnd} << texts({7}, "IDS_ACTIVE_SUCCESS") << succeeded << 1;
}

void tst_ActivationWizard::reportsSentTogetherEachShowTheirTextInOrder()
{
    QFETCH(QList<int>, reports);
    QFETCH(QStringList, texts);
    QFETCH(int, page);
    QFETCH(int, resets);

    ActivationWizard* wizard = open(0);
    QVERIFY(messageLabel());
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::Call), 1);
    // Set up after the dialog is shown, so the calls it sees come from the reports and not from
    // building the page.
    LabelTexts shown(wizard, messageLabel());
    // All of them reach the callback on the SDK's thread before the GUI
    // thread handles the first.
    for (int report : reports)
        send(report);
    deliver();

    QCOMPARE(shown.texts(), texts);
    QCOMPARE(wizard->m_iCurrentPage, page);
    // Failure brings the Finish button too; it says that the run is over, not that it went well.
    QCOMPARE(button("DeviceMgrUIplugin_ButtonCancel")->text(), QStringLiteral("IDS_BTN_FINISH"));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), 1);
    // Success alone does not reset the card. That waits for the user to close the page, which the
    // click below does.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);

    QTest::mouseClick(button("DeviceMgrUIplugin_ButtonCancel"), Qt::LeftButton);
    QVERIFY(!dialog());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), resets);
    // The end of the call has already cleared it, so closing must not do so again.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::Call), 0);
}

void tst_ActivationWizard::cancelDuringTheCallEndsItAsFailedBeforeTheDialogCloses()
{
    ActivationWizard* wizard = open(0);
    send(1);
    send(3);
    deliver();
    QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_AUTOACT_STATE_NAM_DOWNLOADED"));
    QPushButton* cancel = button("DeviceMgrUIplugin_ButtonCancel");
    QCOMPARE(cancel->text(), QStringLiteral("IDS_BTN_CANCEL"));

    // -1 is a count that cannot occur, so a probe that never ran is not mistaken for one that
    // found no callbacks.
    int callbacksAtClose = -1;
    int clearsAtClose = -1;
    QString textAtClose;
    // The label belongs to the page and might be gone by the time the dialog hides; the probe then
    // leaves the text empty and the comparison fails instead of reading a dead pointer.
    QPointer<QLabel> label = messageLabel();
    // Hide reaches the dialog at the moment it closes, so the values kept here are those from
    // before it leaves the screen. Looking after the click could not show the order.
    EventProbe atClose(dialog(), QEvent::Hide, [&] {
        callbacksAtClose = OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr) +
                           OrvaSim::registeredCallbacks(OrvaSim::Channel::Call);
        clearsAtClose = OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear");
        if (label)
            textAtClose = label->text();
    });

    // The device's success and its end of call have reached the callback but
    // wait in the GUI thread's queue when the user cancels: click() runs the
    // handler without letting them through first.
    send(7);
    send(kCallEnd);
    OrvaSim::waitForEvents();
    cancel->click();

    // By then the run has to be wound up completely: both callbacks gone, the call cleared and the
    // failure on the label, whatever the device has queued.
    QCOMPARE(callbacksAtClose, 0);
    QCOMPARE(clearsAtClose, 1);
    QCOMPARE(textAtClose, QStringLiteral("IDS_ACTIVE_FAILED"));
    QVERIFY(!dialog());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);

    // Now the queued 7 and the end of the call get their turn. They belong to a run that is over
    // and must neither change the page nor clear or reset anything.
    QCoreApplication::processEvents();
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SELECT_TYPE));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), 1);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
    // Nor does a removal afterwards reset it.
    ActivationWizard::Destroy(wizard);
    // Checked without waiting: no handler of the wizard is running, so Destroy() deletes it on the
    // spot.
    QVERIFY(!m_wizard);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
}

void tst_ActivationWizard::failedStartShowsFailureAndCancelStillClearsTheCall()
{
    // Makes the next start of the call fail, so the device will send neither a state nor an end.
    OrvaSim::scriptCall("ORVA_DevSrv_AutoCHKOTKSLActive", ORVA_ERROR_FAILED);
    ActivationWizard* wizard = open(0);
    QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_ACTIVE_FAILED"));
    // No call ended, so the page stays PAGE_MESSAGE and the button keeps reading Cancel; only the
    // label tells of the failure.
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MESSAGE));
    QPushButton* cancel = button("DeviceMgrUIplugin_ButtonCancel");
    QCOMPARE(cancel->text(), QStringLiteral("IDS_BTN_CANCEL"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!dialog());
    // A start that reported an error is still cleared on the card, once, when the user closes the
    // dialog.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), 1);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
}

void tst_ActivationWizard::secondRunIsNotDecidedByTheFirst()
{
    ActivationWizard* wizard = openOnSuccessPage();
    QVERIFY(wizard);
    QTest::mouseClick(button("DeviceMgrUIplugin_ButtonCancel"), Qt::LeftButton);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 1);

    // The same wizard again; the device ends this call without a report.
    wizard->showActivationDlg(m_frame);
    QVERIFY(dialog());
    QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_AUTOACT_BEGIN"));
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 1);
    // If the state 7 of the first run were still remembered, this bare end of the call would show
    // success.
    send(kCallEnd);
    deliver();
    QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_ACTIVE_FAILED"));
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_FAILED));
    QTest::mouseClick(button("DeviceMgrUIplugin_ButtonCancel"), Qt::LeftButton);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 1);
    // One clear for each run, while the reset count stays at the 1 of the first.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), 2);
}

void tst_ActivationWizard::dialogDeletedWithItsParentDuringACallEndsThatCall()
{
    // The host's window goes while the call runs, taking the dialog along.
    QWidget* parent = new QWidget(m_frame);
    writeSettings("<activetype>0</activetype>");
    m_wizard = ActivationWizard::Instance();
    m_wizard->showActivationDlg(parent);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 1);
    // Qt deletes the dialog as a child, without a close and so without the Cancel path that would
    // end the call. The wizard is left with a run that has no dialog.
    delete parent;
    QVERIFY(!m_wizard->m_pActivationDlg);

    // The next run ends the lost one first: one registration, not two, and
    // the lost call cleared on the card.
    m_wizard->showActivationDlg(m_frame);
    QVERIFY(dialog());
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::Call), 1);
    // This one clear is for the lost run; the new call is still going on.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_OTAAutoActClear"), 1);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
    // Reports of the new run must reach the new dialog's label, not be lost with the old one.
    send(7);
    send(kCallEnd);
    deliver();
    QCOMPARE(messageLabel()->text(), QStringLiteral("IDS_ACTIVE_SUCCESS"));
}

void tst_ActivationWizard::onlyTheUsersCloseOfTheSuccessPageResets_data()
{
    QTest::addColumn<bool>("finish");
    QTest::addColumn<bool>("destroy");
    QTest::addColumn<int>("resets");

    // Initialisation success, removal, a switch and shutdown all destroy the
    // wizard.
    QTest::newRow("destroyed on the success page") << false << true << 0;
    QTest::newRow("Finish") << true << false << 1;
    QTest::newRow("Finish, then destroyed") << true << true << 1;
}

void tst_ActivationWizard::onlyTheUsersCloseOfTheSuccessPageResets()
{
    QFETCH(bool, finish);
    QFETCH(bool, destroy);
    QFETCH(int, resets);

    ActivationWizard* wizard = openOnSuccessPage();
    QVERIFY(wizard);
    QPointer<ActivationDlg> dlg = dialog();
    if (finish) {
        QTest::mouseClick(button("DeviceMgrUIplugin_ButtonCancel"), Qt::LeftButton);
        QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_SELECT_TYPE));
    }
    // After Finish the dialog may still be waiting for its deletion. Destroying the wizard at that
    // point must not reset the card again, so the row with both steps still expects 1.
    if (destroy) {
        ActivationWizard::Destroy(wizard);
        QVERIFY(!m_wizard);
    }
    QTRY_VERIFY(!dlg);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), resets);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);
}

void tst_ActivationWizard::destroyedInsideAHandlersNestedLoopIsDeletedAfterTheHandler()
{
    // With this status the manual path opens directly on PAGE_MIN_SID, the page with the PRL field
    // that the test needs.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.otkslStatus = OTKSL_STATUS_PROGRAMMABLE; });
    writeSettings("<activetype>1</activetype><min length=\"10\">1</min><mdn length=\"10\">1</mdn>"
                  "<sid length=\"5\">1</sid><prl>1</prl>");
    m_wizard = ActivationWizard::Instance();
    ActivationWizard* const wizard = m_wizard;
    wizard->showActivationDlg(m_frame);
    QCOMPARE(wizard->m_iCurrentPage, int(ActivationWizard::PAGE_MIN_SID));
    // The fields ahead of the PRL get entries of their full length where ten digits are asked for,
    // so that Next does not stop at them and gets as far as the PRL file.
    QTest::keyClicks(find<QLineEdit>("DeviceMgrUIPlugin_LineMIN"), QStringLiteral("1234567890"));
    QTest::keyClicks(find<QLineEdit>("DeviceMgrUIPlugin_LineMDN"), QStringLiteral("1234567890"));
    QTest::keyClicks(find<QLineEdit>("DeviceMgrUIPlugin_LineSID"), QStringLiteral("42"));
    QVERIFY(wizard->m_pLinePRL);
    // No such file exists in the folder, which is what makes Next put up a message box and wait
    // inside its handler.
    QTest::keyClicks(wizard->m_pLinePRL, m_root.filePath(QStringLiteral("gone.prl")));

    // The device goes while the PRL box of Next waits for the user.
    bool aliveInTheLoop = false;
    bool instanceCleared = false;
    int dialogsShownAgain = -1;
    // The function runs while the box is open, that is, inside the nested loop of the wizard's own
    // click handler. Deleting the wizard there would leave the handler to return into a dead
    // object.
    HostStub::queueMessageBoxAnswer(0, [&](QMessageBox*) {
        ActivationWizard::Destroy(wizard);
        aliveInTheLoop = !m_wizard.isNull();
        // The service may open a new wizard at once; the old one opens
        // nothing any more.
        ActivationWizard* fresh = ActivationWizard::Instance();
        // The old wizard is still alive at this point, so the two cannot share an address and the
        // comparison is reliable.
        instanceCleared = fresh != wizard;
        ActivationWizard::Destroy(fresh);
        if (m_wizard)
            m_wizard->showActivationDlg(m_frame);
        dialogsShownAgain = dialog() ? 1 : 0;
    });
    QTest::mouseClick(button("DeviceMgrUIplugin_ButtonNext"), Qt::LeftButton);

    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(aliveInTheLoop);
    QVERIFY(instanceCleared);
    QCOMPARE(dialogsShownAgain, 0);
    // The deletion put off during the box must still happen once the handler has returned;
    // otherwise the wizard would leak.
    QTRY_VERIFY(!m_wizard);
    QVERIFY(!dialog());
    // After the box the handler goes on in a wizard already given up. It must stop there and
    // neither write the PRL nor activate or reset the card.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UpdatePRL"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualCHKOTKSLActive"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ResetMs"), 0);
}

QTEST_MAIN(tst_ActivationWizard)
#include "tst_ActivationWizard.moc"
