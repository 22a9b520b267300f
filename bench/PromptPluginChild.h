// The plugin's side of the time to the PIN prompt, in a child process of its
// own: the plugin loaded and started as the host does it, until its
// verify-PIN dialog is shown (see PromptProbe.h for what it prints).
#ifndef DEVMGR_PROMPTPLUGINCHILD_H
#define DEVMGR_PROMPTPLUGINCHILD_H

#include <QtCore/QString>

namespace Prompt {

enum class Card {
    Simulated,       // a PIN-locked card of the SDK stand-in, plugged once the frame is up
    FromModemManager // says "ready" once the frame is up and waits for the daemon's modem
};

// The child reads the host's settings from the file given with --settings,
// written before it starts (writeHostSettings): a host has its settings
// already, so their first writing is not the plugin's time.
int runPluginChild(int argc, char* argv[], Card card);
QString settingsArgument(int argc, char* argv[]);
bool writeHostSettings(const QString& file);

} // namespace Prompt

#endif // DEVMGR_PROMPTPLUGINCHILD_H
