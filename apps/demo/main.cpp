#include "DemoTour.h"
#include "DemoWindow.h"

#include "SdkControl.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devicemgr_demo"));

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
                                           QStringLiteral("dir"), QStringLiteral(ORVASIM_PRESET_DIR));
    parser.addOption(tourOption);
    parser.addOption(pluginOption);
    parser.addOption(presetsOption);
    parser.process(app);
    const bool touring = parser.isSet(tourOption);

    // Slow enough for a person to follow the card's start-up; the tour
    // waits on what happens instead.
    OrvaSim::setEventSpacing(touring ? 0 : 150);

    DemoWindow window(parser.value(presetsOption));
    if (parser.isSet(pluginOption))
        window.setPluginFile(parser.value(pluginOption));
    window.show();
    QTimer::singleShot(0, &window, &DemoWindow::startHost);

    std::unique_ptr<DemoTour> tour;
    if (touring) {
        tour = std::make_unique<DemoTour>(&window, parser.value(tourOption));
        tour->start();
    }

    const int result = app.exec();
    return tour ? tour->conclude(result) : result;
}
