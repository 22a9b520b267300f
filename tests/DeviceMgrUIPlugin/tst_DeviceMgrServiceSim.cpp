// The service's SIM gatekeeping as the SDK and the host drive it: SIM state
// changes, the PIN check after 6011 and what each PIN state opens (also with
// counts the card does not know, or a PIN with none left), the
// invalid-SIM message by the host's error plugin or the service's own box,
// the wait for the platform's WWAN service, and IsValidSim for the host.
#include "DeviceMgrService.h"
#include "DeviceMgrWin7Thread.h"
#include "SimDlg.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include <functional>

namespace {

using HostFixture::card;
using HostFixture::words;

using Codes = QList<unsigned int>;
using CardChange = std::function<void(OrvaSim::DeviceModel&)>;

using HostFixture::translationsFile;

// These names must match the object names of the service's windows exactly. A misspelt one would
// make the checks that no such window is open pass whatever happens.
const char kVerifyPinWindow[] = "DeviceMgrUI_VerifyPINDlg";
const char kPukWindow[] = "DeviceMgrUI_dialogPUKDlg";
const char kNetworkUnlockWindow[] = "DeviceMgrUI_m_pdialogPINDlg";
const char kInfoWindow[] = "DeviceMgrUI_dialogInfoDlg";

// Keeps the order and the repeats, so comparing the result with a list of one name also proves
// that the operation was called just once.
QStringList operations(const QString& service)
{
    QStringList names;
    for (const HostStub::HostCall& call : HostStub::calls(service))
        names << call.operation;
    return names;
}

using HostFixture::visibleWindow;

// The service's code-entry windows a user can see now.
QStringList shownCodeWindows()
{
    QStringList names;
    for (const char* name : {kVerifyPinWindow, kPukWindow, kNetworkUnlockWindow}) {
        if (visibleWindow(name))
            names << QLatin1String(name);
    }
    return names;
}

// Activation offered since forgetActivationOffer(): at once, or again in ten
// seconds because the information dialog was up.
bool activationOffered(const CDeviceMgrService* service)
{
    return service->m_bActivationLaunched ||
           (service->m_pActivationRetryTimer && service->m_pActivationRetryTimer->isActive());
}

// Starting a card may already have offered activation, so tests call this just before the event
// they examine. Both traces have to go, the flag and the pending retry, or activationOffered()
// would report the old offer.
void forgetActivationOffer(CDeviceMgrService* service)
{
    service->m_bActivationLaunched = false;
    if (service->m_pActivationRetryTimer)
        service->m_pActivationRetryTimer->stop();
}

} // namespace

// Lets the function type travel in a QVariant, which is how test table columns are stored. The
// macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(CardChange)

class tst_DeviceMgrServiceSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void simStateChangeJudgesTheSim_data();
    void simStateChangeJudgesTheSim();
    void usableSimStateWhileAPinDialogIsOpenWaitsForThePin_data();
    void usableSimStateWhileAPinDialogIsOpenWaitsForThePin();
    void romSimStateClosesTheVerifyPinDialog();
    void pinStateDecidesWhatOpens_data();
    void pinStateDecidesWhatOpens();
    void unknownOrSpentCountOpensTheDialogForTheCode_data();
    void unknownOrSpentCountOpensTheDialogForTheCode();
    void cardGoneWhileTheOperatorPluginsReloadGetsNoVerdict();
    void openCodeDialogHoldsTheCheck_data();
    void openCodeDialogHoldsTheCheck();
    void failedPinStatusReadHandsOverToActivation_data();
    void failedPinStatusReadHandsOverToActivation();
    void invalidSimTextNamesTheCardType_data();
    void invalidSimTextNamesTheCardType();
    void invalidSimGoesToTheHostsErrorPluginFirst_data();
    void invalidSimGoesToTheHostsErrorPluginFirst();
    void secondInvalidSimReportLeavesTheFirstBoxOpen();
    void pinCheckWaitsForTheWwanService_data();
    void pinCheckWaitsForTheWwanService();
    void cardGoneWhileWaitingStopsPromptlyAndTheNextCardWaitsAgain();
    void quitWhileWaitingChecksNothing();
    void validSimNeedsAnUnlockedCard_data();
    void validSimNeedsAnUnlockedCard();

private:
    CDeviceMgrService* startService();
    // A started card without PIN or lock, then changed as `change` says.
    CDeviceMgrService* startWithCard(const CardChange& change = CardChange());
    Codes settle();
    Codes codesSince(int before);
    // The service's dialog in `slot`, shown; a plain one stands in while
    // the service has none.
    SimDlg* shownDialog(QPointer<SimDlg>& slot);

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    // Set by startService() and cleared in cleanup() after Destroy(), so it does not dangle
    // between tests.
    CDeviceMgrService* m_service = nullptr;
};

void tst_DeviceMgrServiceSim::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qRegisterMetaType<CardChange>();
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServiceSim::init()
{
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    // The expected texts in the tables are the English ones from this file, so it has to be
    // installed before a service is started.
    QVERIFY(HostStub::installTranslations(translationsFile()));
    m_host.create(QSize(640, 480));
}

