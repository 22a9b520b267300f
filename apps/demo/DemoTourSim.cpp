// The SIM and PIN part of the tour: a card that asks for its PIN, wrong PINs
// down to the PUK dialog, the PUK with a new PIN, the menu's enable, disable
// and change commands, the network unlock, an invalid SIM, the wait for the
// platform's WWAN service and a SIM blocked for good.
// Codes go into the plugin's entries as key events and its boxes are
// answered by their buttons, as a person would; every dialog's attempts
// label is checked against the card's count.
#include "DemoTour.h"

#include "DemoTourSteps.h"
#include "DemoWindow.h"

#include "HostControl.h"
#include "SdkControl.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <functional>
#include <initializer_list>

using namespace DemoTourSteps;

namespace {

const char kPukDlg[] = "DeviceMgrUI_dialogPUKDlg";
const char kPukEntry[] = "DeviceMgrUI_editPUKText";
const char kPukNewPin[] = "DeviceMgrUI_editPUKPINText";
const char kPukConfirm[] = "DeviceMgrUI_editConfirmPUKPINText";
const char kPukOk[] = "DeviceMgrUI_buttonPUKOK";
const char kPukTimes[] = "DeviceMgrUI_labelPUKTimes";

// The enable, disable and network-unlock dialog: its entry and buttons
// share one object name, so they are told apart by class and text.
const char kPinDlg[] = "DeviceMgrUI_m_pdialogPINDlg";
const char kPinShared[] = "DeviceMgrUI_dialogInfoDlg";
const char kPinTimes[] = "DeviceMgrUI_m_plabelPINTimes";

const char kModifyDlg[] = "DeviceMgrUI_dialogModifyDlg";
const char kModifyCurrent[] = "DeviceMgrUI_editCurrPINText";
const char kModifyNew[] = "DeviceMgrUI_editNewPINText";
const char kModifyConfirm[] = "DeviceMgrUI_editConfirmNewPINText";
const char kModifyOk[] = "DeviceMgrUI_buttonModOK";
const char kModifyTimes[] = "DeviceMgrUI_labelModTimes";

const char kPukRemain[] = "IDS_MAINFRM_PUK_REMAIN_PROMPT";
const char kUnlockRemain[] = "IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES";

// The shipped cards' codes besides the PIN; the change-PIN step moves the
// PIN to kNewPin.
const char kNewPin[] = "4321";
const char kPuk[] = "12345678";
const char kUnlockCode[] = "87654321";
const char kWrongPuk[] = "11111111";

// A card that waits for the platform's WWAN service is checked once the
// service is ready; the plugin polls it once a second.
const int kWwanHoldMs = 1300;

void sendKey(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

Task cardCounts(const char* what, int OrvaSim::DeviceModel::*field, int expected)
{
    return [what, field, expected]() -> QString {
        const int actual = card().*field;
        if (actual == expected)
            return QString();
        return QStringLiteral("the card counts %1 %2, not %3")
            .arg(actual)
            .arg(QLatin1String(what))
            .arg(expected);
    };
}

} // namespace

QMessageBox* DemoTour::topBox() const
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (box->isVisible())
            return box;
    }
    QMessageBox* found = nullptr;
    for (QWidget* w : foreignWindows()) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            found = box;
    }
    return found;
}

QString DemoTour::typeCode(const char* dialog, const char* entry, const QString& code)
{
    QWidget* window = findWindow(QLatin1String(dialog));
    if (!window)
        return QStringLiteral("no window %1 to type into").arg(QLatin1String(dialog));
    QLineEdit* edit = nullptr;
    for (QLineEdit* candidate : window->findChildren<QLineEdit*>()) {
        if (candidate->objectName() == QLatin1String(entry) && candidate->isVisible()) {
            edit = candidate;
            break;
        }
    }
    if (!edit)
        return QStringLiteral("%1 has no entry %2").arg(QLatin1String(dialog), QLatin1String(entry));
    edit->setFocus(Qt::OtherFocusReason);
    // What an earlier try left goes first, key by key.
    sendKey(edit, Qt::Key_End, QString());
    for (int i = edit->text().size(); i > 0; --i)
        sendKey(edit, Qt::Key_Backspace, QString());
    for (const QChar c : code)
        sendKey(edit, Qt::Key_0 + c.digitValue(), QString(c));
    if (edit->text().size() != code.size())
        return QStringLiteral("the entry %1 of %2 took %3 of %4 digits")
            .arg(QLatin1String(entry), QLatin1String(dialog))
            .arg(edit->text().size())
            .arg(code.size());
    return QString();
}

