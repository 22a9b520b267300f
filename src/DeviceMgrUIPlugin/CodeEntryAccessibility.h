// Keeps typed codes out of the accessibility events that leave the process.
// A hidden-echo QLineEdit reads back nothing through its accessible text, but
// it reports each typed character, and the whole entry when it is cleared,
// in its text-changed events, which reach every client of the session's
// accessibility bus. While a code entry exists, the plugin's handler of
// accessibility updates replaces the text those events carry by one mask
// character per character, so a screen reader can still say that a digit
// was typed or removed, and never which. GUI thread only.
#ifndef CODEENTRYACCESSIBILITY_H
#define CODEENTRYACCESSIBILITY_H

class QLineEdit;

namespace DeviceMgr {

// The entry's text-changed events carry masks from now on (for as long as
// its echo hides its text); the handler goes again with the last such entry.
void maskCodeInAccessibilityEvents(QLineEdit* entry);

} // namespace DeviceMgr

#endif // CODEENTRYACCESSIBILITY_H