// The service goes first, so that a leftover thread is looked for only after the service has dealt
// with its own. The host is released last because dialogs made here have its frame as their
// parent.
void tst_DeviceMgrServiceSim::cleanup()
{
    CDeviceMgrService::Destroy();
    m_service = nullptr;
    // A thread made for a test that ended before the service took it.
    delete DeviceMgrWin7Thread::Instance();
    SERVICEFIXTURE_STOP_SDK();
    SERVICEFIXTURE_RELEASE_HOST(m_host);
}

// Null when the service does not start, so the tests check the result before they use it.
CDeviceMgrService* tst_DeviceMgrServiceSim::startService()
{
    m_service = HostFixture::startService(m_host.frame);
    return m_service;
}

// The plain card goes through its whole start-up first, and only then is the model altered. The
// tests therefore begin from a ready card whose answers have changed, and send the event that
// makes the service look at it themselves.
CDeviceMgrService* tst_DeviceMgrServiceSim::startWithCard(const CardChange& change)
{
    if (!startService())
        return nullptr;
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    settle();
    // An empty std::function throws when called, and the default argument is one, so an unset
    // change has to be skipped here.
    if (change)
        OrvaSim::updateDevice(change);
    // Host calls and message boxes of the start-up are forgotten, so tests may compare what
    // follows exactly. The notification codes are not cleared, which is why tests remember their
    // number first.
    HostStub::clearCalls();
    HostStub::clearMessageBoxes();
    return m_service;
}

// Returns the codes since init() created the host, start-up included; codesSince() is the one that
// cuts off the earlier part.
Codes tst_DeviceMgrServiceSim::settle()
{
    HostFixture::settle();
    return m_host.notify->codes();
}

// The count must be taken before the event is sent. With three codes noted and four present after
// settling, the result is the fourth alone.
Codes tst_DeviceMgrServiceSim::codesSince(int before)
{
    return settle().mid(before);
}

// The slot is taken by reference, so a dialog made here becomes the one the service itself finds
// in its member. An existing dialog is only shown, not replaced.
SimDlg* tst_DeviceMgrServiceSim::shownDialog(QPointer<SimDlg>& slot)
{
    if (!slot)
        slot = new SimDlg(m_host.frame);
    slot->show();
    return slot;
}

// ---------------------------------------------------------------------------
// SIM state changes (6619)

void tst_DeviceMgrServiceSim::simStateChangeJudgesTheSim_data()
{
    QTest::addColumn<int>("simState");
    QTest::addColumn<uint>("code");
    QTest::addColumn<bool>("validPin");

    QTest::newRow("0 no SIM") << 0 << 579u << false;
    QTest::newRow("1 valid") << 1 << 578u << true;
    QTest::newRow("240 ROM SIM") << 240 << 578u << true;
    QTest::newRow("253 valid") << 253 << 578u << true;
    QTest::newRow("254 last valid") << 254 << 578u << true;
    QTest::newRow("255 invalid") << 255 << 579u << false;
}

void tst_DeviceMgrServiceSim::simStateChangeJudgesTheSim()
{
    QFETCH(int, simState);
    QFETCH(uint, code);
    QFETCH(bool, validPin);

    CDeviceMgrService* service = startWithCard();
    QVERIFY(service);
    // Starts from the opposite of the expected value, so the check below can pass only if the
    // event really wrote the flag.
    service->m_bValidPinState = !validPin;
    const int before = m_host.notify->codes().size();

    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({quint32(simState)}));
    QCOMPARE(codesSince(before), Codes({code}));
    QCOMPARE(service->m_bValidPinState, validPin);
    // Only the PIN menu is refreshed, and once; the full PIN check refreshes the RF and device
    // menus as well.
    QCOMPARE(operations(QStringLiteral("MainMenu")), QStringList({QStringLiteral("UpdatePINMenu")}));
}

void tst_DeviceMgrServiceSim::usableSimStateWhileAPinDialogIsOpenWaitsForThePin_data()
{
    QTest::addColumn<bool>("puk");
    QTest::addColumn<int>("simState");
    QTest::newRow("verify-PIN dialog") << false << 1;
    QTest::newRow("PUK dialog") << true << 1;
    // The ROM SIM closes the verify-PIN dialog, not the PUK dialog.
    QTest::newRow("PUK dialog, ROM SIM") << true << 240;
}

// The same SIM report is sent twice, first with the code still owed and then with it given. Only
// the second may make the SIM ready, although the report says the same both times.
void tst_DeviceMgrServiceSim::usableSimStateWhileAPinDialogIsOpenWaitsForThePin()
{
    QFETCH(bool, puk);
    QFETCH(int, simState);

    CDeviceMgrService* service = startWithCard([puk](OrvaSim::DeviceModel& model) {
        model.pinEnabled = true;
        model.pinVerified = false;
        // No PIN attempts left makes the card ask for its PUK, while three left make it ask for
        // the PIN, so the model agrees with the dialog that is opened.
        model.pinAttempts = puk ? 0 : 3;
    });
    QVERIFY(service);
    puk ? service->UnlockPIN() : service->VerifyPIN();
    SimDlg* dialog = shownDialog(puk ? service->m_pdialogPUKDlg : service->m_pdialogVerifyPINDlg);
    // The start-up left this flag true, so it is cleared to show whether the report sets it.
    service->m_bValidPinState = false;
    const int before = m_host.notify->codes().size();

    // The card still asks for its code.
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({quint32(simState)}));
    QCOMPARE(codesSince(before), Codes());
    QVERIFY(!service->m_bValidPinState);
    QVERIFY(dialog->isVisible());

    // The code was given: the next report makes the SIM ready.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& model) {
        model.pinAttempts = 3;
        model.pukAttempts = 10;
        model.pinVerified = true;
    });
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({quint32(simState)}));
    // Still counted from before the first report, so a single 578 also rules out a late code from
    // that one.
    QCOMPARE(codesSince(before), Codes({578}));
    QVERIFY(service->m_bValidPinState);
}