QString DemoTour::pressButton(const char* dialog, const char* button, const char* textKey)
{
    QWidget* window = findWindow(QLatin1String(dialog));
    if (!window)
        return QStringLiteral("no window %1 to press %2 in")
            .arg(QLatin1String(dialog), QLatin1String(button));
    for (QPushButton* candidate : window->findChildren<QPushButton*>()) {
        if (candidate->objectName() != QLatin1String(button) ||
            (textKey && candidate->text() != pluginText(textKey)))
            continue;
        if (!candidate->isEnabled())
            return QStringLiteral("the button %1 of %2 is disabled")
                .arg(textKey ? QLatin1String(textKey) : QLatin1String(button), QLatin1String(dialog));
        // Queued, as a click would be: the handler runs boxes of its own.
        QMetaObject::invokeMethod(candidate, "click", Qt::QueuedConnection);
        return QString();
    }
    return QStringLiteral("%1 has no button %2%3")
        .arg(QLatin1String(dialog), QLatin1String(button),
             textKey ? QStringLiteral(" reading %1").arg(QLatin1String(textKey)) : QString());
}

QAbstractButton* DemoTour::boxButton(QMessageBox* box, const char* key) const
{
    // The host records each box with the keys of its buttons, in order.
    QString text;
    const QList<HostStub::MessageBoxRecord> records = HostStub::messageBoxes();
    for (int i = records.size() - 1; i >= 0 && text.isEmpty(); --i) {
        const HostStub::MessageBoxRecord& record = records.at(i);
        if (record.result != 0 || record.text != box->text())
            continue;
        const int index = record.buttonKeys.indexOf(QLatin1String(key));
        if (index >= 0 && index < record.buttons.size())
            text = record.buttons.at(index);
    }
    for (QAbstractButton* button : box->buttons()) {
        if (!text.isEmpty() && button->text() == text)
            return button;
    }
    return nullptr;
}

QString DemoTour::answerBox(const char* buttonKey)
{
    QMessageBox* box = topBox();
    if (!box)
        return QStringLiteral("no message box to answer with %1").arg(QLatin1String(buttonKey));
    QAbstractButton* button = boxButton(box, buttonKey);
    if (!button)
        return QStringLiteral("the box \"%1\" has no %2 button").arg(box->text(), QLatin1String(buttonKey));
    say(QStringLiteral("answering \"%1\" with \"%2\"").arg(box->text(), button->text()));
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    return QString();
}

QString DemoTour::checkAttempts(const char* dialog, const char* label, const char* key, int count) const
{
    QWidget* window = findWindow(QLatin1String(dialog));
    if (!window)
        return QStringLiteral("no window %1").arg(QLatin1String(dialog));
    auto* attempts = window->findChild<QLabel*>(QLatin1String(label));
    const QString expected = attemptsText(key, count);
    if (!attempts || attempts->text() != expected)
        return QStringLiteral("%1 reads \"%2\", not \"%3\"")
            .arg(QLatin1String(label), attempts ? attempts->text() : QStringLiteral("(no label)"), expected);
    return QString();
}

QString DemoTour::checkTitle(const char* dialog, const char* key) const
{
    QWidget* window = findWindow(QLatin1String(dialog));
    if (!window)
        return QStringLiteral("no window %1").arg(QLatin1String(dialog));
    if (window->windowTitle() != pluginText(key))
        return QStringLiteral("%1 is titled \"%2\", not %3 \"%4\"")
            .arg(QLatin1String(dialog), window->windowTitle(), QLatin1String(key), pluginText(key));
    return QString();
}

QString DemoTour::checkBox(const char* key) const
{
    QMessageBox* box = topBox();
    if (!box)
        return QStringLiteral("no box %1").arg(QLatin1String(key));
    // A "%s" in the text stands for the card's type, whatever it is.
    const QString text = pluginText(key);
    const int at = text.indexOf(QLatin1String("%s"));
    const bool matches = at < 0 ? box->text() == text
                                : box->text().startsWith(text.left(at)) &&
                                      box->text().endsWith(text.mid(at + 2)) &&
                                      box->text().size() >= text.size() - 2;
    if (!matches)
        return QStringLiteral("the box says \"%1\", not %2 \"%3\"")
            .arg(box->text(), QLatin1String(key), text);
    return QString();
}

QString DemoTour::checkGone(const char* dialog) const
{
    return findWindow(QLatin1String(dialog)) ? QStringLiteral("%1 is still open").arg(QLatin1String(dialog))
                                             : QString();
}

