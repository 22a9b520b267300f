#include "PromptPluginChild.h"

#include "PromptProbe.h"

#include "HostFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "IDeviceMgr.h"
#include "PluginInterfaces.h"
#include "SdkControl.h"

#include <QtCore/QFile>
#include <QtCore/QPluginLoader>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <cstdio>

namespace Prompt {

namespace {

int fail(const char* what, const QString& why = QString())
{
    std::fprintf(stderr, "plugin child: %s%s%s\n", what, why.isEmpty() ? "" : ": ", qPrintable(why));
    return 1;
}

// Cancel pressed as a user presses it, and Yes to the question whether to
// go without the PIN; true once the prompt is gone and nothing else asks.
bool cancelPrompt()
{
    QWidget* prompt = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("DeviceMgrUI_VerifyPINDlg") && w->isVisible())
            prompt = w;
    }
    auto* cancel =
        prompt ? prompt->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_VerifyPINCancel")) : nullptr;
    if (!cancel)
        return false;
    HostStub::queueMessageBoxAnswer(0);
    cancel->click();
    QCoreApplication::processEvents();
    return !prompt->isVisible() && !QApplication::activeModalWidget();
}

} // namespace

// The loop stops one short of the end so that a value always follows the option; a trailing
// "--settings" is treated as absent. The first occurrence wins.
QString settingsArgument(int argc, char* argv[])
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--settings") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return QString();
}

bool writeHostSettings(const QString& file)
{
    QFile settings(file);
    return settings.open(QIODevice::WriteOnly) && settings.write("[support]\ntype=0\n") > 0;
}

int runPluginChild(int argc, char* argv[], Card card)
{
    QApplication app(argc, argv);
    mark("app");

    // The host around the plugin: its settings in a folder of this run, the
    // plugin's data where the build put it, translations, and the services
    // the plugin asks for, with the main frame.
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail("no temporary folder");
    const QString settings = settingsArgument(argc, argv);
    if (settings.isEmpty())
        return fail("no settings file given (--settings <file>)");
    HostStub::setSettingsFile(settings);
    HostStub::setPluginLibraryPath(QStringLiteral(DEVMGR_BUILD_DIR));
    HostStub::installTranslations(QStringLiteral(DEVMGR_BUILD_DIR "/translations/DeviceMgrUIPlugin_en.qm"));
    OrvaSim::DeviceModel model;
    if (card == Card::Simulated) {
        OrvaSim::setUserDataDirectory(dir.path() + QLatin1Char('/'));
        QString error;
        if (!OrvaSim::loadPreset(QStringLiteral(ORVASIM_PRESET_DIR "/pin-required.json"), &model, &error))
            return fail("no card", error);
    }
    HostFixture::RecordingServices host;
    host.create();
    host.frame->resize(800, 600);
    ShownWatcher watcher(QStringLiteral("DeviceMgrUI_VerifyPINDlg"));
    // The plugin stores the product type once the frame is up and again for
    // the device: the child ends only once the value the host holds with the
    // prompt up has reached the file.
    watcher.waitForSetting(settings, QStringLiteral("Device"), QStringLiteral("ProductType"), [] {
        return CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"));
    });
    if (app.arguments().contains(QStringLiteral("--idle")))
        watcher.measureIdle(1000, [] { return cancelPrompt(); });
    mark("host");

    QPluginLoader loader(QStringLiteral(DEVMGR_PLUGIN_FILE));
    QObject* plugin = loader.instance();
    auto* ui = qobject_cast<IUIPlugin*>(plugin);
    auto* notify = qobject_cast<INotify*>(plugin);
    if (!ui || !notify)
        return fail("the plugin did not load", loader.errorString());
    mark("load");

    if (!ui->Init())
        return fail("Init failed");
    QObject* service = nullptr;
    if (!ui->QueryInterface(IID_DEVICE_MGR, &service) || !qobject_cast<IDeviceMgr*>(service))
        return fail("no device manager");
    mark("init");

    QRect rect;
    if (!ui->ShowWindow(host.frame, rect))
        return fail("ShowWindow failed");
    watcher.watchFirstPaint(host.frame, "frame", [&] {
        // The frame's backing store: 32-bit pixels at the device's ratio.
        const qreal ratio = host.frame->devicePixelRatioF();
        watcher.valueAtEnd("frame_store_kb",
                           qint64(host.frame->width() * ratio * host.frame->height() * ratio * 4 / 1024));
        notify->Notify(258, 0, 0);
        mark("notified");
        watcher.armFirstEvent();
        if (card == Card::Simulated)
            OrvaSim::plugDevice(model);
        else
            ready();
    });
    host.frame->show();
    const int status = app.exec();
    // Only when the dialog never came and something quit the loop.
    return status ? status : fail("the application quit before the prompt was shown");
}

} // namespace Prompt
