// What the service tests share beyond the host's and the SDK's stand-ins: a
// clean start for each test, the service started in the host's main frame,
// the wait for the SDK's events to reach it, the shipped English texts, and
// the boxes and dialogs a user sees.
#ifndef TESTS_SERVICEFIXTURE_H
#define TESTS_SERVICEFIXTURE_H

#include "HostFixture.h"

#include "DeviceMgrService.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

// The end of a service test: the service gone, the SDK stand-in holding none
// of its callbacks, the host's services released with the texts they had, and
// no window left behind. Macros, so that a failure ends the calling function;
// the parts stand alone for a cleanup() that does more between them.
#define SERVICEFIXTURE_STOP_SDK()                                                                            \
    do {                                                                                                     \
        OrvaSim::reset();                                                                                    \
        OrvaSim::waitForEvents();                                                                            \
        HOSTFIXTURE_COMPARE_NO_SDK_CALLBACKS();                                                              \
    } while (false)

#define SERVICEFIXTURE_RELEASE_HOST(host)                                                                    \
    do {                                                                                                     \
        (host).release();                                                                                    \
        HostStub::installTranslations(QString());                                                            \
        HostStub::reset();                                                                                   \
        QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());                                              \
    } while (false)

#define SERVICEFIXTURE_CLEANUP(host, service)                                                                \
    do {                                                                                                     \
        CDeviceMgrService::Destroy();                                                                        \
        (service) = nullptr;                                                                                 \
        SERVICEFIXTURE_STOP_SDK();                                                                           \
        SERVICEFIXTURE_RELEASE_HOST(host);                                                                   \
    } while (false)

namespace HostFixture {

// The host's and the SDK's stand-ins as they start, with no settings file,
// before a test writes the settings it needs.
inline void resetHostAndSdk()
{
    HostStub::reset();
    OrvaSim::reset();
    QFile::remove(HostStub::settingsFile());
}

#ifdef DEVMGR_BUILD_DIR
// The English texts the build makes, so that a box shows what a user reads.
inline QString translationsFile()
{
    return QStringLiteral(DEVMGR_BUILD_DIR "/translations/DeviceMgrUIPlugin_en.qm");
}
#endif

// The service started and shown in `frame` as the host does it, told that
// the host's frame is up; null where it would not start.
inline CDeviceMgrService* startService(QWidget* frame)
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    if (!service || !service->Init())
        return nullptr;
    QRect rect;
    service->ShowWindow(frame, rect);
    service->Notify(258, 0, 0);
    return service;
}

// The SDK's events so far delivered, and what they posted handled.
inline void settle()
{
    OrvaSim::waitForEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The texts of the message boxes shown so far, in order.
inline QStringList boxTexts()
{
    QStringList texts;
    for (const HostStub::MessageBoxRecord& box : HostStub::messageBoxes())
        texts << box.text;
    return texts;
}

// The dialog of that object name under `parent` that a user can see now.
inline QDialog* visibleDialog(const QWidget* parent, const char* name)
{
    for (QDialog* dialog : parent->findChildren<QDialog*>(QLatin1String(name))) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The top-level window of that object name a user can see now, wherever it
// is parented.
inline QWidget* visibleWindow(const char* objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(objectName) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The code dialogs, each opened as a user meets it (openCodeDialog).
enum class CodeDialog { VerifyPin, Puk, EnablePin, DisablePin, NetworkUnlock, ChangePin };

// For openCodeDialog: the counts the simulated card starts with.
constexpr int kCardsOwnAttempts = -2;

// The service started in `frame` (stored in `service`) and the code dialog as
// the user meets it: a card named `cardName` that asks for the code, or the
// menu entry that opens it. `attempts` is what the dialog's code has left:
// the card's own counts by default, -1 a card whose count cannot be read.
// Null where the service would not start.
inline QDialog* openCodeDialog(CDeviceMgrService*& service, QWidget* frame, CodeDialog which,
                               const QString& cardName, int attempts = kCardsOwnAttempts)
{
    service = startService(frame);
    if (!service)
        return nullptr;
    const bool ownCounts = attempts == kCardsOwnAttempts;
    OrvaSim::DeviceModel model = card(cardName, 3);
    model.pinEnabled = which != CodeDialog::EnablePin;
    model.pinVerified = true;
    if (which == CodeDialog::NetworkUnlock) {
        model.cardLocked = true;
        if (!ownCounts)
            model.cardLockAttempts = attempts < 0 ? 5 : attempts;
    }
    OrvaSim::plugDevice(model);
    settle();
    if (which == CodeDialog::NetworkUnlock)
        return service->m_pdialogPINDlg;

    OrvaSim::updateDevice([which, attempts, ownCounts](OrvaSim::DeviceModel& device) {
        const int count = attempts < 0 ? 3 : attempts;
        if (which == CodeDialog::VerifyPin) {
            device.pinVerified = false;
            if (!ownCounts)
                device.pinAttempts = count;
        } else if (which == CodeDialog::Puk) {
            device.pinVerified = false;
            device.pinAttempts = 0;
            if (!ownCounts)
                device.pukAttempts = count;
        } else if (!ownCounts) {
            device.pinAttempts = count;
        }
    });
    HostStub::clearMessageBoxes();
    if (attempts == -1)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, -1);
    switch (which) {
    case CodeDialog::VerifyPin:
        service->VerifyPIN();
        return service->m_pdialogVerifyPINDlg;
    case CodeDialog::Puk:
        service->UnlockPIN();
        return service->m_pdialogPUKDlg;
    case CodeDialog::EnablePin:
        service->EnablePIN();
        return service->m_pdialogPINDlg;
    case CodeDialog::DisablePin:
        service->DisablePIN();
        return service->m_pdialogPINDlg;
    case CodeDialog::ChangePin:
        service->ModifyPIN();
        return service->m_pdialogModifyDlg;
    case CodeDialog::NetworkUnlock:
        break;
    }
    return nullptr;
}

} // namespace HostFixture

Q_DECLARE_METATYPE(HostFixture::CodeDialog)

#endif // TESTS_SERVICEFIXTURE_H
