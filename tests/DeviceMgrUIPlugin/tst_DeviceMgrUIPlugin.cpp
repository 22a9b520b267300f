// The plugin library as the host meets it: loaded through QPluginLoader,
// its object cast by interface identifier and driven through the host
// interfaces, from start-up to tear-down.
#include "HostControl.h"
#include "IDeviceMgr.h"
#include "PluginInterfaces.h"
#include "SdkControl.h"

#include <QtCore/QLibrary>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

class tst_DeviceMgrUIPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void castsByEveryIdentifier_data();
    void castsByEveryIdentifier();
    void hostStartUpAndTearDown();
    void shellOperationsGiveTheirFixedAnswers();
    void pluginInstanceIsKeptWhileAliveAndRenewedAfterDelete();
    void exportsTheVerificationData();

private:
    QObject* pluginObject();

    QTemporaryDir m_dir;
    QPluginLoader m_loader;
};

void tst_DeviceMgrUIPlugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Both locations point into the temporary directory and are set before load(), so they are in
    // place before any plugin code runs. A failure in this function makes QtTest skip the test
    // functions.
    HostStub::setSettingsFile(m_dir.filePath(QStringLiteral("settings.ini")));
    HostStub::setPluginLibraryPath(m_dir.path());
    m_loader.setFileName(QStringLiteral(DEVMGR_PLUGIN_FILE));
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
}

void tst_DeviceMgrUIPlugin::init()
{
    HostStub::reset();
    OrvaSim::reset();
}

// Returns null when the loader has no instance and logs the loader's reason, so callers check the
// result before using it. The loader keeps ownership, and repeated calls give the same object
// while it lives.
QObject* tst_DeviceMgrUIPlugin::pluginObject()
{
    QObject* object = m_loader.instance();
    if (!object)
        qWarning("%s", qPrintable(m_loader.errorString()));
    return object;
}

void tst_DeviceMgrUIPlugin::castsByEveryIdentifier_data()
{
    QTest::addColumn<QByteArray>("name");
    // The expected pointer is given as a tag because the addresses are known only once the plugin
    // object exists.
    QTest::addColumn<QString>("subObject");

    QTest::newRow("class name") << QByteArray("CDeviceMgrUI") << QStringLiteral("object");
    QTest::newRow("IUIPlugin") << QByteArray("IUIPlugin") << QStringLiteral("ui");
    QTest::newRow("INotify") << QByteArray("INotify") << QStringLiteral("notify");
    QTest::newRow("IBasePlugin id") << QByteArray(IBasePlugin_iid) << QStringLiteral("ui");
    QTest::newRow("IUIPlugin id") << QByteArray(IUIPlugin_iid) << QStringLiteral("ui");
    QTest::newRow("INotify id") << QByteArray(INotify_iid) << QStringLiteral("notify");
    QTest::newRow("QObject") << QByteArray("QObject") << QStringLiteral("object");
    // The device manager interface belongs to the service obtained through QueryInterface, so the
    // plugin object itself must answer null.
    QTest::newRow("IDeviceMgr id") << QByteArray(IDeviceMgr_iid) << QStringLiteral("none");
    QTest::newRow("unknown") << QByteArray("com.kestro.quellantorium.plugin.IOther") << QStringLiteral("none");
}

void tst_DeviceMgrUIPlugin::castsByEveryIdentifier()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, subObject);

    QObject* object = pluginObject();
    QVERIFY(object);
    // qt_metacast returns void*, so this cast is valid only if the address already is that of the
    // IUIPlugin sub-object.
    IUIPlugin* ui = static_cast<IUIPlugin*>(object->qt_metacast("IUIPlugin"));
    INotify* notify = static_cast<INotify*>(object->qt_metacast("INotify"));
    QVERIFY(ui);
    QVERIFY(notify);
    // With distinct addresses, a row that yields the wrong sub-object cannot pass by coincidence.
    QVERIFY(static_cast<void*>(ui) != static_cast<void*>(notify));

    // Stays null for the "none" tag. The "INotify id" row, for example, carries "notify" and so
    // expects the INotify address, not that of the whole object.
    void* expected = nullptr;
    if (subObject == QLatin1String("object"))
        expected = object;
    else if (subObject == QLatin1String("ui"))
        expected = ui;
    else if (subObject == QLatin1String("notify"))
        expected = notify;
    QCOMPARE(object->qt_metacast(name.constData()), expected);

    // What qobject_cast hands a host is usable through each interface.
    QCOMPARE(qobject_cast<IBasePlugin*>(object)->GetPluginName(), QStringLiteral("DeviceMgrUI"));
    QCOMPARE(qobject_cast<IBasePlugin*>(object), static_cast<IBasePlugin*>(ui));
    QCOMPARE(qobject_cast<INotify*>(object)->Notify(259, 0, 0), 0);
}

