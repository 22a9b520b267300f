// The device manager service following real SDK event sequences: a card
// plugged, switched, rejected, removed, a system-mode change, the radio
// commands, and the notifications the host receives for each, in order.
// Events come from the SDK stand-in's own thread.
#include "DevCheckFPThread.h"
#include "DeviceMgrChooseDevice.h"
#include "DeviceMgrService.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QWidget>

#include <atomic>
#include <thread>

namespace {

using HostFixture::card;
using HostFixture::words;

using Codes = QList<unsigned int>;

// Returns the plugin keys the service asked the host about, in call order and with duplicates
// kept, so a test can compare the exact sequence. Calls recorded before the last
// HostStub::clearCalls are gone, which lets a test look at one event alone. It walks the recorded
// container calls and takes the first argument of each NeedReloadPlugins.
QStringList reloadKeys()
{
    QStringList keys;
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("Container"))) {
        if (call.operation == QLatin1String("NeedReloadPlugins"))
            keys << call.args.value(0).toString();
    }
    return keys;
}

// Settings come back as text, so the tests compare product types with "0" and "1" and flags with
// "false", not with numbers or bools.
QString setting(const char* group, const char* key)
{
    return CommonUtils::GetSettings(QLatin1String(group), QLatin1String(key));
}

using HostFixture::visibleWindow;

} // namespace

class tst_DeviceMgrServiceEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void plugNotifiesTheHostInOrder();
    void plugReloadsThePluginsOfTheNewDevice();
    void frameShownLaterPicksUpTheAttachedCard();
    void switchToAnotherCardNotifiesChangeAndReloads();
    void rejectedCardIsNoLongerAvailable();
    void removalTellsOnlyTheMiniFrame();
    // Qt Test pairs a function with its table by name: the slot ending in _data runs first, and
    // the test then runs once per row. Renaming one of the two without the other breaks the pair.
    void systemModeChangeJudgesTheSim_data();
    void systemModeChangeJudgesTheSim();
    void pinCheckIsHeldOffWhileTheSystemModeChanges();
    void secondInvalidSimReportOpensNoSecondBox();
    void initSuccessReloadsByImsiThenFirstMatchingGroup();
    void initSuccessBeforeAnyNotificationStillChecksSimGroups();
    void initSuccessBeforeTheFrameReloadsNothing();
    void initSuccessWithoutMiniFrameSendsNo581();
    void initEventsAfterShutdownFlagAreDropped();
    void eachSimStateEventKeepsItsOwnWord();
    void eachFingerprintReportKeepsItsOwnWord();
    void fingerprintThreadBelongsToTheGuiThread();
    void deviceChangeLiftsTheFingerprintLock_data();
    void deviceChangeLiftsTheFingerprintLock();
    void changeHandledAfterTheNextCardLockedKeepsThatLock_data();
    void changeHandledAfterTheNextCardLockedKeepsThatLock();
    void radioCommandsReportToTheHost_data();
    void radioCommandsReportToTheHost();
    void offlineAndDetachFollowTheCustomisation_data();
    void offlineAndDetachFollowTheCustomisation();
    void deviceQueriesReadTheSdk_data();
    void deviceQueriesReadTheSdk();
    void powerReportIsBroadcastWithItsStatus();
    void unknownNotificationChangesNothing();
    void releaseUnregistersBeforeFreeing();
    void destroyWhileCallbacksRunIsSafe();
    void cardThatWentLeavesNoStateBehind_data();
    void cardThatWentLeavesNoStateBehind();
    void chooserOpensForTwoOrMoreDevices_data();
    void chooserOpensForTwoOrMoreDevices();
    void chooserIsRefilledWhenTheListChanges();
    void frameShownWithoutACurrentCardOffersTheChooser();
    void closingPopupsKeepsTheChooserUnlessAsked();
    void detectedCardShowsTheInformationDialog();
    void rejectedCardSaysSoInTheInformationDialog();

private:
    // With frameShown false the service is initialised and has its window, but has not been told
    // that the frame is up; several tests need exactly that state. The result is null when
    // initialisation fails, so callers verify it before use.
    CDeviceMgrService* startService(bool frameShown = true);
    // Returns every code since init() created the host, not only those that arrived during this
    // call.
    QList<unsigned int> settle();

    // Held as a member because the plugin folder has to exist for all tests; QTemporaryDir deletes
    // it together with the test object.
    QTemporaryDir m_dir;
    // Created anew in init() and released in cleanup(), so the recorded codes start empty for each
    // test and each data row.
    HostFixture::RecordingServices m_host;
};

void tst_DeviceMgrServiceEvents::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No rule file in the plugin folder: every SIM group matches.
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServiceEvents::init()
{
    HostStub::reset();
    OrvaSim::reset();
    // The service writes values such as ProductType and IsMultiMode to this file. Left in place, a
    // value from an earlier test could satisfy a check here. The result is ignored because the
    // file need not exist yet.
    QFile::remove(HostStub::settingsFile());
    m_host.create(QSize(640, 480));
}

void tst_DeviceMgrServiceEvents::cleanup()
{
    CDeviceMgrService::Destroy();
    OrvaSim::reset();
    OrvaSim::waitForEvents();
    HOSTFIXTURE_COMPARE_NO_SDK_CALLBACKS();
    m_host.release();
    HostStub::reset();
    // Polls instead of checking once, because widgets deleted later go away only when the event
    // loop runs. A window left over here could be found by object name in the next test.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Reports failure through a null pointer, since QVERIFY returns without a value and so cannot be
// used in a function that has a result.
CDeviceMgrService* tst_DeviceMgrServiceEvents::startService(bool frameShown)
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    if (!service || !service->Init())
        return nullptr;
    QRect rect;
    service->ShowWindow(m_host.frame, rect);
    // 258 is the notification that tells the service the frame is shown. It is sent after
    // ShowWindow, and tests that start without it can send it themselves later.
    if (frameShown)
        service->Notify(258, 0, 0);
    return service;
}

