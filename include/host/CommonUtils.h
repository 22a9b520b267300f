// Static helpers of the host framework: settings, message boxes, window
// placement, the shutdown flag and worker-thread bookkeeping.
#ifndef HOST_COMMONUTILS_H
#define HOST_COMMONUTILS_H

#include "HostExport.h"

#include <QtCore/QString>
#include <QtWidgets/QMessageBox>

class QDialog;
class QThread;
class QWidget;

class HOSTFW_EXPORT CommonUtils
{
public:
    // Frame style bits.
    enum { FRAME_STYLE_MINI = 0x4 };

    // The stored text, or "" when the key is absent.
    static QString GetSettings(const QString& group, const QString& key);
    static void SetSettings(const QString& group, const QString& key, const QString& value);

    // Shows a modal message box and returns when it is gone. Button texts are
    // translation keys of the host (context "TarvexPlugin"); empty ones are
    // left out, and a box without any button gets "IDS_OK". While the box is
    // shown it is stored in *dialog (when dialog is given) and set back to
    // null afterwards; if the box is destroyed while shown (its parent went
    // away), *dialog is not touched again.
    // Returns QMessageBox::Ok for the first button, QMessageBox::No for the
    // second, QMessageBox::Cancel for the third and QMessageBox::NoButton
    // when the box went away without an answer.
    static int ShowMessage(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                           const QString& text, const QString& button1, const QString& button2,
                           const QString& button3, bool modal = true,
                           Qt::WindowFlags flags = Qt::WindowCloseButtonHint,
                           QDialog** dialog = nullptr, const QString& objectName = QString(),
                           bool translateButtons = true);

    static void MoveCentre(QDialog* dialog);

    static bool IsShuttingDown();
    static void SetShutDownFlag();

    // Waits at most `seconds` for the thread to finish; true when it did.
    static bool WaitForThreadToStop(QThread* thread, int seconds);
    static void ThreadCountInc(const QString& file, const QString& function);
    static void ThreadCountDec(const QString& file, const QString& function);

    // Root under which plugin data lives in "plugins/<PluginName>/".
    static QString GetPluginLibraryPath();
    static bool IsMiniMode();
    static int GetFrameStyle();
};

#endif // HOST_COMMONUTILS_H
