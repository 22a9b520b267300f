// The plugin container of the host stand-in and its recording services: what
// the plugin finds by CLSID and number, what the container answers for
// reloads, and the one ordered call log, also when written from many threads.
#include "HostControl.h"
#include "Startup.h"

#include <QtCore/QScopedPointer>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

// Joins each entry as "Service.operation", so a single list comparison checks both which calls
// were made and their order.
QStringList operations(const QList<HostStub::HostCall>& calls)
{
    QStringList result;
    for (const HostStub::HostCall& call : calls)
        result.append(call.service + QLatin1Char('.') + call.operation);
    return result;
}

} // namespace

// Most tests register services that live on their own stack. These are destroyed when the test
// returns, before cleanup() runs, so the container is left with registrations of dead objects
// until the reset.
class tst_PluginContainer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void registeredServicesFoundByClsidAndNumber();
    void deletedPluginReadsAsNull();
    void containerCanBeAbsent();
    void reloadAnswersPerKey();
    void callsRecordedInOrderWithArguments();
    void servicesAnswerAndSignal();
    void callLogKeepsEveryCallFromManyThreads();
    void resetForgetsRegistrationsAndAnswers();
};

void tst_PluginContainer::cleanup()
{
    HostStub::reset();
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Lookup needs both the CLSID and the number to match. The same object may be registered under
// several numbers, as the error service is here, and asking for the container twice gives the same
// one.
void tst_PluginContainer::registeredServicesFoundByClsidAndNumber()
{
    HostStub::NotifyService notify;
    HostStub::ErrorHandleService errors(true);
    HostStub::registerPlugin(CLSID_NOTIFY, NUM_NOTIFY, &notify);
    HostStub::registerPlugin(CLSID_ERRORHANDLE, NUM_ERRORHANDLE_UI, &errors);
    HostStub::registerPlugin(CLSID_ERRORHANDLE, NUM_ERRORHANDLE, &errors);

    PluginContainer* container = Startup::GetPluginContainer();
    QVERIFY(container);
    QCOMPARE(container, Startup::GetPluginContainer());

    QObject* plugin = container->GetPlugin(CLSID_NOTIFY, NUM_NOTIFY);
    QCOMPARE(plugin, &notify);
    // qobject_cast to an interface succeeds when the object declares that interface to Qt,
    // whatever CLSID it was found under. The next two checks cover a refused interface and the
    // lookup by the interface's id string.
    QVERIFY(qobject_cast<INotifyService*>(plugin));
    QVERIFY(!qobject_cast<IMainMenuUI*>(plugin));
    QVERIFY(plugin->qt_metacast(INotifyService_iid));

    // The error plugin: one object, reached under two numbers and two casts.
    QVERIFY(qobject_cast<IUIPlugin*>(container->GetPlugin(CLSID_ERRORHANDLE, NUM_ERRORHANDLE_UI)));
    QVERIFY(qobject_cast<IErrorHandleUIService*>(container->GetPlugin(CLSID_ERRORHANDLE, NUM_ERRORHANDLE)));

    // A known CLSID with another number finds nothing, and neither does a CLSID that was never
    // registered.
    QCOMPARE(container->GetPlugin(CLSID_NOTIFY, NUM_MAINMENU), nullptr);
    QCOMPARE(container->GetPlugin(CLSID_DIALUP, NUM_DIALUP), nullptr);

    HostStub::unregisterPlugin(CLSID_NOTIFY, NUM_NOTIFY);
    QCOMPARE(container->GetPlugin(CLSID_NOTIFY, NUM_NOTIFY), nullptr);
}

// The service is deleted without being unregistered, so the container has to notice the deletion
// by itself and answer null in place of a dangling pointer.
void tst_PluginContainer::deletedPluginReadsAsNull()
{
    auto* dialup = new HostStub::DialupService;
    HostStub::registerPlugin(CLSID_DIALUP, NUM_DIALUP, dialup);
    QCOMPARE(Startup::GetPluginContainer()->GetPlugin(CLSID_DIALUP, NUM_DIALUP), dialup);

    delete dialup;
    QCOMPARE(Startup::GetPluginContainer()->GetPlugin(CLSID_DIALUP, NUM_DIALUP), nullptr);
}

void tst_PluginContainer::containerCanBeAbsent()
{
    HostStub::setContainerAvailable(false);
    QCOMPARE(Startup::GetPluginContainer(), nullptr);
    HostStub::setContainerAvailable(true);
    QVERIFY(Startup::GetPluginContainer());
}

// Answers are stored per exact key. "GIDGroupA" has none and reads as false, even though "GroupA"
// is among the group names: the two settings don't affect each other.
void tst_PluginContainer::reloadAnswersPerKey()
{
    PluginContainer* container = Startup::GetPluginContainer();
    HostStub::setReloadAnswer("IMSI460001234567890", true, {"SMS", "Dialup"}, {"Dialup"});
    HostStub::setGIDGroupNames({"GroupA", "GroupB"});

    QVERIFY(container->NeedReloadPlugins("IMSI460001234567890"));
    QVERIFY(!container->NeedReloadPlugins("GIDGroupA"));

    // Filled beforehand to show that the call replaces the lists' contents; appending would leave
    // "stale" in front.
    QList<QString> plugins{"stale"};
    QList<QString> reload{"stale"};
    container->GetReloadPluginList("IMSI460001234567890", &plugins, &reload);
    QCOMPARE(plugins, (QList<QString>{"SMS", "Dialup"}));
    QCOMPARE(reload, QList<QString>{"Dialup"});

    // An unknown key empties both lists, so entries from the previous query don't survive in
    // reused lists.
    container->GetReloadPluginList("unknown", &plugins, &reload);
    QVERIFY(plugins.isEmpty());
    QVERIFY(reload.isEmpty());

    QCOMPARE(container->GetGIDGroupNames(), (QList<QString>{"GroupA", "GroupB"}));
    // These three answer true with nothing set up for them.
    QVERIFY(container->unRegisterFormPluginContainer("Dialup"));
    QVERIFY(container->UnloadPlugin("Dialup"));
    QVERIFY(container->LoadPlugin("Dialup"));
}

// The container and the services write to one common log, which is what makes the order between
// them visible. The menu service is never registered and its call still appears, so logging
// doesn't depend on the lookup.
void tst_PluginContainer::callsRecordedInOrderWithArguments()
{
    HostStub::NotifyService notify;
    HostStub::MainMenuService menu;
    HostStub::registerPlugin(CLSID_NOTIFY, NUM_NOTIFY, &notify);
    PluginContainer* container = Startup::GetPluginContainer();

    container->NeedReloadPlugins("Card A");
    QList<QString> plugins, reload;
    container->GetReloadPluginList("Card A", &plugins, &reload);
    // GetPlugin has to return before its result can be called, so its entry comes before the
    // broadcast's.
    qobject_cast<INotifyService*>(container->GetPlugin(CLSID_NOTIFY, NUM_NOTIFY))
        ->BroadcastNotification(585, 1, 2);
    menu.UpdateDeviceMenu(true);
    container->unRegisterFormPluginContainer("A");
    container->unRegisterFormPluginContainer("B");
    container->UnloadPlugin("A");
    container->LoadPlugin("A");

    const QList<HostStub::HostCall> calls = HostStub::calls();
    // Registering a service and fetching the container leave no entries; the list has nine calls,
    // the first of them NeedReloadPlugins.
    QCOMPARE(
        operations(calls),
        (QStringList{"Container.NeedReloadPlugins", "Container.GetReloadPluginList", "Container.GetPlugin",
                     "Notify.BroadcastNotification", "MainMenu.UpdateDeviceMenu",
                     "Container.unRegisterFormPluginContainer", "Container.unRegisterFormPluginContainer",
                     "Container.UnloadPlugin", "Container.LoadPlugin"}));
    QCOMPARE(calls.at(0).args, QVariantList{"Card A"});
    QCOMPARE(calls.at(2).args, (QVariantList{CLSID_NOTIFY, NUM_NOTIFY}));
    // BroadcastNotification logs the code at index 0 and its last value at index 2.
    // SendNotification has the CLSID in front, which moves its code to index 1.
    QCOMPARE(calls.at(3).args.value(0).toUInt(), 585u);
    QCOMPARE(calls.at(3).args.value(2).toULongLong(), 2ull);
    QCOMPARE(calls.at(4).args, QVariantList{true});
    QCOMPARE(calls.at(6).args, QVariantList{"B"});

    // Filtering by service name leaves seven of the nine entries, without the one from Notify and
    // the one from MainMenu.
    QCOMPARE(HostStub::calls("Container").size(), 7);
    QCOMPARE(operations(HostStub::calls("MainMenu")), QStringList{"MainMenu.UpdateDeviceMenu"});

    HostStub::clearCalls();
    QVERIFY(HostStub::calls().isEmpty());
}

// Covers what each service answers, what it signals and what it logs. The services are used
// directly, without registering them.
void tst_PluginContainer::servicesAnswerAndSignal()
{
    HostStub::NotifyService notify;
    QSignalSpy notified(&notify, &HostStub::NotifyService::notified);
    notify.SendNotification(CLSID_MAINFRAME, 4101, 7, 0);
    notify.BroadcastNotification(585, 1, 2);
    // Sent and broadcast codes end up in one list in call order. The signal tells them apart by
    // its first argument, which is empty for a broadcast.
    QCOMPARE(notify.codes(), (QList<unsigned int>{4101, 585}));
    QCOMPARE(notified.count(), 2);
    QCOMPARE(notified.at(0).at(0).toString(), QStringLiteral(CLSID_MAINFRAME));
    QCOMPARE(notified.at(1).at(0).toString(), QString());

    HostStub::MainMenuService menu;
    QSignalSpy updated(&menu, &HostStub::MainMenuService::menuUpdated);
    menu.UpdatePINMenu();
    menu.UpdateRFMenu();
    QCOMPARE(updated.count(), 2);
    // The signal carries the name of the called operation, so one spy can follow the different
    // menu updates.
    QCOMPARE(updated.at(1).at(0).toString(), QStringLiteral("UpdateRFMenu"));

    HostStub::DialupService dialup;
    dialup.setConnected(true);
    // The configured result also decides the state: a disconnect answering 1 leaves the service
    // connected, and one answering 0 ends the connection.
    dialup.setDisconnectResult(1);
    QCOMPARE(dialup.GlobalDisconnect(0), 1);
    QVERIFY(dialup.IsConnected());
    dialup.setDisconnectResult(0);
    QCOMPARE(dialup.GlobalDisconnect(0), 0);
    QVERIFY(!dialup.IsConnected());

    // The constructor argument is what HandleError returns. A refused error is logged just like an
    // accepted one.
    HostStub::ErrorHandleService refusing(false);
    QVERIFY(!refusing.HandleError(11001, "invalid card"));
    HostStub::ErrorHandleService taking(true);
    QVERIFY(taking.HandleError(11001, "invalid card"));
    QRect rect;
    QVERIFY(taking.ShowWindow(nullptr, rect));

    QWidget frame;
    HostStub::MainFrameService mainFrame(&frame);
    QCOMPARE(mainFrame.GetMainFrameWidget(), &frame);

    // The filter goes by service name and not by object, so the calls of both error services
    // appear together.
    QCOMPARE(operations(HostStub::calls("ErrorHandle")),
             (QStringList{"ErrorHandle.HandleError", "ErrorHandle.HandleError", "ErrorHandle.ShowWindow"}));
    QCOMPARE(HostStub::calls("ErrorHandle").at(0).args, (QVariantList{11001, "invalid card"}));
    // Asking IsConnected is logged too, while the set functions used to prepare the answers are
    // not.
    QCOMPARE(operations(HostStub::calls("Dialup")),
             (QStringList{"Dialup.GlobalDisconnect", "Dialup.IsConnected", "Dialup.GlobalDisconnect",
                          "Dialup.IsConnected"}));
}

void tst_PluginContainer::callLogKeepsEveryCallFromManyThreads()
{
    // The plugin's SDK callbacks and workers reach the host off the GUI
    // thread; a notification from there must arrive queued, with its values.
    HostStub::NotifyService notify;
    // The receiver lives on the GUI thread, so an emit from a worker is queued and the lambda runs
    // here. That is why received needs no lock.
    QObject receiver;
    QList<quintptr> received;
    connect(
        &notify, &HostStub::NotifyService::notified, &receiver,
        [&received](const QString&, unsigned int, quintptr wParam, quintptr) { received.append(wParam); });

    const int perThread = 300;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&notify, t] {
            for (int n = 0; n < perThread; ++n) {
                // The code names the thread, 576 to 579, and the third argument counts its calls,
                // so each entry can be traced to its origin afterwards.
                notify.SendNotification(CLSID_MAINFRAME, 576 + t, quintptr(n), 0);
                Startup::GetPluginContainer()->GetPlugin(CLSID_NOTIFY, t);
            }
        }));
    }
    // All the threads are started before the first wait; starting and waiting in one loop would
    // run them one after another.
    for (QThread* thread : qAsConst(threads))
        thread->start();
    for (QThread* thread : qAsConst(threads))
        QVERIFY(thread->wait(30000));
    qDeleteAll(threads);

    const QList<HostStub::HostCall> calls = HostStub::calls();
    // Four threads with 300 rounds of two calls make 2400 entries, of which the 1200 notifications
    // also show up in codes().
    QCOMPARE(calls.size(), 4 * perThread * 2);
    QCOMPARE(notify.codes().size(), 4 * perThread);
    // The threads' entries may interleave in any way, but within one thread the order must hold.
    // For t = 1 the entries with code 577 have to carry 0, 1, 2 and so on up to 299.
    for (int t = 0; t < 4; ++t) {
        int expected = 0;
        for (const HostStub::HostCall& call : calls) {
            if (call.operation == QLatin1String("SendNotification") &&
                call.args.value(1).toUInt() == unsigned(576 + t)) {
                QCOMPARE(call.args.value(2).toInt(), expected);
                ++expected;
            }
        }
        QCOMPARE(expected, perThread);
    }
    // wait() blocks the GUI thread without running its event loop, so the queued signals are
    // delivered during this retry at the latest.
    QTRY_COMPARE(received.size(), 4 * perThread);
}