// Waits until the SDK has delivered everything and the GUI thread has
// handled what it queued; returns the notifications sent so far.
QList<unsigned int> tst_DeviceMgrServiceEvents::settle()
{
    // Waiting comes first: once the SDK thread has run its callbacks, all they queued for the GUI
    // thread is there to be delivered below. In the other order a late callback could queue work
    // that is still unhandled when the codes are read. Work passed on by a further thread, such as
    // the fingerprint thread, is not covered, so those tests poll with QTRY_VERIFY.
    OrvaSim::waitForEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return m_host.notify->codes();
}

void tst_DeviceMgrServiceEvents::plugNotifiesTheHostInOrder()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);

    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    // Device active (4102), then initialisation success (581).
    QCOMPARE(settle(), Codes({4102, 581}));
    QVERIFY(service->m_bDeviceAvialable);
    QCOMPARE(service->m_strDeviceName, QStringLiteral("Card A"));
    QCOMPARE(int(service->m_enProductType), int(PRODUCT_TYPE_WCDMA));
    // The product type is stored as its number: "0" for WCDMA here, "1" for CDMA in the tests that
    // plug such a card.
    QCOMPARE(setting("Device", "ProductType"), QStringLiteral("0"));
    QCOMPARE(setting("Device", "IsMultiMode"), QStringLiteral("false"));
    QVERIFY(service->m_bValidPinState);
    QCOMPARE(service->m_enCardState, int(CARDLOCK_NOT_LOCKED));
}

void tst_DeviceMgrServiceEvents::plugReloadsThePluginsOfTheNewDevice()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    // The answer must be in place before the card is plugged, because the service asks while it
    // handles the plug. It is also what makes the difference to the previous test: the same card
    // without this answer gives 4102 and 581 but no 585.
    HostStub::setReloadAnswer(QStringLiteral("Card A"), true, {QStringLiteral("P1")}, {QStringLiteral("P2")});

    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    // The reload of the device's plugins (585) comes before 4102.
    QCOMPARE(settle(), Codes({585, 4102, 581}));
    QVERIFY(reloadKeys().contains(QStringLiteral("Card A")));
}

void tst_DeviceMgrServiceEvents::frameShownLaterPicksUpTheAttachedCard()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::DeviceModel cdma = card(QStringLiteral("Card C"), 4, PRODUCT_TYPE_CDMA);
    OrvaSim::plugDevice(cdma);
    settle();
    // Without the frame the plug is handled, but the host is not asked about any plugins; that
    // question waits for the frame.
    QVERIFY(reloadKeys().isEmpty());
    HostStub::setReloadAnswer(QStringLiteral("Card C"), true, {}, {});

    // No settle() follows: the service catches up inside Notify, so name, type, setting and reload
    // can be checked as soon as it returns.
    service->Notify(258, 0, 0);
    QCOMPARE(service->m_strDeviceName, QStringLiteral("Card C"));
    QCOMPARE(int(service->m_enProductType), int(PRODUCT_TYPE_CDMA));
    QCOMPARE(setting("Device", "ProductType"), QStringLiteral("1"));
    QVERIFY(reloadKeys().contains(QStringLiteral("Card C")));
}

void tst_DeviceMgrServiceEvents::switchToAnotherCardNotifiesChangeAndReloads()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    // Plugging a second card does not make it the current one. Card A stays current until the
    // switch below, which is why it is later expected as the last device.
    OrvaSim::plugDevice(card(QStringLiteral("Card B"), 5, PRODUCT_TYPE_CDMA));
    settle();
    HostStub::clearCalls();
    // Taken after settle(), so the codes of both plugs lie before this index and mid(before) holds
    // only those of the switch.
    const int before = m_host.notify->codes().size();

    QVERIFY(OrvaSim::switchToDevice(QStringLiteral("Card B")));
    const QList<unsigned int> sent = settle().mid(before);
    // Change begin, the old card let go, the new one's plugins reloaded
    // (forced: its type differs), active and initialised, change end.
    QCOMPARE(sent, Codes({583, 579, 585, 4102, 581, 584}));
    QCOMPARE(service->m_strLastDeviceName, QStringLiteral("Card A"));
    QCOMPARE(int(service->m_enLastProductType), int(PRODUCT_TYPE_WCDMA));
    QCOMPARE(service->m_strDeviceName, QStringLiteral("Card B"));
    QCOMPARE(setting("Device", "ProductType"), QStringLiteral("1"));
    QVERIFY(service->m_bDeviceAvialable);
    // A new name reloads its plugins; the type changed from 0 to 1, so the
    // reload is forced (its list is asked for although not needed).
    QVERIFY(reloadKeys().contains(QStringLiteral("Card B")));
    // Collected over all container calls, since the question about Card B may stand anywhere among
    // them. No reload answer was set in this test, so the 585 above comes from the forced reload
    // and not from the host saying one is needed.
    bool listAsked = false;
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("Container")))
        listAsked |= call.operation == QLatin1String("GetReloadPluginList") &&
                     call.args.value(0).toString() == QLatin1String("Card B");
    QVERIFY(listAsked);
}

