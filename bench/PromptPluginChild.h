// The plugin's side of the time to the PIN prompt, in a child process of its
// own: the plugin loaded and started as the host does it, until its
// verify-PIN dialog is shown (see PromptProbe.h for what it prints).
#ifndef DEVMGR_PROMPTPLUGINCHILD_H
#define DEVMGR_PROMPTPLUGINCHILD_H

namespace Prompt {

enum class Card {
    Simulated,       // a PIN-locked card of the SDK stand-in, plugged once the frame is up
    FromModemManager // says "ready" once the frame is up and waits for the daemon's modem
};

int runPluginChild(int argc, char* argv[], Card card);

} // namespace Prompt

#endif // DEVMGR_PROMPTPLUGINCHILD_H