// Changes each kind of state first, so that a reset that skipped one of them would be noticed. The
// menu call puts an entry into the log for the same reason.
void tst_PluginContainer::resetForgetsRegistrationsAndAnswers()
{
    HostStub::MainMenuService menu;
    HostStub::registerPlugin(CLSID_MAINMENU, NUM_MAINMENU, &menu);
    HostStub::setGIDGroupNames({"GroupA"});
    HostStub::setReloadAnswer("Card A", true, {"X"}, {"X"});
    HostStub::queueMessageBoxAnswer(0);
    HostStub::queueMessageBoxAnswer(1);
    HostStub::setContainerAvailable(false);
    menu.UpdatePINMenu();
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 2);

    HostStub::reset();

    PluginContainer* container = Startup::GetPluginContainer();
    QVERIFY(container);
    // This has to come before the lookups below, because GetPlugin and NeedReloadPlugins add
    // entries to the log themselves.
    QVERIFY(HostStub::calls().isEmpty());
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 0);
    QCOMPARE(container->GetPlugin(CLSID_MAINMENU, NUM_MAINMENU), nullptr);
    QVERIFY(container->GetGIDGroupNames().isEmpty());
    QVERIFY(!container->NeedReloadPlugins("Card A"));
}

QTEST_MAIN(tst_PluginContainer)
#include "tst_plugincontainer.moc"