void tst_DeviceMgrServiceEvents::rejectedCardIsNoLongerAvailable()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    settle();
    const int before = m_host.notify->codes().size();
    // Both flags are set to the opposite of what is expected afterwards, so the checks below pass
    // only if the rejection itself resets them.
    service->m_bSysmodeChanging = true;
    service->m_bValidSim = false;

    // The rejection carries an empty device list, and the service's cached list must follow it
    // down to zero devices.
    OrvaSim::emitEvent(OrvaSim::Channel::MultiDevice, ORVA_EVENT_DEV_REJECT,
                       OrvaSim::deviceListData(QList<OrvaSim::DeviceModel>()));
    QCOMPARE(settle().mid(before), Codes({579}));
    QVERIFY(!service->m_bDeviceAvialable);
    // A valid SIM is the resting state: the flag returns to true so that the next card is not
    // refused because of the one that went. The PIN state goes the other way and has to be
    // established again.
    QVERIFY(service->m_bValidSim);
    QVERIFY(!service->m_bValidPinState);
    QVERIFY(!service->m_bSysmodeChanging);
    QCOMPARE(service->m_strLastDeviceName, QStringLiteral("Card A"));
    QCOMPARE(service->m_pUILogic.load()->cachedDeviceList().nDevNum, 0);
}

void tst_DeviceMgrServiceEvents::removalTellsOnlyTheMiniFrame()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    settle();
    // Written as true beforehand so that the "false" checked below must come from the removal and
    // not from the plug. The recorded calls are cleared after that, so the menu updates listed at
    // the end belong to the removal alone.
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("IsMultiMode"), QStringLiteral("true"));
    HostStub::clearCalls();
    const int before = m_host.notify->codes().size();

    OrvaSim::unplugDevice(QStringLiteral("Card A"));
    QCOMPARE(settle().mid(before), Codes({582}));
    const QList<HostStub::HostCall> calls = HostStub::calls(QStringLiteral("Notify"));
    // The notification is addressed to the mini frame by its class ID, so the last recorded
    // operation is SendNotification with that ID as its first argument.
    QCOMPARE(calls.last().operation, QStringLiteral("SendNotification"));
    QCOMPARE(calls.last().args.value(0).toString(), QStringLiteral(CLSID_MINIFRAME));
    QCOMPARE(setting("Device", "IsMultiMode"), QStringLiteral("false"));
    QCOMPARE(service->m_pUILogic.load()->cachedDeviceList().nDevNum, 0);
    // The menu operations are compared as a whole list: a missing, additional or reordered update
    // fails the test.
    QStringList menu;
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("MainMenu")))
        menu << call.operation;
    QCOMPARE(menu, QStringList({QStringLiteral("UpdatePINMenu"), QStringLiteral("UpdateRFMenu"),
                                QStringLiteral("UpdateDeviceMenu")}));
}

// status is what the SDK call returns and state the word it hands out. The remaining columns are
// what the service must send and remember.
void tst_DeviceMgrServiceEvents::systemModeChangeJudgesTheSim_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("state");
    QTest::addColumn<Codes>("sent");
    QTest::addColumn<bool>("validSim");
    QTest::addColumn<bool>("validPin");
    QTest::addColumn<bool>("invalidAfterChange");

    QTest::newRow("valid SIM") << 0 << 1 << Codes({4101}) << true << false << false;
    QTest::newRow("locked SIM is still a SIM") << 0 << 254 << Codes({4101}) << true << false << false;
    // Of all these rows only 240 also makes the PIN state valid; the ordinary states 1 and 254
    // leave it false.
    QTest::newRow("ROM SIM") << 0 << 240 << Codes({4101}) << true << true << false;
    // State 0 gives 579 before 4101 and is remembered as a SIM found invalid during the change.
    // The states 255, 256 and -5 take the same path, so values outside the known range count as no
    // usable SIM.
    QTest::newRow("no SIM") << 0 << 0 << Codes({579, 4101}) << false << false << true;
    QTest::newRow("not present") << 0 << 255 << Codes({579, 4101}) << false << false << true;
    QTest::newRow("beyond the states") << 0 << 256 << Codes({579, 4101}) << false << false << true;
    QTest::newRow("negative word") << 0 << -5 << Codes({579, 4101}) << false << false << true;
    // The state offered is a good one, 1, but the call fails, so it must not be believed. The SIM
    // is not valid, yet nothing was learned about it either: no 579 is sent and no invalid SIM is
    // remembered.
    QTest::newRow("state unreadable") << -1 << 1 << Codes({4101}) << false << false << false;
}

void tst_DeviceMgrServiceEvents::systemModeChangeJudgesTheSim()
{
    QFETCH(int, status);
    QFETCH(int, state);
    QFETCH(Codes, sent);
    QFETCH(bool, validSim);
    QFETCH(bool, validPin);
    QFETCH(bool, invalidAfterChange);

    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(card(QStringLiteral("Card C"), 3, PRODUCT_TYPE_CDMA));
    settle();
    const int before = m_host.notify->codes().size();
    // Starts from the opposite of the expected value. In the "valid SIM" row the flag begins as
    // false and must be turned to true by the event; in the "no SIM" row it begins as true.
    service->m_bValidSim = !validSim;
    service->m_bValidPinState = false;

    OrvaSim::scriptCall("ORVA_DevSrv_GetSimStatus", status, 1, {{QStringLiteral("state"), state}});
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
    QCOMPARE(settle().mid(before), sent);
    QVERIFY(service->m_bSysmodeChanging);
    QCOMPARE(service->m_bValidSim, validSim);
    QCOMPARE(service->m_bValidPinState, validPin);
    QCOMPARE(service->m_bSimInvalidWhenSysmodeChange, invalidAfterChange);
    QCOMPARE(int(service->m_enProductType), int(PRODUCT_TYPE_CDMA));
    // When the call failed there is no state to compare, so the stored word is checked only for a
    // successful read.
    if (status == 0)
        QCOMPARE(int(service->m_ensimState), state);
}