void tst_DeviceMgrServiceSim::romSimStateClosesTheVerifyPinDialog()
{
    CDeviceMgrService* service = startWithCard([](OrvaSim::DeviceModel& model) {
        model.pinEnabled = true;
        model.pinVerified = false;
    });
    QVERIFY(service);
    service->VerifyPIN();
    // Closing may delete the dialog as well as hide it. The QPointer turns null in the first case,
    // and the check below accepts either.
    QPointer<SimDlg> dialog = shownDialog(service->m_pdialogVerifyPINDlg);
    const int before = m_host.notify->codes().size();

    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({ROMSIM}));
    QCOMPARE(codesSince(before), Codes({578}));
    QVERIFY(!dialog || !dialog->isVisible());
    QVERIFY(service->m_bValidPinState);
    // Closed by the card, not by the user: no question was asked.
    QVERIFY(HostStub::messageBoxes().isEmpty());
}

// ---------------------------------------------------------------------------
// The PIN check (6011)

void tst_DeviceMgrServiceSim::pinStateDecidesWhatOpens_data()
{
    QTest::addColumn<CardChange>("change");
    QTest::addColumn<bool>("unknownStatus");
    // The state the service holds afterwards: the PIN state read, or the
    // network-unlock dialog's own.
    QTest::addColumn<int>("pinState");
    QTest::addColumn<Codes>("codes");
    QTest::addColumn<bool>("validPin");
    QTest::addColumn<bool>("activation");
    // The network lock is checked, which hides the information dialog.
    QTest::addColumn<bool>("lockCheck");
    QTest::addColumn<QString>("window");

    // A function that does nothing, unlike an empty CardChange, which startWithCard() would skip;
    // both leave the card ready and unlocked.
    const CardChange none = [](OrvaSim::DeviceModel&) {};
    QTest::newRow("0 ready, not locked")
        << none << false << 0 << Codes({578}) << true << true << true << QString();
    // The PIN itself is in order, so its flag becomes true, yet the network lock keeps the SIM
    // from being usable and the host is told 579.
    QTest::newRow("0 ready, locked") << CardChange([](OrvaSim::DeviceModel& m) { m.cardLocked = true; })
                                     << false << int(DEVMGR_CARD_VERIFY) << Codes({579}) << true << false
                                     << true << QString::fromLatin1(kNetworkUnlockWindow);
    QTest::newRow("1 PIN asked") << CardChange([](OrvaSim::DeviceModel& m) {
        m.pinEnabled = true;
        m.pinVerified = false;
    }) << false << 1 << Codes({579})
                                 << false << false << false << QString::fromLatin1(kVerifyPinWindow);
    QTest::newRow("4 PUK asked") << CardChange([](OrvaSim::DeviceModel& m) {
        m.pinEnabled = true;
        m.pinAttempts = 0;
    }) << false << 4 << Codes({579})
                                 << false << false << false << QString::fromLatin1(kPukWindow);
    // 5 and 8 leave the PIN state flag as it was: true after the start-up.
    QTest::newRow("5 blocked") << CardChange([](OrvaSim::DeviceModel& m) {
        m.pinEnabled = true;
        m.pinAttempts = 0;
        m.pukAttempts = 0;
    }) << false << 5 << Codes() << true
                               << false << false << QString();
    // The model has no such state, so the row leaves the card alone and the test scripts a status
    // that the service does not know.
    QTest::newRow("8 unknown") << none << true << 8 << Codes() << true << false << false << QString();
}

