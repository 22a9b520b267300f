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

#include "CommonUtils.h"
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
#include <memory>

using namespace DemoTourSteps;

namespace {

const CodeDialog kPukDialog = {"DeviceMgrUI_dialogPUKDlg",  "DeviceMgrUI_editPUKText",
                               "DeviceMgrUI_buttonPUKOK",   nullptr,
                               "DeviceMgrUI_labelPUKTimes", "IDS_MAINFRM_PUK_REMAIN_PROMPT"};
const char kPukNewPin[] = "DeviceMgrUI_editPUKPINText";
const char kPukConfirm[] = "DeviceMgrUI_editConfirmPUKPINText";

// The enable, disable and network-unlock dialog: its entry and buttons
// share one object name, so they are told apart by class and text.
const CodeDialog kPinDialog = {"DeviceMgrUI_m_pdialogPINDlg",  "DeviceMgrUI_dialogInfoDlg",
                               "DeviceMgrUI_dialogInfoDlg",    "IDS_MAINFRM_OK_PROMPT",
                               "DeviceMgrUI_m_plabelPINTimes", kPinRemain};
const CodeDialog kUnlockDialog = {
    kPinDialog.window, kPinDialog.entry,         kPinDialog.ok,
    kPinDialog.okKey,  kPinDialog.attemptsLabel, "IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES"};

// The change-PIN dialog: its entry is the current PIN's.
const CodeDialog kModifyDialog = {"DeviceMgrUI_dialogModifyDlg", "DeviceMgrUI_editCurrPINText",
                                  "DeviceMgrUI_buttonModOK",     nullptr,
                                  "DeviceMgrUI_labelModTimes",   kPinRemain};
const char kModifyNew[] = "DeviceMgrUI_editNewPINText";
const char kModifyConfirm[] = "DeviceMgrUI_editConfirmNewPINText";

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

DemoTour::Task DemoTour::attemptsLeft(const CodeDialog& dialog, int count) const
{
    return [this, dialog, count] {
        return checkAttempts(dialog.window, dialog.attemptsLabel, dialog.attemptsKey, count);
    };
}

DemoTour::Task DemoTour::enterCode(const CodeDialog& dialog, const QString& code)
{
    return enterCodes(dialog.window, {{dialog.entry, code}}, dialog.ok, dialog.okKey);
}

void DemoTour::buildSimSteps()
{
    // A code dialog's answer comes at once.
    const auto step = [](const QString& name) { return Step(name).within(1200); };
    const Task noBox = [this] { return checkNoBox(); };
    const auto titled = [this](const char* dialog, const char* key) {
        return [this, dialog, key] { return checkTitle(dialog, key); };
    };
    // What became of a code: a box says so, and stays up for the next step.
    const auto boxAfter = [this, step](const QString& name, Task act, const char* key) {
        return step(name).does(std::move(act)).opens(kMessageBox).until(boxSays(key)).keepsWindows();
    };
    // The box answered: back at the dialog, which stays up for the next step.
    const auto backAt = [this, step, noBox](const QString& name, const char* answer, const char* dialog,
                                            Task check) {
        return step(name)
            .does(answers(answer))
            .opens(dialog)
            .until(all({noBox, std::move(check)}))
            .keepsWindows();
    };
    // The box answered with OK: the dialog went with it.
    const auto doneWith = [this, step, noBox](const QString& name, const char* dialog, Task check) {
        return step(name).does(answers("IDS_OK")).until(all({noBox, closed(dialog), std::move(check)}));
    };
    const auto enterPuk = [this](const QString& puk, const QString& pin, const QString& confirm) {
        return enterCodes(kPukDialog.window,
                          {{kPukDialog.entry, puk}, {kPukNewPin, pin}, {kPukConfirm, confirm}},
                          kPukDialog.ok);
    };
    const auto pinAttempts = [](int count) {
        return cardCounts("PIN attempts", &OrvaSim::DeviceModel::pinAttempts, count);
    };
    const auto pukAttempts = [](int count) {
        return cardCounts("PUK attempts", &OrvaSim::DeviceModel::pukAttempts, count);
    };
    const QString pin = QLatin1String(kPin);

    // PIN at start, then three wrong PINs: each failure box is answered and
    // the dialog comes back with one attempt less, the last one gives way
    // to the PUK dialog.
    addSteps({
        step("pin-at-start")
            .does(panelClicks({"DemoSim_ScenarioPin"}))
            .opens(kVerifyPin.window)
            .until(all({attemptsLeft(kVerifyPin, 3), pinAttempts(3)}))
            .sends({579})
            .keepsWindows()
            .within(3000),
    });
    // The host changes its language while the dialog is open, to the one
    // its setting names, and back: the title follows each time, the
    // attempts label keeps the text it had. The setting is left as found.
    struct LanguageSwitch
    {
        QString start;
        QString setting;
    };
    const auto languages = std::make_shared<LanguageSwitch>();
    const QString group = QStringLiteral("host");
    const QString key = QStringLiteral("language");
    const auto other = [languages] {
        return languages->start == QLatin1String("de") ? QStringLiteral("en") : QStringLiteral("de");
    };
    const auto hostSpeaks = [this](std::function<QString()> wanted) {
        return Task([this, wanted] {
            const QString language = m_window ? m_window->language() : QString();
            return language == wanted()
                       ? QString()
                       : QStringLiteral("the host's language is \"%1\", not \"%2\"").arg(language, wanted());
        });
    };
    addSteps({
        step("language-change")
            .does([this, languages, group, key, other] {
                languages->start = m_window ? m_window->language() : QString();
                languages->setting = CommonUtils::GetSettings(group, key);
                CommonUtils::SetSettings(group, key, other());
                return triggerMenu("DemoHost_LanguageChanged");
            })
            .until(all({hostSpeaks(other), titled(kVerifyPin.window, "IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT")}))
            .keepsWindows(),
        step("language-back")
            .does([this, languages, group, key] {
                CommonUtils::SetSettings(group, key, languages->start);
                return triggerMenu("DemoHost_LanguageChanged");
            })
            .until(all({hostSpeaks([languages] { return languages->start; }),
                        titled(kVerifyPin.window, "IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT"),
                        attemptsLeft(kVerifyPin, 3),
                        // The host has read it: the setting goes back as it was.
                        [languages, group, key] {
                            CommonUtils::SetSettings(group, key, languages->setting);
                            return QString();
                        }}))
            .keepsWindows(),
    });
    const char* wrongPins[] = {"1111", "2222", "3333"};
    for (int i = 0; i < 3; ++i) {
        const int left = 2 - i;
        addSteps({
            boxAfter(QStringLiteral("wrong-pin-%1").arg(i + 1),
                     enterCode(kVerifyPin, QLatin1String(wrongPins[i])), "IDS_PIN_CHECK_FAILED"),
            left > 0 ? backAt(QStringLiteral("pin-failed-%1-answered").arg(i + 1), "IDS_OK",
                              kVerifyPin.window, all({attemptsLeft(kVerifyPin, left), pinAttempts(left)}))
                     : backAt(QStringLiteral("pin-blocked-puk-dialog"), "IDS_OK", kPukDialog.window,
                              all({closed(kVerifyPin.window), attemptsLeft(kPukDialog, 10), pinAttempts(0)})),
        });
    }

    // The PUK with a new PIN: confirmation differs (the PUK is not sent),
    // wrong PUK (one attempt less), right PUK (the SIM is ready).
    addSteps({
        boxAfter("puk-pin-mismatch", enterPuk(QLatin1String(kPuk), pin, QStringLiteral("1243")),
                 "IDS_PIN_MSG_PIN_DIFFER"),
        backAt("puk-mismatch-answered", "IDS_OK", kPukDialog.window,
               all({attemptsLeft(kPukDialog, 10), pukAttempts(10)})),
        boxAfter("puk-wrong", enterPuk(QLatin1String(kWrongPuk), pin, pin), "IDS_PIN_PUK_FAILED"),
        backAt("puk-wrong-answered", "IDS_OK", kPukDialog.window,
               all({attemptsLeft(kPukDialog, 9), pukAttempts(9)})),
        step("puk-right")
            .does(enterPuk(QLatin1String(kPuk), pin, pin))
            .until(all({closed(kPukDialog.window),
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
                .opens(kPinDialog.window)
                .until(all({titled(kPinDialog.window, p.title), attemptsLeft(kPinDialog, 3)}))
                .keepsWindows(),
            boxAfter(name + QStringLiteral("-ok"), enterCode(kPinDialog, pin), p.success),
            doneWith(name + QStringLiteral("-answered"), kPinDialog.window,
                     [enabledAfter] {
                         return card().pinEnabled == enabledAfter
                                    ? QString()
                                    : QStringLiteral("PIN protection is %1")
                                          .arg(enabledAfter ? QStringLiteral("off") : QStringLiteral("on"));
                     }),
        });
    }

    addSteps({
        step("change-pin-menu")
            .does(menuCommands({"DemoHost_ModifyPIN"}))
            .opens(kModifyDialog.window)
            .until(all({titled(kModifyDialog.window, "IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT"),
                        attemptsLeft(kModifyDialog, 3)}))
            .keepsWindows(),
        boxAfter("change-pin-ok",
                 enterCodes(kModifyDialog.window,
                            {{kModifyDialog.entry, pin},
                             {kModifyNew, QLatin1String(kNewPin)},
                             {kModifyConfirm, QLatin1String(kNewPin)}},
                            kModifyDialog.ok),
                 "IDS_MAINFRM_CHANGEPIN_SUCCESS"),
        doneWith("change-pin-answered", kModifyDialog.window,
                 [] {
                     return card().pin == QLatin1String(kNewPin)
                                ? QString()
                                : QStringLiteral("the card kept its old PIN");
                 }),

        // The menu's other two PIN commands open their dialogs whatever the
        // card needs; closing them asks first, and the tour answers that.
        step("verify-pin-menu")
            .does(menuCommands({"DemoHost_VerifyPIN"}))
            .opens(kVerifyPin.window)
            .until(attemptsLeft(kVerifyPin, 3)),
        // With the PIN fine the card tells no PUK count; the label's count
        // is the plugin's guess, so only the label itself is checked.
        step("unlock-pin-menu")
            .does(menuCommands({"DemoHost_UnlockPIN"}))
            .opens(kPukDialog.window)
            .until([this]() -> QString {
                QWidget* window = findWindow(QLatin1String(kPukDialog.window));
                auto* label =
                    window ? window->findChild<QLabel*>(QLatin1String(kPukDialog.attemptsLabel)) : nullptr;
                if (!label || !label->text().startsWith(attemptsPrefix(kPukDialog.attemptsKey)))
                    return QStringLiteral("the PUK dialog has no attempts label");
                return QString();
            }),

        // The network unlock: a wrong code (no box, one attempt less), Cancel
        // and No (the dialog stays), the right code.
        step("network-lock")
            .does(panelClicks({"DemoSim_ScenarioNetworkLock"}))
            .opens(kUnlockDialog.window)
            .until(all({titled(kUnlockDialog.window, "IDS_MAINFRM_CARDLOCKDLG_CAPTION"),
                        attemptsLeft(kUnlockDialog, 5)}))
            .keepsWindows()
            .within(3000),
        step("network-lock-wrong")
            .does(enterCode(kUnlockDialog, QStringLiteral("11112222")))
            .opens(kUnlockDialog.window)
            .until(all({noBox, attemptsLeft(kUnlockDialog, 4),
                        cardCounts("unlock attempts", &OrvaSim::DeviceModel::cardLockAttempts, 4)}))
            .keepsWindows(),
        boxAfter(
            "network-lock-cancel",
            [this] {
                return pressButton(kUnlockDialog.window, kUnlockDialog.ok, "IDS_MAINFRM_CANCEL_PROMPT");
            },
            "IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT"),
        backAt("network-lock-cancel-no", "IDS_NO", kUnlockDialog.window, attemptsLeft(kUnlockDialog, 4)),
        step("network-lock-right")
            .does(enterCode(kUnlockDialog, QLatin1String(kUnlockCode)))
            .until(all(
                {noBox, closed(kUnlockDialog.window),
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
                if (findWindow(QLatin1String(kVerifyPin.window)))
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
            .opens(kVerifyPin.window)
            .until(all({[] {
                            return ORVA_DevSrv_IsWWanReady() == ORVA_ERROR_SUCCESS
                                       ? QString()
                                       : QStringLiteral("the WWAN service is not ready");
                        },
                        attemptsLeft(kVerifyPin, 3)}))
            .sends({579})
            .keepsWindows()
            .within(3000),
        step("wwan-pin")
            .does(enterCode(kVerifyPin, pin))
            .until(all({noBox, closed(kVerifyPin.window)}))
            .sends({578}),

        // A SIM blocked for good: the last PUK attempt spent.
        step("blocked-sim")
            .does(panelClicks({"DemoSim_ScenarioBlocked"}))
            .opens(kPukDialog.window)
            .until(attemptsLeft(kPukDialog, 1))
            .sends({579})
            .keepsWindows()
            .within(3000),
        step("blocked-sim-last-puk")
            .does(enterPuk(QLatin1String(kWrongPuk), pin, pin))
            .opens(kMessageBox)
            .until(all({boxSays("IDS_PIN_SIM_LOCKED"), closed(kPukDialog.window), pukAttempts(0)})),
    });
}