void tst_DeviceMgrServiceEvents::pinCheckIsHeldOffWhileTheSystemModeChanges()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    settle();

    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
    settle();
    // Cleared after the mode change has been handled, so that the two counts below cover nothing
    // but the two requests.
    OrvaSim::resetCallCounts();
    // Neither request reads the card while the mode changes.
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CARDLOCK);
    settle();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetCardLockStatus"), 0);

    // Initialisation finished: the next PIN and network-lock requests are
    // checked.
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INIT_FINISH);
    settle();
    QVERIFY(!service->m_bSysmodeChanging);
    OrvaSim::resetCallCounts();
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CARDLOCK);
    settle();
    // Only the fact that the card is read again matters; the number of reads per request is left
    // open.
    QVERIFY(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus") > 0);
    QVERIFY(OrvaSim::callCount("ORVA_DevSrv_GetCardLockStatus") > 0);
}

void tst_DeviceMgrServiceEvents::secondInvalidSimReportOpensNoSecondBox()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    QSignalSpy spy(service, &CDeviceMgrService::signalSIMframelaunched);

    // The first report's box, answered once open.
    HostStub::queueMessageBoxAnswer(0);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_UIM_INVALID);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_SIM_INVALID);
    settle();
    QVERIFY(!service->m_bValidSim);
    QCOMPARE(spy.count(), 1);
    // The UIM report came first, so the one signal carries the CDMA type. The SIM report that
    // follows finds the SIM already marked invalid and adds no signal.
    QCOMPARE(spy.at(0).at(0).value<ORVA_EN_PRODUCT_TYPE>(), PRODUCT_TYPE_CDMA);
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 0);
}

void tst_DeviceMgrServiceEvents::initSuccessReloadsByImsiThenFirstMatchingGroup()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::DeviceModel model = card(QStringLiteral("Card A"), 3);
    model.imsi = QStringLiteral("262019876543210");
    OrvaSim::plugDevice(model);
    settle();
    // Group names and answers are set only after the plug has been handled, so the initialisation
    // success that belongs to the plug does not use them. The event sent below is the first to see
    // them.
    HostStub::setGIDGroupNames({QStringLiteral("first"), QStringLiteral("second")});
    HostStub::setReloadAnswer(QStringLiteral("IMSI262019876543210"), true, {}, {QStringLiteral("Op")});
    HostStub::setReloadAnswer(QStringLiteral("GIDfirst"), true, {}, {});
    HostStub::clearCalls();
    const int before = m_host.notify->codes().size();

    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_INIT_SUCCESS);
    // Without a rule file every group matches: only the first one counts.
    QCOMPARE(settle().mid(before), Codes({585, 585, 581}));
    QCOMPARE(reloadKeys(), QStringList({QStringLiteral("IMSI262019876543210"), QStringLiteral("GIDfirst")}));
}

void tst_DeviceMgrServiceEvents::initSuccessBeforeAnyNotificationStillChecksSimGroups()
{
    // Nothing has fetched the plugin container yet when initialisation
    // success is the first event: it fetches it itself.
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    // This is the precondition of the test: showing the frame must not have fetched the container.
    // If that ever changes, the event below no longer proves that the service fetches it by
    // itself.
    QVERIFY(!service->m_pPluginContainer);
    HostStub::setGIDGroupNames({QStringLiteral("first")});

    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_INIT_SUCCESS);
    settle();
    QVERIFY(service->m_pPluginContainer);
    // No card is plugged, so there is no IMSI key in the list, only the group key.
    QCOMPARE(reloadKeys(), QStringList({QStringLiteral("GIDfirst")}));
}

void tst_DeviceMgrServiceEvents::initSuccessBeforeTheFrameReloadsNothing()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    HostStub::setGIDGroupNames({QStringLiteral("first")});
    // The host hears of the card even without a frame; only the plugin questions are left out. The
    // IMSI is not read either, as the call count below shows.
    QCOMPARE(settle(), Codes({4102, 581}));
    QVERIFY(reloadKeys().isEmpty());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetImsiInfo"), 0);
}

void tst_DeviceMgrServiceEvents::initSuccessWithoutMiniFrameSendsNo581()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    // Both steps are needed and come before the plug: the host reports the mini style while no
    // mini frame plugin is registered. The service then has no receiver for 581, but 4102 still
    // goes out and the card still counts as available.
    HostStub::setFrameStyle(CommonUtils::FRAME_STYLE_MINI);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_MINIFRAME), NUM_MINIFRAME);

    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    QCOMPARE(settle(), Codes({4102}));
    QVERIFY(service->m_bDeviceAvialable);
}

void tst_DeviceMgrServiceEvents::initEventsAfterShutdownFlagAreDropped()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    // Set before the events are emitted, so the callbacks already find it. One event goes through
    // each of two channels, and neither may send a code or change a flag.
    CommonUtils::SetShutDownFlag();
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_FP_LOCK);
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_ACTIVE);
    QVERIFY(settle().isEmpty());
    QVERIFY(!service->m_bFPLocked);
    QVERIFY(!service->m_bDeviceAvialable);
    HostStub::clearShutDownFlag();
}

void tst_DeviceMgrServiceEvents::eachSimStateEventKeepsItsOwnWord()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);

    const int before = m_host.notify->codes().size();
    // Both callbacks have run before the GUI thread handles the first one.
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({0}));
    // If the handlers read one shared word, the first event would also be judged by 240 and the
    // result would be 578 three times. The expected 579, 578, 578 shows that each event travels
    // with its own data.
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({240}));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE);
    const QList<unsigned int> sent = settle().mid(before);
    QCOMPARE(int(service->m_ensimState), 240);
    // State 0 is a SIM not ready, 240 a ready one; the event without data
    // goes by the last state the device reported.
    QCOMPARE(sent, QList<unsigned int>({579, 578, 578}));
}