// Prepares flag, information dialog and activation so that each has a known value, sends one PIN
// check, and compares all its effects with the row.
void tst_DeviceMgrServiceSim::pinStateDecidesWhatOpens()
{
    QFETCH(CardChange, change);
    QFETCH(bool, unknownStatus);
    QFETCH(int, pinState);
    QFETCH(Codes, codes);
    QFETCH(bool, validPin);
    QFETCH(bool, activation);
    QFETCH(bool, lockCheck);
    QFETCH(QString, window);

    CDeviceMgrService* service = startWithCard(change);
    QVERIFY(service);
    // Guards the rows for states 5 and 8: their expected true means unchanged only if the flag was
    // true beforehand.
    QVERIFY(service->m_bValidPinState);
    QVERIFY(shownCodeWindows().isEmpty());
    // For a ready PIN the expected value is true as well, so the flag is cleared first to prove
    // that the check sets it. The locked row expects another state number and keeps the flag it
    // had.
    if (pinState == 0)
        service->m_bValidPinState = false;
    // Ten seconds outlast the check, so if the dialog is gone afterwards, the check closed it and
    // not its own timeout.
    service->showInfoDlg(QStringLiteral("starting"), 10000);
    QVERIFY(visibleWindow(kInfoWindow));
    forgetActivationOffer(service);
    // Scripted for one call only and after the start-up, so it is the check below that reads the
    // unknown status.
    if (unknownStatus)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", ORVA_ERROR_SUCCESS, 1,
                            {{QStringLiteral("status"), 99}});
    const int before = m_host.notify->codes().size();

    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    QCOMPARE(codesSince(before), codes);
    QCOMPARE(int(service->m_enPinState), pinState);
    QCOMPARE(service->m_bValidPinState, validPin);
    QCOMPARE(activationOffered(service), activation);
    // An empty window name in the row stands for no code window at all.
    QCOMPARE(shownCodeWindows(), window.isEmpty() ? QStringList() : QStringList({window}));
    // A code dialog or the network lock takes the information dialog's place.
    QCOMPARE(!visibleWindow(kInfoWindow), lockCheck || !window.isEmpty());

    const QStringList menu = operations(QStringLiteral("MainMenu"));
    QVERIFY(menu.contains(QStringLiteral("UpdatePINMenu")));
    QVERIFY(menu.contains(QStringLiteral("UpdateRFMenu")));
    QVERIFY(menu.contains(QStringLiteral("UpdateDeviceMenu")));

    // A usable PIN (the rows that go on to the network lock) reloads the
    // operator's plugins by the card's IMSI.
    bool imsiReload = false;
    // The host may be asked about reloads for other reasons too, so only requests whose first
    // argument starts with IMSI count. value(0) yields an empty variant for a call without
    // arguments, which then simply does not match.
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("Container")))
        imsiReload |= call.operation == QLatin1String("NeedReloadPlugins") &&
                      call.args.value(0).toString().startsWith(QLatin1String("IMSI"));
    QCOMPARE(imsiReload, lockCheck);
}

// The status numbers scripted here are the SDK's, not the service's: a PIN asked for is 2 here but
// state 1 in pinStateDecidesWhatOpens, and a PUK is 3 here but 4 there.
void tst_DeviceMgrServiceSim::unknownOrSpentCountOpensTheDialogForTheCode_data()
{
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QVariantMap>("outputs");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    const QString pinLabel = QStringLiteral("DeviceMgrUI_VerifyPINTimes");
    const QString pukLabel = QStringLiteral("DeviceMgrUI_labelPUKTimes");
    // 255 is the SDK's unknown count: never shown as a number.
    QTest::newRow("PIN asked, count unknown")
        << QByteArray("ORVA_DevSrv_GetPinStatus") << QVariantMap{{"status", 2}, {"remaining", 255}}
        << QString::fromLatin1(kVerifyPinWindow) << pinLabel << QStringLiteral("Remaining attempts: Unknown");
    QTest::newRow("PUK asked, count unknown")
        << QByteArray("ORVA_DevSrv_GetPinStatus") << QVariantMap{{"status", 3}, {"remaining", 255}}
        << QString::fromLatin1(kPukWindow) << pukLabel << QStringLiteral("Remaining PUK attempts: Unknown");
    // A PIN with no attempts left cannot be given: the PUK is, its count
    // not told.
    QTest::newRow("PIN asked, none left")
        << QByteArray("ORVA_DevSrv_GetPinStatus") << QVariantMap{{"status", 2}, {"remaining", 0}}
        << QString::fromLatin1(kPukWindow) << pukLabel << QStringLiteral("Remaining PUK attempts: Unknown");
    // The PIN status is left to the card, which is ready, so the check gets as far as the network
    // lock and reads the scripted count there.
    QTest::newRow("network lock, count unknown")
        << QByteArray("ORVA_DevSrv_GetCardLockStatus") << QVariantMap{{"status", 1}, {"remaining", 255}}
        << QString::fromLatin1(kNetworkUnlockWindow) << QStringLiteral("DeviceMgrUI_m_plabelPINTimes")
        << QStringLiteral("Unknown");
}

void tst_DeviceMgrServiceSim::unknownOrSpentCountOpensTheDialogForTheCode()
{
    QFETCH(QByteArray, function);
    QFETCH(QVariantMap, outputs);
    QFETCH(QString, window);
    QFETCH(QString, label);
    QFETCH(QString, text);

    // The braces make an empty CardChange, so the card stays as plugged in and only the scripted
    // answer differs.
    CDeviceMgrService* service = startWithCard({});
    QVERIFY(service);
    // Scripted after the start-up, so that the card has started normally before its answers
    // change.
    OrvaSim::scriptCall(function.constData(), ORVA_ERROR_SUCCESS, -1, outputs);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    settle();
    QCOMPARE(shownCodeWindows(), QStringList({window}));
    // The comparison above has shown that this window is visible, so the pointer is not null. The
    // temporary byte array lives until the call has returned.
    QWidget* shown = visibleWindow(window.toLatin1().constData());
    QLabel* attempts = shown->findChild<QLabel*>(label);
    QVERIFY(attempts);
    QCOMPARE(attempts->text(), text);
}

