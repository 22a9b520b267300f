// What the parts of the demo tour share: the plugin's texts and the object
// names of the windows more than one part walks through, the card the
// simulator has current, and the combinators that make one step's action or
// check out of several.
#ifndef DEMOTOURSTEPS_H
#define DEMOTOURSTEPS_H

#include "SdkControl.h"

#include <QtCore/QString>

#include <functional>
#include <initializer_list>

namespace DemoTourSteps {

// A step's action or check: what could not be done or is still missing, or
// empty.
using Task = std::function<QString()>;

extern const char kPluginContext[];
extern const char kInfoDialog[];
extern const char kChooser[];
extern const char kMessageBox[];

// A dialog that asks for a code, by the object names of its parts: the
// window, the code's entry, the button that sends it (and the key of its
// text where buttons share one name), the attempts label and the key of
// that label's text.
struct CodeDialog
{
    const char* window;
    const char* entry;
    const char* ok;
    const char* okKey;
    const char* attemptsLabel;
    const char* attemptsKey;
};

extern const char kPinRemain[];
// The verify-PIN dialog, which both the simulated cards and ModemManager's
// test modem bring up.
extern const CodeDialog kVerifyPin;
// The PIN of the shipped cards and of the test bed's modem.
extern const char kPin[];

QString pluginText(const char* key);
// An attempts label as the plugin fills it: the key's text up to its "%d"
// (the prefix), then the count.
QString attemptsPrefix(const char* key);
QString attemptsText(const char* key, int count);

// The simulator's current card, or an empty one.
OrvaSim::DeviceModel card();
// How many events of this code the SDK stand-in has handed in.
int deliveredCount(int code);

// All the tasks, one after the other (operands of + would run in any
// order); what those that failed said.
Task all(std::initializer_list<Task> tasks);
// The tasks one after the other up to the first that fails (no OK for a
// code that could not be typed); what it said.
Task untilFailure(std::initializer_list<Task> tasks);
// A check with nothing to wait for: the step is over once things are quiet.
Task nothingMore();

} // namespace DemoTourSteps

#endif // DEMOTOURSTEPS_H