void tst_DeviceMgrServiceEvents::eachFingerprintReportKeepsItsOwnWord()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);

    // Opens the lock window through the signal alone; no fingerprint lock event is sent, so no
    // lock is involved in this test.
    emit service->signalFplockOnmainframelaunched();
    QTRY_VERIFY(service->m_pFPLockDlg && service->m_pFPLockDlg->isVisible());

    // A good image closes the lock window; the bad one after it finds none.
    // Read with the second report's word, both would keep the window open.
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_FP_VERIFY_IND, words({VERIFYIND_GOOD_IMAGE}));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_FP_VERIFY_IND, words({4}));
    settle();
    QCOMPARE(int(service->m_enVerifyIndState), 4);
    // Either outcome is accepted, a window already deleted or one only hidden. The pointer is
    // tested first so that a deleted one is not used.
    QVERIFY(!service->m_pFPLockDlg || !service->m_pFPLockDlg->isVisible());
}

void tst_DeviceMgrServiceEvents::fingerprintThreadBelongsToTheGuiThread()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_FP_LOCK);
    settle();
    DevCheckFPThread* thread = service->m_pDevCheckFPThread.load();
    QVERIFY(thread);
    // Created on the SDK's thread, yet its signals and its deletion are
    // the GUI thread's.
    QCOMPARE(thread->thread(), QCoreApplication::instance()->thread());
    QVERIFY(thread->m_bFPLock);
    // The lock event leaves the holding thread at once, on its own thread.
    QTRY_VERIFY(service->m_bFPLocked);
    // Held until the lock lifts; then the empty loop ends.
    thread->FPUnLock();
    // A QThread must have finished before it is deleted, so the test waits for its end, at most
    // 5000 ms, before cleanup() destroys the service.
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 5000);
}

// Each of the three ways a card can go is tried with and without the frame, since the lock window
// exists only when the frame is shown.
void tst_DeviceMgrServiceEvents::deviceChangeLiftsTheFingerprintLock_data()
{
    QTest::addColumn<bool>("frameShown");
    QTest::addColumn<int>("event");

    QTest::newRow("reject, frame shown") << true << ORVA_EVENT_DEV_REJECT;
    QTest::newRow("reject, no frame") << false << ORVA_EVENT_DEV_REJECT;
    QTest::newRow("switch, frame shown") << true << ORVA_EVENT_DEV_SWITCH;
    QTest::newRow("switch, no frame") << false << ORVA_EVENT_DEV_SWITCH;
    QTest::newRow("removal, frame shown") << true << ORVA_EVENT_DEV_DEVICE_INVALID;
    QTest::newRow("removal, no frame") << false << ORVA_EVENT_DEV_DEVICE_INVALID;
}

void tst_DeviceMgrServiceEvents::deviceChangeLiftsTheFingerprintLock()
{
    QFETCH(bool, frameShown);
    QFETCH(int, event);

    CDeviceMgrService* service = startService(frameShown);
    QVERIFY(service);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_FP_LOCK);
    settle();
    DevCheckFPThread* thread = service->m_pDevCheckFPThread.load();
    QVERIFY(thread);
    QVERIFY(thread->m_bFPLock);
    // The holding thread hands the lock event on from its own thread.
    QTRY_VERIFY(service->m_bFPLocked);
    // The lock itself holds in both cases; the frame decides only whether the user sees a window
    // for it.
    QCOMPARE(visibleWindow("DeviceMgrUI_fplockInfoDlg") != nullptr, frameShown);

    // A removal arrives on the initialisation channel, a rejection or switch on the multi-device
    // channel. Of these only the rejection carries data, an empty device list.
    if (event == ORVA_EVENT_DEV_DEVICE_INVALID)
        OrvaSim::emitEvent(OrvaSim::Channel::DevInit, event);
    else
        OrvaSim::emitEvent(OrvaSim::Channel::MultiDevice, event,
                           event == ORVA_EVENT_DEV_REJECT
                               ? OrvaSim::deviceListData(QList<OrvaSim::DeviceModel>())
                               : QByteArray());
    settle();
    // The thread's own flag is lifted by the time settle() returns, so it is checked at once. The
    // service's flag may follow a moment later, so that check polls.
    QVERIFY(!thread->m_bFPLock);
    // A removal goes out behind the start-up events the lock held.
    QTRY_VERIFY(!service->m_bFPLocked);
    QVERIFY(!service->m_bFPDeferredInit);
    QVERIFY(!visibleWindow("DeviceMgrUI_fplockInfoDlg"));
}

void tst_DeviceMgrServiceEvents::changeHandledAfterTheNextCardLockedKeepsThatLock_data()
{
    QTest::addColumn<int>("event");
    QTest::newRow("removal") << ORVA_EVENT_DEV_DEVICE_INVALID;
    QTest::newRow("reject") << ORVA_EVENT_DEV_REJECT;
    QTest::newRow("switch") << ORVA_EVENT_DEV_SWITCH;
}

void tst_DeviceMgrServiceEvents::changeHandledAfterTheNextCardLockedKeepsThatLock()
{
    QFETCH(int, event);
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    // The old card's going and the next card's lock both pass the SDK's
    // callbacks before the GUI thread handles the change.
    if (event == ORVA_EVENT_DEV_DEVICE_INVALID)
        OrvaSim::emitEvent(OrvaSim::Channel::DevInit, event);
    else
        OrvaSim::emitEvent(OrvaSim::Channel::MultiDevice, event,
                           event == ORVA_EVENT_DEV_REJECT
                               ? OrvaSim::deviceListData(QList<OrvaSim::DeviceModel>())
                               : QByteArray());
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_FP_LOCK);
    // Waits without running the GUI thread's events, so the card change and the new lock are both
    // through their callbacks before either is handled. The settle() after it then handles the
    // change while the next card is already locked.
    OrvaSim::waitForEvents();
    settle();

    DevCheckFPThread* thread = service->m_pDevCheckFPThread.load();
    QVERIFY(thread);
    // The change belongs to the card before, so it must leave the new lock, its thread and its
    // window alone.
    QTRY_VERIFY(service->m_bFPLocked);
    QVERIFY(thread->m_bFPLock);
    QTRY_VERIFY(visibleWindow("DeviceMgrUI_fplockInfoDlg"));
}