// The PIN check asks the host to reload plugins, and the card is pulled from inside that request.
// When the request returns, the service is in the middle of a check for a card that is gone and
// must stop there without calling it ready.
void tst_DeviceMgrServiceSim::cardGoneWhileTheOperatorPluginsReloadGetsNoVerdict()
{
    CDeviceMgrService* service = startWithCard();
    QVERIFY(service);
    // A positive answer for this card's IMSI is what makes the host's reload, and with it the
    // moment to pull the card, take place.
    HostStub::setReloadAnswer(QStringLiteral("IMSI262019876543210"), true, {}, {QStringLiteral("Op")});
    // The host reloads the operator's plugins with an event loop running,
    // and the card is pulled meanwhile.
    bool pulled = false;
    // Ties the connection to this function: when the object goes out of scope the lambda is
    // disconnected, and with it the reference to the local flag.
    QObject context;
    connect(m_host.notify, &HostStub::NotifyService::notified, &context,
            [&pulled](const QString&, unsigned int msg, quintptr, quintptr) {
                // The events processed below may bring the same message again, so the flag lets
                // the card be pulled just once. It is set before the unplugging for that reason.
                if (msg != 585 || pulled)
                    return;
                pulled = true;
                OrvaSim::unplugDevice(QStringLiteral("Card A"));
                // Waits for the SDK to hand out the removal and then delivers what it queued, so
                // the service has handled the loss of the card before the reload returns to it.
                OrvaSim::waitForEvents();
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            });
    const int before = m_host.notify->codes().size();
    // The start-up may have read the network lock already; from here on a single read would show
    // that the check went on.
    OrvaSim::resetCallCounts();

    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    const Codes codes = codesSince(before);
    QVERIFY(pulled);
    QVERIFY(codes.contains(582));
    QVERIFY2(!codes.contains(578), "a card that is gone is not reported ready");
    QVERIFY(!service->m_bValidPinState);
    // Nor is its network lock read.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetCardLockStatus"), 0);
}

void tst_DeviceMgrServiceSim::openCodeDialogHoldsTheCheck_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("held");
    QTest::newRow("verify-PIN dialog shown") << 0 << true << true;
    QTest::newRow("PUK dialog shown") << 1 << true << true;
    // This row and the next use the same dialog in two modes. Only unlocking the network answers a
    // question of the card, so only that mode holds the check.
    QTest::newRow("network-unlock dialog shown") << 2 << true << true;
    QTest::newRow("enable-PIN dialog shown") << 3 << true << false;
    // A hidden dialog still exists in the service's member, so the row shows that visibility is
    // what counts, not the pointer.
    QTest::newRow("verify-PIN dialog hidden") << 0 << false << false;
}

// The card owes its PIN, so a check that is not held must end with the verify-PIN window. One that
// is held must not even read the PIN status.
void tst_DeviceMgrServiceSim::openCodeDialogHoldsTheCheck()
{
    QFETCH(int, which);
    QFETCH(bool, visible);
    QFETCH(bool, held);

    CDeviceMgrService* service = startWithCard([](OrvaSim::DeviceModel& m) {
        m.pinEnabled = true;
        m.pinVerified = false;
    });
    QVERIFY(service);
    // A QPointer, since a check that goes ahead may replace and delete the dialog placed here.
    QPointer<QWidget> dialog;
    if (which == 0) {
        dialog = shownDialog(service->m_pdialogVerifyPINDlg);
    } else if (which == 1) {
        dialog = shownDialog(service->m_pdialogPUKDlg);
    } else {
        service->m_pdialogPINDlg = new ExtendDialog(m_host.frame);
        // The mode is set before the dialog is shown and is the sole difference between cases 2
        // and 3.
        service->setPinDlgMode(which == 2 ? DEVMGR_CARD_VERIFY : DEVMGR_PIN_ENABLE);
        dialog = service->m_pdialogPINDlg;
        dialog->show();
    }
    if (!visible)
        dialog->hide();
    OrvaSim::resetCallCounts();

    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    settle();
    // The PIN status read is the sign that the check went ahead, so its absence is compared with
    // the expected hold.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus") == 0, held);
    if (held) {
        // The code half typed there stays where it is.
        QVERIFY(dialog && dialog->isVisible());
        // The dialogs placed above do not bear the names of the service's code windows, so an
        // empty list means that the service opened none of its own.
        QVERIFY(shownCodeWindows().isEmpty());
    } else {
        QCOMPARE(shownCodeWindows(), QStringList({QLatin1String(kVerifyPinWindow)}));
    }
}

// Both rows fail the same read. An ordinary SIM stops there, while the ROM SIM goes on to the
// network lock, and the locked card then shows whether that happened.
void tst_DeviceMgrServiceSim::failedPinStatusReadHandsOverToActivation_data()
{
    QTest::addColumn<int>("simState");
    // The network lock is checked all the same.
    QTest::addColumn<bool>("lockCheck");
    QTest::newRow("SIM card") << 1 << false;
    QTest::newRow("ROM SIM") << 240 << true;
}

void tst_DeviceMgrServiceSim::failedPinStatusReadHandsOverToActivation()
{
    QFETCH(int, simState);
    QFETCH(bool, lockCheck);

    // Locked to a network, so that checking the lock opens its dialog.
    CDeviceMgrService* service = startWithCard([simState](OrvaSim::DeviceModel& m) {
        m.simStatus = simState;
        m.cardLocked = true;
    });
    QVERIFY(service);
    // A value the ready card would not have by itself, so that "unchanged" can be told from "read
    // again" at the end.
    service->m_enPinState = DEVMGR_PIN_VERIFY;
    forgetActivationOffer(service);
    // Fails a single call, the one made by the check below, and supplies no status with it.
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", ORVA_ERROR_FAILED, 1);
    const int before = m_host.notify->codes().size();

    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    QCOMPARE(codesSince(before), Codes());
    QVERIFY(activationOffered(service));
    QCOMPARE(shownCodeWindows(),
             lockCheck ? QStringList({QLatin1String(kNetworkUnlockWindow)}) : QStringList());
    // Nothing read, nothing stored: the state is the unlock dialog's or the
    // one before.
    QCOMPARE(service->m_enPinState, lockCheck ? DEVMGR_CARD_VERIFY : DEVMGR_PIN_VERIFY);
    // Without a PIN state there is nothing new for the menus to show, so none of them is
    // refreshed.
    QVERIFY(operations(QStringLiteral("MainMenu")).isEmpty());
}

