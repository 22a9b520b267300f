// The floors of the PIN prompt: a bare Qt widgets program that shows one
// dialog with what the verify-PIN dialog holds (the time's floor), or with
// --bare one empty QDialog of the same size (the memory's floor); --idle
// measures its idle CPU time with the dialog up and after it closed. Started by
// bench_pin_prompt, which takes its stages (see PromptProbe.h).
#include "PromptProbe.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Prompt::mark("app");
    Prompt::ShownWatcher watcher(QStringLiteral("FloorPrompt"));
    QDialog* dialog = nullptr;
    if (app.arguments().contains(QStringLiteral("--bare"))) {
        dialog = new QDialog;
        dialog->setObjectName(QStringLiteral("FloorPrompt"));
        dialog->resize(380, 200);
    } else {
        dialog = Prompt::floorDialog();
    }
    if (app.arguments().contains(QStringLiteral("--idle"))) {
        // Its one window closes halfway; the measurement goes on.
        app.setQuitOnLastWindowClosed(false);
        watcher.measureIdle(1000, [dialog] {
            dialog->close();
            return !dialog->isVisible();
        });
    }
    dialog->show();
    return app.exec();
}