// The result column counts only for switching on, because DisableRF returns nothing that is
// compared; its zero in the "off" rows is never read.
void tst_DeviceMgrServiceEvents::radioCommandsReportToTheHost_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<int>("sdkStatus");
    QTest::addColumn<int>("result");
    QTest::addColumn<Codes>("sent");

    QTest::newRow("on") << true << true << 0 << 0 << Codes({577});
    QTest::newRow("on without a main menu") << true << false << 0 << 0 << Codes();
    QTest::newRow("on refused by the device") << true << true << -1 << int(DEVMGR_FAILED) << Codes();
    QTest::newRow("off") << false << true << 0 << 0 << Codes({576});
    QTest::newRow("off without a main menu") << false << false << 0 << 0 << Codes();
    QTest::newRow("off refused by the device") << false << true << -1 << 0 << Codes();
}

void tst_DeviceMgrServiceEvents::radioCommandsReportToTheHost()
{
    QFETCH(bool, enable);
    QFETCH(bool, menu);
    QFETCH(int, sdkStatus);
    QFETCH(int, result);
    QFETCH(Codes, sent);

    // Done before the service starts, so that it cannot have picked up the main menu earlier.
    if (!menu)
        HostStub::unregisterPlugin(QStringLiteral(CLSID_MAINMENU), NUM_MAINMENU);
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::DeviceModel model = card(QStringLiteral("Card A"), 3);
    // The radio starts in the opposite state, so the command has something to change: 0 before
    // switching on, 1 before switching off.
    model.rfState = enable ? 0 : 1;
    OrvaSim::plugDevice(model);
    settle();
    HostStub::clearCalls();
    const int before = m_host.notify->codes().size();
    OrvaSim::scriptCall("ORVA_DevSrv_SetRFSwitch", sdkStatus);

    if (enable)
        QCOMPARE(service->EnableRF(), result);
    else
        service->DisableRF();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_SetRFSwitch"), 1);
    QCOMPARE(m_host.notify->codes().mid(before), sent);
    // The menu update and the notification go together. A row that sends 577 or 576 also makes one
    // menu call; a refused command or a missing menu gives neither.
    QCOMPARE(HostStub::calls(QStringLiteral("MainMenu")).size(), sent.isEmpty() ? 0 : 1);
    QCOMPARE(service->m_iLastRFSwState, -1);
}

void tst_DeviceMgrServiceEvents::offlineAndDetachFollowTheCustomisation_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("calls");

    QTest::newRow("offline allowed") << "offline"
                                     << "yes" << 1;
    QTest::newRow("offline not allowed") << "offline"
                                         << "no" << 0;
    QTest::newRow("offline not set") << "offline"
                                     << "" << 0;
    // "Y" permits the command just as "yes" does above, while "no" and an unset value do not.
    QTest::newRow("detach allowed") << "detach"
                                    << "Y" << 1;
    QTest::newRow("detach not allowed") << "detach"
                                        << "no" << 0;
}

void tst_DeviceMgrServiceEvents::offlineAndDetachFollowTheCustomisation()
{
    QFETCH(QString, command);
    QFETCH(QString, setting);
    QFETCH(int, calls);

    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    settle();
    const bool offline = command == QLatin1String("offline");
    // Each command has its own key in the customize group: imsi_detach for going offline,
    // gprs_detach for detaching. The value is written after the service has started, so it must be
    // read when the command is given.
    CommonUtils::SetSettings(QStringLiteral("customize"),
                             offline ? QStringLiteral("imsi_detach") : QStringLiteral("gprs_detach"),
                             setting);
    const int before = m_host.notify->codes().size();

    if (offline)
        service->SetOffline();
    else
        service->DetatchGPRS();
    QCOMPARE(OrvaSim::callCount(offline ? "ORVA_DevSrv_SetOffline" : "ORVA_NetSrv_SetPSState"), calls);
    const OrvaSim::DeviceModel now = OrvaSim::currentDevice();
    // The card itself must agree with the call count. When allowed, it is offline or no longer
    // attached; when not allowed, offline is still false and psAttached still true, so both sides
    // are false.
    QCOMPARE(offline ? now.offline : !now.psAttached, calls == 1);
    QCOMPARE(m_host.notify->codes().size(), before);
}

void tst_DeviceMgrServiceEvents::deviceQueriesReadTheSdk_data()
{
    QTest::addColumn<int>("callStatus");
    QTest::addColumn<int>("deviceStatus");
    QTest::addColumn<bool>("available");

    QTest::newRow("available") << 0 << int(DEVICE_STATUS_AVAILABLE) << true;
    QTest::newRow("attached") << 0 << int(DEVICE_STATUS_ATTACHED) << true;
    QTest::newRow("initialising") << 0 << int(DEVICE_STATUS_INITIALIZING) << false;
    QTest::newRow("none") << 0 << int(DEVICE_STATUS_NONE) << false;
    // The scripted status would count as available, so only the failed call can make the answer
    // false.
    QTest::newRow("call fails") << -1 << int(DEVICE_STATUS_AVAILABLE) << false;
}

void tst_DeviceMgrServiceEvents::deviceQueriesReadTheSdk()
{
    QFETCH(int, callStatus);
    QFETCH(int, deviceStatus);
    QFETCH(bool, available);

    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    // Set to the wrong value first: the query has to refresh the stored flag and not merely return
    // the right answer.
    service->m_bDeviceAvialable = !available;
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevStatus", callStatus, 1,
                        {{QStringLiteral("status"), deviceStatus}});
    QCOMPARE(service->IsDeviceAvialable(), available);
    QCOMPARE(service->m_bDeviceAvialable, available);

    OrvaSim::scriptCall("ORVA_DevSrv_DetectDevice", 0);
    service->StartDetectDevice();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_DetectDevice"), 1);
}