// ---------------------------------------------------------------------------
// Invalid SIM

void tst_DeviceMgrServiceSim::invalidSimTextNamesTheCardType_data()
{
    QTest::addColumn<int>("productType");
    QTest::addColumn<QString>("uimtype");
    QTest::addColumn<QString>("simtype");
    QTest::addColumn<QString>("text");

    const QString uim = QStringLiteral("The UIM card is invalid. Please insert a valid card.");
    QTest::newRow("UIM device, no setting") << int(PRODUCT_TYPE_CDMA) << QString() << QString() << uim;
    QTest::newRow("UIM device, only simtype set")
        << int(PRODUCT_TYPE_CDMA) << QString() << QStringLiteral("USIM") << uim;
    QTest::newRow("UIM device, uimtype set")
        << int(PRODUCT_TYPE_CDMA) << QStringLiteral("R-UIM") << QString()
        << QStringLiteral("The R-UIM card is invalid. Please insert a valid card.");
    QTest::newRow("SIM device, no setting")
        << int(PRODUCT_TYPE_WCDMA) << QStringLiteral("R-UIM") << QString()
        << QStringLiteral("The SIM/USIM card is invalid. Please insert a valid card.");
    QTest::newRow("SIM device, simtype set")
        << int(PRODUCT_TYPE_WCDMA) << QString() << QStringLiteral("USIM")
        << QStringLiteral("The USIM card is invalid. Please insert a valid card.");
}

void tst_DeviceMgrServiceSim::invalidSimTextNamesTheCardType()
{
    QFETCH(int, productType);
    QFETCH(QString, uimtype);
    QFETCH(QString, simtype);
    QFETCH(QString, text);

    // Both settings are written before the service starts, and an empty value counts as no
    // setting.
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("uimtype"), uimtype);
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"), simtype);
    CDeviceMgrService* service = startService();
    QVERIFY(service);

    // Queued before the card is plugged in, because the box opens and waits for its answer while
    // settle() is still running.
    HostStub::queueMessageBoxAnswer(0);
    OrvaSim::DeviceModel model = card(QStringLiteral("Card A"), 3, productType);
    // The SIM is invalid from the moment the card arrives, so the message comes from the start-up
    // and no separate event has to be sent.
    model.simStatus = 255;
    OrvaSim::plugDevice(model);
    const Codes codes = settle();
    QVERIFY(codes.contains(579));
    QVERIFY(!service->m_bValidSim);

    const QList<HostStub::MessageBoxRecord> boxes = HostStub::messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, text);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Notice"));
    QCOMPARE(boxes.at(0).icon, QMessageBox::Information);
    QVERIFY(boxes.at(0).flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(boxes.at(0).flags.testFlag(Qt::CustomizeWindowHint));
    // With the box answered both marks must be cleared again.
    QVERIFY(!service->m_bInvalidSimMsgShown);
    QVERIFY(!service->m_bMsgBoxShown);
}

void tst_DeviceMgrServiceSim::invalidSimGoesToTheHostsErrorPluginFirst_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("error plugin takes it") << true;
    QTest::newRow("error plugin refuses") << false;
}

// The service offers the error to the host's plugin first and shows a box of its own only when the
// plugin refuses, so the user sees the message exactly once either way.
void tst_DeviceMgrServiceSim::invalidSimGoesToTheHostsErrorPluginFirst()
{
    QFETCH(bool, accept);

    HostStub::ErrorHandleService errorPlugin(accept);
    // One object serves under both numbers, so the calls are recorded in one place whichever
    // number the service asks for. It lives on this function's stack and is therefore unregistered
    // at the end.
    HostStub::registerPlugin(QStringLiteral(CLSID_ERRORHANDLE), NUM_ERRORHANDLE_UI, &errorPlugin);
    HostStub::registerPlugin(QStringLiteral(CLSID_ERRORHANDLE), NUM_ERRORHANDLE, &errorPlugin);
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    // Only a refusal leads to the service's own box, which then needs an answer waiting for it.
    if (!accept)
        HostStub::queueMessageBoxAnswer(0);

    OrvaSim::DeviceModel model = card(QStringLiteral("Card A"), 3);
    model.simStatus = 0;
    OrvaSim::plugDevice(model);
    settle();

    const QList<HostStub::HostCall> calls = HostStub::calls(QStringLiteral("ErrorHandle"));
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.at(0).operation, QStringLiteral("HandleError"));
    // The plugin gets the error number first and the finished, translated text second, the same
    // text that the service's own box would show.
    QCOMPARE(calls.at(0).args.value(0).toInt(), 11001);
    QCOMPARE(calls.at(0).args.value(1).toString(),
             QStringLiteral("The SIM/USIM card is invalid. Please insert a valid card."));
    // The plugin's window is asked for only after it has accepted the error.
    QCOMPARE(operations(QStringLiteral("ErrorHandle")).contains(QStringLiteral("ShowWindow")), accept);
    QCOMPARE(HostStub::messageBoxes().size(), accept ? 0 : 1);
    QVERIFY(!service->m_bMsgBoxShown);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_ERRORHANDLE), NUM_ERRORHANDLE_UI);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_ERRORHANDLE), NUM_ERRORHANDLE);
}