void tst_DeviceMgrUIPlugin::hostStartUpAndTearDown()
{
    QObject* object = pluginObject();
    QVERIFY(object);
    IUIPlugin* ui = qobject_cast<IUIPlugin*>(object);
    QVERIFY(ui);

    QVERIFY(ui->Init());
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevInit), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::MultiDevice), 1);

    // Starting from null shows that the query really wrote a pointer, not just returned true.
    QObject* first = nullptr;
    QObject* second = nullptr;
    QVERIFY(ui->QueryInterface(0x1001, &first));
    QVERIFY(ui->QueryInterface(0x1001, &second));
    QVERIFY(first);
    // Repeated queries share one service; none is created per call.
    QCOMPARE(second, first);
    QCOMPARE(first->qt_metacast("CDeviceMgrService"), static_cast<void*>(first));
    IDeviceMgr* manager = qobject_cast<IDeviceMgr*>(first);
    QVERIFY(manager);
    QCOMPARE(first->qt_metacast("IDeviceMgr"), static_cast<void*>(manager));

    // Preset to a known non-null pointer, so the check below proves that a refused id leaves the
    // output alone.
    QObject* untouched = object;
    QVERIFY(!ui->QueryInterface(0x1002, &untouched));
    QCOMPARE(untouched, object);

    QWidget frame;
    QRect rect;
    QVERIFY(ui->ShowWindow(&frame, rect));
    QVERIFY(!ui->ShowWindow(nullptr, rect));
    QCOMPARE(qobject_cast<INotify*>(object)->Notify(258, 0, 0), 0);

    // QPointer clears itself when its object is deleted, which makes the deletion in OnDestroy()
    // visible. From then on first and manager dangle and must not be used.
    QPointer<QObject> service(first);
    ui->UnSDKRegisterEvent();
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevInit), 0);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::MultiDevice), 0);
    ui->OnDestroy();
    QVERIFY(service.isNull());

    // Unregistering once more after the service is gone builds no new
    // service just to unregister it.
    OrvaSim::resetCallCounts();
    ui->UnSDKRegisterEvent();
    // Calls are counted here because the number of registered callbacks is zero already and would
    // not reveal a needless unregister.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UnRegisterDevInitEventCallback"), 0);

    // The host may start over: a fresh service, registered anew.
    QVERIFY(ui->Init());
    QObject* again = nullptr;
    // Comparing again with first would prove nothing, since a new service may reuse the freed
    // address.
    QVERIFY(ui->QueryInterface(0x1001, &again));
    QVERIFY(qobject_cast<IDeviceMgr*>(again));
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevInit), 1);
    ui->UnSDKRegisterEvent();
    ui->OnDestroy();
}

// These calls need no Init() in this test. Release() comes first and the object is still used
// afterwards, so it must not destroy the plugin.
void tst_DeviceMgrUIPlugin::shellOperationsGiveTheirFixedAnswers()
{
    IUIPlugin* ui = qobject_cast<IUIPlugin*>(pluginObject());
    QVERIFY(ui);
    ui->Release();
    QCOMPARE(ui->GetLastError(), 0);
    QCOMPARE(ui->GetPluginType(), 1);
    QVERIFY(ui->GetCLSID().isNull());
    QCOMPARE(ui->GetVersion(), 0);
    QCOMPARE(ui->GetPluginName(), QStringLiteral("DeviceMgrUI"));
    QVERIFY(!ui->IsAllowRelease());
    QCOMPARE(ui->DoModal(), 0);
    QVERIFY(ui->IsReady());
    QVERIFY(!ui->ChangeLang(QString()));
    QVERIFY(ui->ChangeLang(QStringLiteral("en")));
    QRect rect(1, 2, 3, 4);
    ui->FitSize(rect);
    ui->Hide();
    QCOMPARE(rect, QRect(1, 2, 3, 4));
    // The id is one the plugin supports; the null output pointer alone causes the refusal.
    QVERIFY(!ui->QueryInterface(0x1001, nullptr));
    ui->OnDestroy();
}

void tst_DeviceMgrUIPlugin::pluginInstanceIsKeptWhileAliveAndRenewedAfterDelete()
{
    QLibrary library(QStringLiteral(DEVMGR_PLUGIN_FILE));
    using InstanceFunction = QObject* (*)();
    // Calls the exported entry point directly, so the instance rule is tested without the loader's
    // own bookkeeping in between.
    auto instance = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    QVERIFY2(instance, qPrintable(library.errorString()));

    QObject* first = instance();
    QVERIFY(first);
    QCOMPARE(instance(), first);
    QCOMPARE(m_loader.instance(), first);

    QPointer<QObject> guard(first);
    // Pointers to the old instance are invalid from here on; only the guard may still be asked.
    delete first;
    QVERIFY(guard.isNull());

    QObject* renewed = instance();
    QVERIFY(renewed);
    QVERIFY(qobject_cast<IUIPlugin*>(renewed));
    QCOMPARE(instance(), renewed);
}

void tst_DeviceMgrUIPlugin::exportsTheVerificationData()
{
    QLibrary library(QStringLiteral(DEVMGR_PLUGIN_FILE));
    using DataFunction = const char* (*)();
    auto data = reinterpret_cast<DataFunction>(library.resolve("qt_plugin_query_verification_data"));
    QVERIFY2(data, qPrintable(library.errorString()));
    // The text is compared up to its terminating null, so line order, the newlines and the lack of
    // a final one all count.
    QCOMPARE(QByteArray(data()), QByteArray("pattern=QT_PLUGIN_VERIFICATION_DATA\n"
                                            "version=4.6.2\n"
                                            "debug=false\n"
                                            "buildkey=i386 linux g++-4 full-config"));
}

// Supplies main() with the application object that the QWidget in the start-up test needs.
QTEST_MAIN(tst_DeviceMgrUIPlugin)
#include "tst_DeviceMgrUIPlugin.moc"