void tst_DeviceMgrServiceEvents::powerReportIsBroadcastWithItsStatus()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_POWER_MGR, words({3}));
    QCOMPARE(settle(), Codes({854}));
    // The word 3 from the event must arrive unchanged as the second argument of the last
    // notification call.
    QCOMPARE(HostStub::calls(QStringLiteral("Notify")).last().args.value(1).toULongLong(), 3ull);
}

void tst_DeviceMgrServiceEvents::unknownNotificationChangesNothing()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    HostStub::clearCalls();
    // 259 is the direct neighbour of the frame-shown code 258, so a range check in place of an
    // exact comparison would show here. Both codes return 0 and reach neither the frame flag nor
    // the host.
    QCOMPARE(service->Notify(259, 0, 0), 0);
    QCOMPARE(service->Notify(320, 0, 0), 0);
    QVERIFY(!service->m_bFrameShown);
    QVERIFY(HostStub::calls().isEmpty());
}

void tst_DeviceMgrServiceEvents::releaseUnregistersBeforeFreeing()
{
    // The SDK makes no call after an unregister has returned, so a logic
    // freed only after it can no longer be reached from the SDK's threads.
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    // Stays -1 if the logic is never destroyed, so the comparison at the end fails in that case as
    // well as when a callback is still registered.
    int registeredAtFree = -1;
    // The handler runs inside Destroy() at the moment the logic is freed, and so sees the
    // registrations as they are then. A count taken after Destroy() could not tell which of the
    // two came first.
    connect(service->m_pUILogic.load(), &QObject::destroyed, this, [&] {
        registeredAtFree = OrvaSim::registeredCallbacks(OrvaSim::Channel::DevInit) +
                           OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr) +
                           OrvaSim::registeredCallbacks(OrvaSim::Channel::MultiDevice);
    });
    CDeviceMgrService::Destroy();
    QCOMPARE(registeredAtFree, 0);
}

void tst_DeviceMgrServiceEvents::destroyWhileCallbacksRunIsSafe()
{
    // The SDK keeps delivering list events, which reach the device logic,
    // while the host destroys the service without unregistering first.
    // A full list keeps each callback busy in the device logic for longer.
    QList<OrvaSim::DeviceModel> cards;
    for (int i = 0; i < MAX_DEVICE_COUNT; ++i)
        cards << card(QStringLiteral("Card %1").arg(i), i);
    const QByteArray list = OrvaSim::deviceListData(cards);
    QVERIFY(!list.isEmpty());
    for (int round = 0; round < 10; ++round) {
        CDeviceMgrService* service = startService(false);
        QVERIFY(service);
        // Atomic because the feeder thread reads it while the test thread writes it.
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            while (!stop) {
                OrvaSim::emitEvent(OrvaSim::Channel::MultiDevice, ORVA_EVENT_DEV_LIST_UPDATE, list);
                OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({1}));
                std::this_thread::yield();
            }
        });
        // Makes sure events are really flowing before the service is destroyed; otherwise
        // Destroy() could finish before the feeder delivered anything.
        QTRY_VERIFY(OrvaSim::deliveredEvents().size() > 4);
        CDeviceMgrService::Destroy();
        // The feeder stops only after Destroy() has returned, since the overlap is the point of
        // the test. It is joined before the reset so that it cannot emit into the next round.
        stop = true;
        feeder.join();
        OrvaSim::reset();
        // Handles whatever the callbacks had queued for the GUI thread, so work meant for the
        // destroyed service would show its effect in this round.
        QCoreApplication::processEvents();
        QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::MultiDevice), 0);
    }
}

namespace {

// Searches top-level windows only and treats a hidden one as absent, so null covers both "not
// created" and "closed".
QDialog* visibleDialog(const char* objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(objectName) && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    }
    return nullptr;
}

// Null while the chooser is not on screen. Tests poll for it first and only then use the table.
QTableWidget* chooserTable()
{
    QDialog* dialog = visibleDialog("ChooseDevice_ExtendedDlg");
    return dialog ? dialog->findChild<QTableWidget*>(QStringLiteral("ChooseDevice_TableWidget")) : nullptr;
}

// Gives an empty string while the dialog is not visible, so a test can poll for the text with
// QTRY_COMPARE from before the dialog opens.
QString infoText()
{
    QDialog* dialog = visibleDialog("DeviceMgrUI_dialogInfoDlg");
    QLabel* label =
        dialog ? dialog->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_labelInfoLabel")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

void tst_DeviceMgrServiceEvents::cardThatWentLeavesNoStateBehind_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("rejected") << "reject";
    QTest::newRow("switched away") << "switch";
    QTest::newRow("removed") << "unplug";
}