void tst_DeviceMgrServiceSim::secondInvalidSimReportLeavesTheFirstBoxOpen()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);

    // The starting values cannot result from a real run, so a callback that was not called fails
    // the checks below instead of passing by chance.
    bool stayedOpen = false;
    int boxesMeanwhile = -1;
    int notReadyMeanwhile = -1;
    // Runs while the box is open. It captures locals by reference, which holds because settle()
    // below does not return before the box is answered.
    HostStub::queueMessageBoxAnswer(0, [&](QMessageBox* box) {
        // The card asks for its PIN check while the box is up: the same
        // report again.
        QPointer<QMessageBox> first(box);
        OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
        OrvaSim::waitForEvents();
        // Delivers the second check inside the first box's own loop, so the service handles it
        // before the box gets its answer.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        stayedOpen = first && first->isVisible();
        boxesMeanwhile = HostStub::messageBoxes().size();
        notReadyMeanwhile = m_host.notify->codes().count(579);
    });
    OrvaSim::DeviceModel model = card(QStringLiteral("Card A"), 3);
    model.simStatus = 255;
    OrvaSim::plugDevice(model);
    const Codes codes = settle();

    // The second report was handled while the box was up.
    QCOMPARE(notReadyMeanwhile, 2);
    QVERIFY(stayedOpen);
    QCOMPARE(boxesMeanwhile, 1);
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    // Each report still tells the host the SIM is not ready.
    QCOMPARE(codes.count(579), 2);
    QVERIFY(!service->m_bInvalidSimMsgShown);
}

// ---------------------------------------------------------------------------
// The wait for the platform's WWAN service

void tst_DeviceMgrServiceSim::pinCheckWaitsForTheWwanService_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("notReadyPolls");
    QTest::addColumn<int>("readyPolls");
    QTest::addColumn<bool>("pinAsked");

    QTest::newRow("no WWAN service: at once") << false << true << true << 0 << 0 << true;
    QTest::newRow("ready at the first poll") << true << true << true << 0 << 1 << true;
    // Without a PIN a second check would show: the SIM reported ready twice.
    QTest::newRow("ready at the first poll, no PIN") << true << true << true << 0 << 1 << false;
    QTest::newRow("ready after three polls") << true << true << true << 3 << 4 << true;
    QTest::newRow("ready after three polls, no PIN") << true << true << true << 3 << 4 << false;
    QTest::newRow("service not active") << true << false << false << 0 << 1 << true;
}

void tst_DeviceMgrServiceSim::pinCheckWaitsForTheWwanService()
{
    QFETCH(bool, present);
    QFETCH(bool, ready);
    QFETCH(bool, active);
    QFETCH(int, notReadyPolls);
    QFETCH(int, readyPolls);
    QFETCH(bool, pinAsked);

    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::setPlatformWwan(present, ready, active);
    // The next calls fail as often as the row says, after which the platform state set above
    // answers.
    if (notReadyPolls)
        OrvaSim::scriptCall("ORVA_DevSrv_IsWWanReady", ORVA_ERROR_FAILED, notReadyPolls);
    // The thread the service will take, polling faster than its second.
    new DeviceMgrWin7Thread(20);

    OrvaSim::DeviceModel model = card(QStringLiteral("Card A"), 3);
    model.pinEnabled = pinAsked;
    OrvaSim::plugDevice(model);
    settle();
    // Taken after the start-up, so that the 578 awaited for a card without PIN is the one from the
    // check sent below.
    const int before = m_host.notify->codes().size();
    // A card that asks for nothing is not held at start-up: its PIN
    // request comes now.
    if (!pinAsked)
        OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    settle();
    QPointer<QWidget> dialog;
    if (pinAsked) {
        // The assignment is repeated with each try, so the pointer ends up on the window that made
        // the condition true.
        QTRY_VERIFY((dialog = visibleWindow(kVerifyPinWindow)));
    } else {
        QTRY_VERIFY(m_host.notify->codes().mid(before).contains(578));
    }
    // Exactly once: not also from the caller that started the wait.
    QTest::qWait(100);
    settle();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_IsWWanReady"), readyPolls);
    if (pinAsked) {
        QCOMPARE(service->m_enPinState, DEVMGR_PIN_VERIFY);
        // Not rebuilt under the user's fingers.
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(shownCodeWindows(), QStringList({QLatin1String(kVerifyPinWindow)}));
    } else {
        QCOMPARE(service->m_enPinState, DEVMGR_PIN_READY);
        // A second check on a card without PIN opens nothing, so it would show only as another
        // 578.
        QCOMPARE(m_host.notify->codes().mid(before).count(578), 1);
        QVERIFY(shownCodeWindows().isEmpty());
    }
    if (present)
        QVERIFY(service->m_pWin7Thread && service->m_pWin7Thread->m_bInitFinished);
}

