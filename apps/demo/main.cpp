#include "DemoTour.h"
#include "DemoWindow.h"

#include "SdkControl.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devicemgr_demo"));

    // Run from where `cmake --install` put it, the demo takes the plugin, its
    // data, the translations and the presets from beside itself, and keeps
    // its settings in the user's data folder; run from the build, the build's.
    const QDir binDir(QCoreApplication::applicationDirPath());
    const bool installed = QFileInfo(binDir.path()) != QFileInfo(QStringLiteral(DEVMGR_BUILD_DIR "/bin"));
    const QString pluginRoot = QDir::cleanPath(binDir.filePath(QStringLiteral(DEVMGR_DEMO_TO_ROOT)));
    const QString presetDir = installed
                                  ? QDir::cleanPath(binDir.filePath(QStringLiteral(DEVMGR_DEMO_TO_PRESETS)))
                                  : QStringLiteral(ORVASIM_PRESET_DIR);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo host of the device manager plugin"));
    parser.addHelpOption();
    const QCommandLineOption tourOption(
        QStringLiteral("tour"), QStringLiteral("Run the scripted tour, saving screenshots into <dir>."),
        QStringLiteral("dir"));
    const QCommandLineOption pluginOption(
        QStringLiteral("plugin-file"),
        QStringLiteral("Load the plugin library <file> instead of the build's."), QStringLiteral("file"));
    const QCommandLineOption presetsOption(QStringLiteral("presets"),
                                           QStringLiteral("Offer the device presets of <dir>."),
                                           QStringLiteral("dir"), presetDir);
    const QCommandLineOption stepsOption(QStringLiteral("tour-steps"),
                                         QStringLiteral("End the tour after its first <n> steps."),
                                         QStringLiteral("n"));
    parser.addOption(tourOption);
    parser.addOption(stepsOption);
    parser.addOption(pluginOption);
    parser.addOption(presetsOption);
    const QCommandLineOption languageOption(
        QStringLiteral("language"),
        QStringLiteral("Start the host in language <code> (en, de, ar, zh_CN) instead of its setting's."),
        QStringLiteral("code"));
    parser.addOption(languageOption);
    parser.process(app);
    const bool touring = parser.isSet(tourOption);

    // Slow enough for a person to follow the card's start-up; the tour
    // waits on what happens instead.
    OrvaSim::setEventSpacing(touring ? 0 : 150);

    DemoWindow window(parser.value(presetsOption));
    if (installed) {
        window.setPluginFile(pluginRoot + QStringLiteral("/plugins/libDeviceMgrUIPlugin.so"));
        window.setHostPaths(pluginRoot,
                            QDir::cleanPath(binDir.filePath(QStringLiteral(DEVMGR_DEMO_TO_TRANSLATIONS))),
                            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    }
    if (parser.isSet(pluginOption))
        window.setPluginFile(parser.value(pluginOption));
    if (parser.isSet(languageOption))
        window.setLanguage(parser.value(languageOption));
    // A tour changes the plugin's data (the activation settings) and the
    // host's settings as it goes: on copies of its own, removed at its end.
    // A killed tour leaves at most that temporary folder behind, never a
    // changed build or installed folder.
    QTemporaryDir tourFolders;
    if (touring && (!tourFolders.isValid() || !window.usePrivateFolders(tourFolders.path()))) {
        qCritical("devicemgr_demo: the tour has no folders of its own: %s",
                  qPrintable(tourFolders.isValid() ? window.failure() : tourFolders.errorString()));
        return 2;
    }
    window.show();
    QTimer::singleShot(0, &window, &DemoWindow::startHost);

    std::unique_ptr<DemoTour> tour;
    if (touring) {
        tour = std::make_unique<DemoTour>(&window, parser.value(tourOption));
        tour->setStepLimit(parser.value(stepsOption).toInt());
        tour->start();
    }

    const int result = app.exec();
    return tour ? tour->conclude(result) : result;
}