void tst_DeviceMgrServiceEvents::cardThatWentLeavesNoStateBehind()
{
    QFETCH(QString, how);

    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::DeviceModel rom = card(QStringLiteral("Card A"), 3);
    rom.simStatus = ROMSIM;
    OrvaSim::plugDevice(rom);
    settle();
    // SIM and PIN state are set directly to known values that differ from the cleared ones, so the
    // zero and unknown values checked later must come from the card's going.
    service->m_ensimState = ROMSIM;
    service->m_enPinState = DEVMGR_PIN_READY;
    QCOMPARE(service->m_enCardState, int(CARDLOCK_NOT_LOCKED));
    QVERIFY(service->IsValidSim());
    // Only the growth of this counter matters. It has to rise with each way of losing the card,
    // whatever its value was before.
    const quint64 epoch = service->m_uDeviceEpoch;

    if (how == QLatin1String("reject"))
        OrvaSim::emitEvent(OrvaSim::Channel::MultiDevice, ORVA_EVENT_DEV_REJECT,
                           OrvaSim::deviceListData(QList<OrvaSim::DeviceModel>()));
    else if (how == QLatin1String("switch"))
        OrvaSim::emitEvent(OrvaSim::Channel::MultiDevice, ORVA_EVENT_DEV_SWITCH);
    else
        OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INVALID);
    settle();
    QVERIFY(service->m_uDeviceEpoch > epoch);
    QCOMPARE(int(service->m_ensimState), 0);
    QCOMPARE(service->m_enCardState, int(CARDLOCK_UNKNOWN));
    QCOMPARE(int(service->m_enPinState), int(DEVMGR_PIN_UNKNOWN));
    QVERIFY(!service->m_bValidPinState);
    // The SDK still answers for some card: the old card's state must not.
    QVERIFY(!service->IsValidSim());

    // Nor does an invalid SIM refuse the card that comes next.
    service->m_bValidSim = false;
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INVALID);
    settle();
    QVERIFY(service->m_bValidSim);
}

void tst_DeviceMgrServiceEvents::chooserOpensForTwoOrMoreDevices_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("opens");

    QTest::newRow("one") << 1 << false;
    QTest::newRow("two") << 2 << true;
    QTest::newRow("three") << 3 << true;
}

void tst_DeviceMgrServiceEvents::chooserOpensForTwoOrMoreDevices()
{
    QFETCH(int, devices);
    QFETCH(bool, opens);

    QVERIFY(startService());
    for (int i = 0; i < devices; ++i)
        OrvaSim::plugDevice(card(QStringLiteral("Card %1").arg(i), 3 + i));
    settle();
    if (opens) {
        QTRY_VERIFY(chooserTable());
        QCOMPARE(chooserTable()->rowCount(), devices);
        // Rows follow the order of plugging and column 1 holds the name, so row 1 is the second
        // card, "Card 1".
        QCOMPARE(chooserTable()->item(1, 1)->text(), QStringLiteral("Card 1"));
    } else {
        QVERIFY(!visibleDialog("ChooseDevice_ExtendedDlg"));
    }
}

void tst_DeviceMgrServiceEvents::chooserIsRefilledWhenTheListChanges()
{
    QVERIFY(startService());
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    OrvaSim::plugDevice(card(QStringLiteral("Card B"), 4));
    OrvaSim::plugDevice(card(QStringLiteral("Card C"), 5));
    settle();
    QTRY_VERIFY(chooserTable());
    QCOMPARE(chooserTable()->rowCount(), 3);

    OrvaSim::unplugDevice(QStringLiteral("Card B"));
    settle();
    QTRY_COMPARE(chooserTable()->rowCount(), 2);
    // Card C stood in row 2 and moves up to row 1 once Card B is gone. The name check therefore
    // proves that the rows were filled again and not just cut short at the end.
    QCOMPARE(chooserTable()->item(1, 1)->text(), QStringLiteral("Card C"));
}

void tst_DeviceMgrServiceEvents::frameShownWithoutACurrentCardOffersTheChooser()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    OrvaSim::plugDevice(card(QStringLiteral("Card B"), 4));
    settle();
    // The SDK is still busy with the current card when the frame comes up.
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevStatus", 0, -1, {{QStringLiteral("status"), 2}});
    service->Notify(258, 0, 0);
    QTRY_VERIFY(chooserTable());
    QCOMPARE(chooserTable()->rowCount(), 2);
    OrvaSim::clearScripts();
}

void tst_DeviceMgrServiceEvents::closingPopupsKeepsTheChooserUnlessAsked()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    // Opens the chooser on request with no card plugged, so the test does not depend on the device
    // list.
    service->ShowChooseDevice();
    QTRY_VERIFY(visibleDialog("ChooseDevice_ExtendedDlg"));

    service->closeAllPopups(false);
    QVERIFY(visibleDialog("ChooseDevice_ExtendedDlg"));
    service->closeAllPopups(true);
    QTRY_VERIFY(!visibleDialog("ChooseDevice_ExtendedDlg"));
}

void tst_DeviceMgrServiceEvents::detectedCardShowsTheInformationDialog()
{
    QVERIFY(startService());
    // Installed before the expected text is read, so that the test compares the real English
    // wording and not the bare identifier. The path is joined at compile time from the build
    // directory macro.
    HostStub::installTranslations(QStringLiteral(DEVMGR_BUILD_DIR "/translations/DeviceMgrUIPlugin_en.qm"));
    const QString detected = CDeviceMgrService::instance()->tr(QStringLiteral("IDS_DETECTE_DEVICE"));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_ACTIVE);
    settle();
    QTRY_COMPARE(infoText(), detected);
    HostStub::installTranslations(QString());
}

void tst_DeviceMgrServiceEvents::rejectedCardSaysSoInTheInformationDialog()
{
    QVERIFY(startService());
    OrvaSim::plugDevice(card(QStringLiteral("Card A"), 3));
    settle();
    OrvaSim::emitEvent(OrvaSim::Channel::MultiDevice, ORVA_EVENT_DEV_REJECT,
                       OrvaSim::deviceListData(QList<OrvaSim::DeviceModel>()));
    settle();
    // The expected text is asked of the service at the time of comparison, so the check holds with
    // or without a translation installed.
    QTRY_COMPARE(infoText(), CDeviceMgrService::instance()->tr(QStringLiteral("IDS_DEVICE_INVALID")));
}

// With Qt Widgets included this macro creates a QApplication, which the dialogs need, and runs the
// slots in the order they are declared. The moc include after it is required because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(tst_DeviceMgrServiceEvents)
#include "tst_DeviceMgrServiceEvents.moc"