// The first card is rejected while its PIN check still waits. The wait has to end at once without
// asking that card for anything, and the next card must go through a wait of its own.
void tst_DeviceMgrServiceSim::cardGoneWhileWaitingStopsPromptlyAndTheNextCardWaitsAgain()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    // Present and active but not ready, the combination that keeps the thread polling.
    OrvaSim::setPlatformWwan(true, false, true);
    // A pause far longer than a second: only a stop that cuts it short
    // ends the thread in time.
    new DeviceMgrWin7Thread(60000);

    OrvaSim::DeviceModel first = card(QStringLiteral("Card A"), 3);
    first.pinEnabled = true;
    OrvaSim::plugDevice(first);
    settle();
    QVERIFY(service->m_pWin7Thread);
    // Waits until the thread has asked the platform at least once, so the rejection meets a wait
    // that is truly under way.
    QTRY_VERIFY(OrvaSim::callCount("ORVA_DevSrv_IsWWanServiceActive") >= 1);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(OrvaSim::rejectDevice(QStringLiteral("Card A")));
    settle();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(service->m_pWin7Thread->isFinished());
    // The mark must stay unset after an aborted wait, or the next card would be taken as already
    // waited for.
    QVERIFY(!service->m_pWin7Thread->m_bInitFinished);
    // The card's PIN was never asked for.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus"), 0);
    QVERIFY(shownCodeWindows().isEmpty());

    // The next card's PIN request starts the wait again; it ends this time.
    OrvaSim::setPlatformWwan(true, true, true);
    OrvaSim::DeviceModel second = card(QStringLiteral("Card B"), 4);
    second.pinEnabled = true;
    OrvaSim::plugDevice(second);
    settle();
    QPointer<QWidget> dialog;
    QTRY_VERIFY((dialog = visibleWindow(kVerifyPinWindow)));
    QTest::qWait(100);
    settle();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_VERIFY);
}

// Covers both orders: the WWAN service coming up after the quit has begun, and a finished signal
// that is still in the queue at that time. Neither may read the PIN status.
void tst_DeviceMgrServiceSim::quitWhileWaitingChecksNothing()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::setPlatformWwan(true, false, true);
    new DeviceMgrWin7Thread(20);

    OrvaSim::DeviceModel model = card(QStringLiteral("Card A"), 3);
    model.pinEnabled = true;
    OrvaSim::plugDevice(model);
    settle();
    QTRY_VERIFY(OrvaSim::callCount("ORVA_DevSrv_IsWWanServiceActive") >= 1);

    // What QCoreApplication emits on its way out; the WWAN service comes
    // up just then.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    // Set after the quit signal, so the platform would now satisfy the wait if the thread still
    // polled it.
    OrvaSim::setPlatformWwan(true, true, true);
    QTRY_VERIFY(service->m_pWin7Thread->isFinished());
    QTest::qWait(100);
    settle();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus"), 0);

    // A signal already queued when the quit began checks nothing either.
    QVERIFY(QMetaObject::invokeMethod(service->m_pWin7Thread, "deviceInitFinished", Qt::QueuedConnection));
    settle();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus"), 0);
    QVERIFY(shownCodeWindows().isEmpty());
}

// ---------------------------------------------------------------------------
// IsValidSim

void tst_DeviceMgrServiceSim::validSimNeedsAnUnlockedCard_data()
{
    QTest::addColumn<int>("simState");
    QTest::addColumn<int>("cardState");
    QTest::addColumn<bool>("validPin");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ROM SIM, not locked, PIN owed") << 240 << int(CARDLOCK_NOT_LOCKED) << false << true;
    QTest::newRow("ROM SIM, locked") << 240 << int(CARDLOCK_LOCKED) << true << false;
    QTest::newRow("SIM, not locked, PIN owed") << 1 << int(CARDLOCK_NOT_LOCKED) << false << false;
    QTest::newRow("SIM, not locked, PIN given") << 1 << int(CARDLOCK_NOT_LOCKED) << true << true;
}

void tst_DeviceMgrServiceSim::validSimNeedsAnUnlockedCard()
{
    QFETCH(int, simState);
    QFETCH(int, cardState);
    QFETCH(bool, validPin);
    QFETCH(bool, valid);

    CDeviceMgrService* service = startWithCard();
    QVERIFY(service);
    // Sent first because handling it rewrites the PIN flag too; the card state and the flag are
    // therefore set only after it has settled.
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({quint32(simState)}));
    settle();
    QCOMPARE(service->m_ensimState.load(), simState);
    service->m_enCardState = cardState;
    service->m_bValidPinState = validPin;
    QCOMPARE(service->IsValidSim(), valid);

    // No card, no valid SIM, whatever the flags say.
    OrvaSim::unplugDevice(QStringLiteral("Card A"));
    settle();
    // Handling the removal may have changed these values, so they are set again. Even in the rows
    // that were valid above, the lack of a card is then the only thing left to make the answer
    // false.
    service->m_enCardState = cardState;
    service->m_bValidPinState = validPin;
    service->m_ensimState = simState;
    QVERIFY(!service->IsValidSim());
}

QTEST_MAIN(tst_DeviceMgrServiceSim)
#include "tst_DeviceMgrServiceSim.moc"