QString DemoTour::checkNoBox() const
{
    QMessageBox* box = topBox();
    return box ? QStringLiteral("a box \"%1\" is open").arg(box->text()) : QString();
}

DemoTour::Task DemoTour::enterCodes(const char* dialog,
                                    std::initializer_list<std::pair<const char*, QString>> entries,
                                    const char* button, const char* textKey)
{
    return [this, dialog, entries = QList<std::pair<const char*, QString>>(entries), button, textKey] {
        for (const auto& entry : entries) {
            const QString problem = typeCode(dialog, entry.first, entry.second);
            if (!problem.isEmpty())
                return problem;
        }
        return pressButton(dialog, button, textKey);
    };
}

DemoTour::Task DemoTour::answers(const char* buttonKey)
{
    return [this, buttonKey] { return answerBox(buttonKey); };
}

DemoTour::Task DemoTour::boxSays(const char* key) const
{
    return [this, key] { return checkBox(key); };
}

DemoTour::Task DemoTour::closed(const char* dialog) const
{
    return [this, dialog] { return checkGone(dialog); };
}

DemoTour::Task DemoTour::attemptsRead(const char* dialog, const char* label, const char* key, int count) const
{
    return [this, dialog, label, key, count] { return checkAttempts(dialog, label, key, count); };
}

