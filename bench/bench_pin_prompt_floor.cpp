// The floor of the time to the PIN prompt: a bare Qt widgets program that
// shows one dialog with what the verify-PIN dialog holds. Started by
// bench_pin_prompt, which takes its stages (see PromptProbe.h).
#include "PromptProbe.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Prompt::mark("app");
    Prompt::ShownWatcher watcher(QStringLiteral("FloorPrompt"));
    QDialog* dialog = Prompt::floorDialog();
    dialog->show();
    return app.exec();
}
