// What the plugin's tests set up around it: the host stand-in's recording
// services with a main frame, the host's and the SDK's files in a temporary
// folder, and event data as the SDK sends it.
#ifndef TESTS_HOSTFIXTURE_H
#define TESTS_HOSTFIXTURE_H

#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <initializer_list>

// The SDK stand-in holds none of the plugin's callbacks any more. A macro, so
// that a failure ends the calling test function.
#define HOSTFIXTURE_COMPARE_NO_SDK_CALLBACKS()                                                               \
    do {                                                                                                     \
        QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevInit), 0);                                \
        QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);                                 \
        QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::MultiDevice), 0);                            \
    } while (false)

namespace HostFixture {

// Event data as the SDK lays it out: native 32-bit words, one after another.
inline QByteArray words(std::initializer_list<quint32> values)
{
    return OrvaSim::eventWords(values);
}

inline OrvaSim::DeviceModel card(const QString& name, int port, int productType = PRODUCT_TYPE_WCDMA)
{
    OrvaSim::DeviceModel model;
    model.name = name;
    model.port = port;
    model.productType = productType;
    return model;
}

// The host's settings file, its plugin folder and the SDK's user data, all
// in one temporary folder, so that no test reads or writes the machine's.
inline void useDirectory(const QTemporaryDir& dir)
{
    HostStub::setSettingsFile(dir.filePath(QStringLiteral("settings.ini")));
    HostStub::setPluginLibraryPath(dir.path());
    OrvaSim::setUserDataDirectory(dir.path() + QLatin1Char('/'));
}

// The host's notify, main menu, main frame and mini frame services, which
// record what the plugin asks of them, registered as the host registers
// them, and the main frame's widget. Created after HostStub::reset() in a
// test's init(), released in its cleanup().
class RecordingServices
{
public:
    // A valid size shows the frame at that size before the services exist.
    void create(const QSize& shownFrameSize = QSize())
    {
        frame = new QWidget;
        if (shownFrameSize.isValid()) {
            frame->resize(shownFrameSize);
            frame->show();
        }
        notify = new HostStub::NotifyService;
        menu = new HostStub::MainMenuService;
        frameService = new HostStub::MainFrameService(frame);
        miniFrame = new HostStub::MiniFrameService;
        HostStub::registerPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY, notify);
        HostStub::registerPlugin(QStringLiteral(CLSID_MAINMENU), NUM_MAINMENU, menu);
        HostStub::registerPlugin(QStringLiteral(CLSID_MAINFRAME), NUM_MAINFRAME, frameService);
        HostStub::registerPlugin(QStringLiteral(CLSID_MINIFRAME), NUM_MINIFRAME, miniFrame);
    }

    // The services go before the frame they refer to.
    void release()
    {
        delete notify;
        delete menu;
        delete frameService;
        delete miniFrame;
        delete frame;
        notify = nullptr;
        menu = nullptr;
        frameService = nullptr;
        miniFrame = nullptr;
        frame = nullptr;
    }

    HostStub::NotifyService* notify = nullptr;
    HostStub::MainMenuService* menu = nullptr;
    HostStub::MainFrameService* frameService = nullptr;
    HostStub::MiniFrameService* miniFrame = nullptr;
    QWidget* frame = nullptr;
};

} // namespace HostFixture

#endif // TESTS_HOSTFIXTURE_H