void DemoTour::buildSimSteps()
{
    // A code dialog's answer comes at once.
    const auto step = [](const QString& name) { return Step(name).within(1200); };
    const Task noBox = [this] { return checkNoBox(); };
    const auto pinsLeft = [this](int count) {
        return attemptsRead(kVerifyDlg, kVerifyTimes, kPinRemain, count);
    };
    const auto puksLeft = [this](int count) { return attemptsRead(kPukDlg, kPukTimes, kPukRemain, count); };
    const auto dialogPinsLeft = [this](int count) {
        return attemptsRead(kPinDlg, kPinTimes, kPinRemain, count);
    };
    const auto unlocksLeft = [this](int count) {
        return attemptsRead(kPinDlg, kPinTimes, kUnlockRemain, count);
    };
    const auto enterPin = [this](const QString& pin) {
        return enterCodes(kVerifyDlg, {{kVerifyEntry, pin}}, kVerifyOk);
    };
    const auto enterPuk = [this](const QString& puk, const QString& pin, const QString& confirm) {
        return enterCodes(kPukDlg, {{kPukEntry, puk}, {kPukNewPin, pin}, {kPukConfirm, confirm}}, kPukOk);
    };
    const auto pinDialogOk = [this](const char* code) {
        return enterCodes(kPinDlg, {{kPinShared, QLatin1String(code)}}, kPinShared, "IDS_MAINFRM_OK_PROMPT");
    };
    const auto titled = [this](const char* dialog, const char* key) {
        return [this, dialog, key] { return checkTitle(dialog, key); };
    };
    const QString pin = QLatin1String(kPin);

    // PIN at start, then three wrong PINs: each failure box is answered and
    // the dialog comes back with one attempt less, the last one gives way
    // to the PUK dialog.
    addSteps({
        step("pin-at-start")
            .does(panelClicks({"DemoSim_ScenarioPin"}))
            .opens(kVerifyDlg)
            .until(all({pinsLeft(3), cardCounts("PIN attempts", &OrvaSim::DeviceModel::pinAttempts, 3)}))
            .sends({579})
            .keepsWindows()
            .within(3000),
    });
    const char* wrongPins[] = {"1111", "2222", "3333"};
    for (int i = 0; i < 3; ++i) {
        const int left = 2 - i;
        const Task attemptsLeft = cardCounts("PIN attempts", &OrvaSim::DeviceModel::pinAttempts, left);
        addSteps({
            step(QStringLiteral("wrong-pin-%1").arg(i + 1))
                .does(enterPin(QLatin1String(wrongPins[i])))
                .opens(kMessageBox)
                .until(boxSays("IDS_PIN_CHECK_FAILED"))
                .keepsWindows(),
            left > 0 ? step(QStringLiteral("pin-failed-%1-answered").arg(i + 1))
                           .does(answers("IDS_OK"))
                           .opens(kVerifyDlg)
                           .until(all({noBox, pinsLeft(left), attemptsLeft}))
                           .keepsWindows()
                     : step(QStringLiteral("pin-blocked-puk-dialog"))
                           .does(answers("IDS_OK"))
                           .opens(kPukDlg)
                           .until(all({noBox, closed(kVerifyDlg), puksLeft(10), attemptsLeft}))
                           .keepsWindows(),
        });
    }

    // The PUK with a new PIN: confirmation differs (the PUK is not sent),
    // wrong PUK (one attempt less), right PUK (the SIM is ready).
    addSteps({
        step("puk-pin-mismatch")
            .does(enterPuk(QLatin1String(kPuk), pin, QStringLiteral("1243")))
            .opens(kMessageBox)
            .until(boxSays("IDS_PIN_MSG_PIN_DIFFER"))
            .keepsWindows(),
        step("puk-mismatch-answered")
            .does(answers("IDS_OK"))
            .opens(kPukDlg)
            .until(all(
                {noBox, puksLeft(10), cardCounts("PUK attempts", &OrvaSim::DeviceModel::pukAttempts, 10)}))
            .keepsWindows(),
        step("puk-wrong")
            .does(enterPuk(QLatin1String(kWrongPuk), pin, pin))
            .opens(kMessageBox)
            .until(boxSays("IDS_PIN_PUK_FAILED"))
            .keepsWindows(),
        step("puk-wrong-answered")
            .does(answers("IDS_OK"))
            .opens(kPukDlg)
            .until(
                all({noBox, puksLeft(9), cardCounts("PUK attempts", &OrvaSim::DeviceModel::pukAttempts, 9)}))
            .keepsWindows(),
        step("puk-right")
            .does(enterPuk(QLatin1String(kPuk), pin, pin))
            .until(all({closed(kPukDlg),
                        [] {
                            const OrvaSim::DeviceModel d = card();
                            return d.pinVerified && d.pinAttempts == 3 && d.pukAttempts == 10
                                       ? QString()
                                       : QStringLiteral("the card did not take the PUK");
                        }}))
            .sends({578}),
    });

    // Protection off and on again from the menu, then a new PIN.
    const struct
    {
        const char* name;
        const char* menu;
        const char* title;
        const char* success;
        bool enabledAfter;
    } protection[] = {
        {"disable-pin", "DemoHost_DisablePIN", "IDS_MAINFRM_DISABLE_WINDOWSTXT",
         "IDS_MAINFRM_DISABLEPIN_SUCCESS", false},
        {"enable-pin", "DemoHost_EnablePIN", "IDS_MAINFRM_ENABLE_WINDOWSTXT", "IDS_MAINFRM_ENABLEPIN_SUCCESS",
         true},
    };
    for (const auto& p : protection) {
        const QString name = QLatin1String(p.name);
        const bool enabledAfter = p.enabledAfter;
        addSteps({
            step(name + QStringLiteral("-menu"))
                .does(menuCommands({p.menu}))
                .opens(kPinDlg)
                .until(all({titled(kPinDlg, p.title), dialogPinsLeft(3)}))
                .keepsWindows(),
            step(name + QStringLiteral("-ok"))
                .does(pinDialogOk(kPin))
                .opens(kMessageBox)
                .until(boxSays(p.success))
                .keepsWindows(),
            step(name + QStringLiteral("-answered"))
                .does(answers("IDS_OK"))
                .until(all({noBox, closed(kPinDlg),
                            [enabledAfter] {
                                return card().pinEnabled == enabledAfter
                                           ? QString()
                                           : QStringLiteral("PIN protection is %1")
                                                 .arg(enabledAfter ? QStringLiteral("off")
                                                                   : QStringLiteral("on"));
                            }})),
        });
    }

    addSteps(
        {step("change-pin-menu")
             .does(menuCommands({"DemoHost_ModifyPIN"}))
             .opens(kModifyDlg)
             .until(all({titled(kModifyDlg, "IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT"),
                         attemptsRead(kModifyDlg, kModifyTimes, kPinRemain, 3)}))
             .keepsWindows(),
         step("change-pin-ok")
             .does(enterCodes(kModifyDlg,
                              {{kModifyCurrent, pin},
                               {kModifyNew, QLatin1String(kNewPin)},
                               {kModifyConfirm, QLatin1String(kNewPin)}},
                              kModifyOk))
             .opens(kMessageBox)
             .until(boxSays("IDS_MAINFRM_CHANGEPIN_SUCCESS"))
             .keepsWindows(),
         step("change-pin-answered")
             .does(answers("IDS_OK"))
             .until(all({noBox, closed(kModifyDlg),
                         [] {
                             return card().pin == QLatin1String(kNewPin)
                                        ? QString()
                                        : QStringLiteral("the card kept its old PIN");
                         }})),

         // The menu's other two PIN commands open their dialogs whatever the
         // card needs; closing them asks first, and the tour answers that.
         step("verify-pin-menu")
             .does(menuCommands({"DemoHost_VerifyPIN"}))
             .opens(kVerifyDlg)
             .until(pinsLeft(3)),
         // With the PIN fine the card tells no PUK count; the label's count
         // is the plugin's guess, so only the label itself is checked.
         step("unlock-pin-menu")
             .does(menuCommands({"DemoHost_UnlockPIN"}))
             .opens(kPukDlg)
             .until([this]() -> QString {
                 QWidget* window = findWindow(QLatin1String(kPukDlg));
                 auto* label = window ? window->findChild<QLabel*>(QLatin1String(kPukTimes)) : nullptr;
                 if (!label || !label->text().startsWith(attemptsPrefix(kPukRemain)))
                     return QStringLiteral("the PUK dialog has no attempts label");
                 return QString();
             }),

         // The network unlock: a wrong code (no box, one attempt less), Cancel
         // and No (the dialog stays), the right code.
         step("network-lock")
             .does(panelClicks({"DemoSim_ScenarioNetworkLock"}))
             .opens(kPinDlg)
             .until(all({titled(kPinDlg, "IDS_MAINFRM_CARDLOCKDLG_CAPTION"), unlocksLeft(5)}))
             .keepsWindows()
             .within(3000),
         step("network-lock-wrong")
             .does(pinDialogOk("11112222"))
             .opens(kPinDlg)
             .until(all({noBox, unlocksLeft(4),
                         cardCounts("unlock attempts", &OrvaSim::DeviceModel::cardLockAttempts, 4)}))
             .keepsWindows(),
         step("network-lock-cancel")
             .does([this] { return pressButton(kPinDlg, kPinShared, "IDS_MAINFRM_CANCEL_PROMPT"); })
             .opens(kMessageBox)
             .until(boxSays("IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT"))
             .keepsWindows(),
         step("network-lock-cancel-no")
             .does(answers("IDS_NO"))
             .opens(kPinDlg)
             .until(all({noBox, unlocksLeft(4)}))
             .keepsWindows(),
         step("network-lock-right")
             .does(pinDialogOk(kUnlockCode))
             .until(all(
                 {noBox, closed(kPinDlg),
                  [] { return card().cardLocked ? QStringLiteral("the card is still locked") : QString(); }}))
             .sends({578}),

         step("invalid-sim")
             .does(panelClicks({"DemoSim_ScenarioInvalidSim"}))
             .opens(kMessageBox)
             .until(boxSays("IDS_SIM_INVALID"))
             .sends({579})
             .within(3000),

         // The platform's WWAN service is there but not ready: no dialog while
         // the plugin waits for it, the PIN check once it is ready.
         step("wwan-not-ready")
             .does([this] {
                 m_wwanEarlyDialog = false;
                 m_wwanClock.start();
                 return clickPanel("DemoSim_ScenarioWwan");
             })
             .until([this]() -> QString {
                 if (findWindow(QLatin1String(kVerifyDlg)))
                     m_wwanEarlyDialog = true;
                 if (m_wwanEarlyDialog)
                     return QStringLiteral("the verify-PIN dialog opened before the WWAN service was ready");
                 if (deliveredCount(ORVA_EVENT_DEV_DEVICE_CHECK_PIN) == 0)
                     return QStringLiteral("the card did not ask for its PIN");
                 if (m_wwanClock.elapsed() < kWwanHoldMs)
                     return QStringLiteral("still watching for an early dialog");
                 return QString();
             })
             .keepsWindows()
             .within(3000),
         step("wwan-ready")
             .does(panelClicks({"DemoSim_WwanReady"}))
             .opens(kVerifyDlg)
             .until(all({[] {
                             return ORVA_DevSrv_IsWWanReady() == ORVA_ERROR_SUCCESS
                                        ? QString()
                                        : QStringLiteral("the WWAN service is not ready");
                         },
                         pinsLeft(3)}))
             .sends({579})
             .keepsWindows()
             .within(3000),
         step("wwan-pin").does(enterPin(pin)).until(all({noBox, closed(kVerifyDlg)})).sends({578}),

         // A SIM blocked for good: the last PUK attempt spent.
         step("blocked-sim")
             .does(panelClicks({"DemoSim_ScenarioBlocked"}))
             .opens(kPukDlg)
             .until(puksLeft(1))
             .sends({579})
             .keepsWindows()
             .within(3000),
         step("blocked-sim-last-puk")
             .does(enterPuk(QLatin1String(kWrongPuk), pin, pin))
             .opens(kMessageBox)
             .until(all({boxSays("IDS_PIN_SIM_LOCKED"), closed(kPukDlg),
                         cardCounts("PUK attempts", &OrvaSim::DeviceModel::pukAttempts, 0)}))});
}
