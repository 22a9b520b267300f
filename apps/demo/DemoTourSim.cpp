// The SIM and PIN part of the tour: a card that asks for its PIN, wrong PINs
// down to the PUK dialog, the PUK with a new PIN, the menu's enable, disable
// and change commands, the network unlock, an invalid SIM, the wait for the
// platform's WWAN service and a SIM blocked for good.
// Codes go into the plugin's entries as key events and its boxes are
// answered by their buttons, as a person would; every dialog's attempts
// label is checked against the card's count.
#include "DemoTour.h"

#include "DemoWindow.h"

#include "Change.h"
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

namespace {

const char kContext[] = "DeviceMgrUIPlugin";

const char kVerifyDlg[] = "DeviceMgrUI_VerifyPINDlg";
const char kVerifyEntry[] = "DeviceMgrUI_VerifyeditPINText";
const char kVerifyOk[] = "DeviceMgrUI_VerifyPINO";
const char kVerifyTimes[] = "DeviceMgrUI_VerifyPINTimes";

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

const char kPinRemain[] = "IDS_MAINFRM_PIN_REMAIN_PROMPT";
const char kPukRemain[] = "IDS_MAINFRM_PUK_REMAIN_PROMPT";
const char kUnlockRemain[] = "IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES";

// The shipped cards' codes; the change-PIN step moves the PIN to kNewPin.
const char kPin[] = "1234";
const char kNewPin[] = "4321";
const char kPuk[] = "12345678";
const char kUnlockCode[] = "87654321";

// A card that waits for the platform's WWAN service is checked once the
// service is ready; the plugin polls it once a second.
const int kWwanHoldMs = 1300;

QString pluginText(const char* key)
{
    return Change::tr(QLatin1String(key), QLatin1String(kContext));
}

// The text before "%d", as the attempts labels show it.
QString attemptsPrefix(const char* key)
{
    const QString text = pluginText(key);
    const int at = text.indexOf(QLatin1String("%d"));
    return at < 0 ? QString() : text.left(at);
}

void sendKey(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Runs the actions one after the other up to the first that fails (no OK
// for a code that could not be typed); what it said.
QString firstProblem(std::initializer_list<std::function<QString()>> actions)
{
    for (const std::function<QString()>& action : actions) {
        const QString problem = action();
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

OrvaSim::DeviceModel card()
{
    return OrvaSim::hasCurrentDevice() ? OrvaSim::currentDevice() : OrvaSim::DeviceModel();
}

QString expectCount(const char* what, int actual, int expected)
{
    if (actual == expected)
        return QString();
    return QStringLiteral("the card counts %1 %2, not %3").arg(actual).arg(QLatin1String(what)).arg(expected);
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

QString DemoTour::answerBox(const char* buttonKey)
{
    QMessageBox* box = topBox();
    if (!box)
        return QStringLiteral("no message box to answer with %1").arg(QLatin1String(buttonKey));
    // The host records each box with the keys of its buttons, in order.
    QString text;
    const QList<HostStub::MessageBoxRecord> records = HostStub::messageBoxes();
    for (int i = records.size() - 1; i >= 0 && text.isEmpty(); --i) {
        const HostStub::MessageBoxRecord& record = records.at(i);
        if (record.result != 0 || record.text != box->text())
            continue;
        const int index = record.buttonKeys.indexOf(QLatin1String(buttonKey));
        if (index >= 0 && index < record.buttons.size())
            text = record.buttons.at(index);
    }
    for (QAbstractButton* button : box->buttons()) {
        if (!text.isEmpty() && button->text() == text) {
            say(QStringLiteral("answering \"%1\" with \"%2\"").arg(box->text(), text));
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            return QString();
        }
    }
    return QStringLiteral("the box \"%1\" has no %2 button").arg(box->text(), QLatin1String(buttonKey));
}

QString DemoTour::checkAttempts(const char* dialog, const char* label, const char* key, int count) const
{
    QWidget* window = findWindow(QLatin1String(dialog));
    if (!window)
        return QStringLiteral("no window %1").arg(QLatin1String(dialog));
    auto* attempts = window->findChild<QLabel*>(QLatin1String(label));
    const QString expected = attemptsPrefix(key) + QString::number(count);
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

void DemoTour::buildSimSteps()
{
    // Conditions of one step, in order; what the first ones that fail say.
    const auto all = [](std::initializer_list<std::function<QString()>> checks) {
        return [checks = QList<std::function<QString()>>(checks)]() -> QString {
            QStringList problems;
            for (const std::function<QString()>& check : checks) {
                const QString problem = check();
                if (!problem.isEmpty())
                    problems << problem;
            }
            return problems.join(QStringLiteral("; "));
        };
    };
    const auto noBox = [this]() -> QString {
        QMessageBox* box = topBox();
        return box ? QStringLiteral("a box \"%1\" is open").arg(box->text()) : QString();
    };
    const auto acts = [](std::initializer_list<std::function<QString()>> actions) {
        return [actions = QList<std::function<QString()>>(actions)]() -> QString {
            QStringList problems;
            for (const std::function<QString()>& action : actions) {
                const QString problem = action();
                if (!problem.isEmpty()) {
                    problems << problem;
                    break;
                }
            }
            return problems.join(QStringLiteral("; "));
        };
    };
    const auto add = [this](const QString& name, std::function<QString()> act, const QString& window,
                            std::function<QString()> check, QList<unsigned int> expect, bool keep,
                            int maxWaitMs = 1200) {
        Step step;
        step.name = name;
        step.act = std::move(act);
        step.window = window;
        step.check = std::move(check);
        step.expect = std::move(expect);
        step.keepWindows = keep;
        step.maxWaitMs = maxWaitMs;
        m_steps << step;
    };
    const QString verifyDlg = QLatin1String(kVerifyDlg);
    const QString pukDlg = QLatin1String(kPukDlg);
    const QString pinDlg = QLatin1String(kPinDlg);
    const QString modifyDlg = QLatin1String(kModifyDlg);
    const QString box = QStringLiteral("QMessageBox");

    // PIN at start, then three wrong PINs: each failure box is answered and
    // the dialog comes back with one attempt less, the last one gives way
    // to the PUK dialog.
    add(
        QStringLiteral("pin-at-start"), [this] { return clickPanel("DemoSim_ScenarioPin"); }, verifyDlg,
        all({[this] { return checkAttempts(kVerifyDlg, kVerifyTimes, kPinRemain, 3); },
             [] { return expectCount("PIN attempts", card().pinAttempts, 3); }}),
        {579}, true, 3000);
    const char* wrongPins[] = {"1111", "2222", "3333"};
    for (int i = 0; i < 3; ++i) {
        const QString wrong = QLatin1String(wrongPins[i]);
        add(
            QStringLiteral("wrong-pin-%1").arg(i + 1),
            acts({[this, wrong] { return typeCode(kVerifyDlg, kVerifyEntry, wrong); },
                  [this] { return pressButton(kVerifyDlg, kVerifyOk); }}),
            box, [this] { return checkBox("IDS_PIN_CHECK_FAILED"); }, {}, true);
        const int left = 2 - i;
        if (left > 0) {
            add(
                QStringLiteral("pin-failed-%1-answered").arg(i + 1), [this] { return answerBox("IDS_OK"); },
                verifyDlg,
                all({noBox,
                     [this, left] { return checkAttempts(kVerifyDlg, kVerifyTimes, kPinRemain, left); },
                     [left] { return expectCount("PIN attempts", card().pinAttempts, left); }}),
                {}, true);
        } else {
            add(
                QStringLiteral("pin-blocked-puk-dialog"), [this] { return answerBox("IDS_OK"); }, pukDlg,
                all({noBox, [this] { return checkGone(kVerifyDlg); },
                     [this] { return checkAttempts(kPukDlg, kPukTimes, kPukRemain, 10); },
                     [] { return expectCount("PIN attempts", card().pinAttempts, 0); }}),
                {}, true);
        }
    }

    // The PUK with a new PIN: confirmation differs (the PUK is not sent),
    // wrong PUK (one attempt less), right PUK (the SIM is ready).
    const auto typePuk = [this](const QString& puk, const QString& pin, const QString& confirm) {
        return [this, puk, pin, confirm] {
            return firstProblem({[&] { return typeCode(kPukDlg, kPukEntry, puk); },
                                 [&] { return typeCode(kPukDlg, kPukNewPin, pin); },
                                 [&] { return typeCode(kPukDlg, kPukConfirm, confirm); },
                                 [&] { return pressButton(kPukDlg, kPukOk); }});
        };
    };
    add(
        QStringLiteral("puk-pin-mismatch"),
        typePuk(QLatin1String(kPuk), QLatin1String(kPin), QStringLiteral("1243")), box,
        [this] { return checkBox("IDS_PIN_MSG_PIN_DIFFER"); }, {}, true);
    add(
        QStringLiteral("puk-mismatch-answered"), [this] { return answerBox("IDS_OK"); }, pukDlg,
        all({noBox, [this] { return checkAttempts(kPukDlg, kPukTimes, kPukRemain, 10); },
             [] { return expectCount("PUK attempts", card().pukAttempts, 10); }}),
        {}, true);
    add(
        QStringLiteral("puk-wrong"),
        typePuk(QStringLiteral("11111111"), QLatin1String(kPin), QLatin1String(kPin)), box,
        [this] { return checkBox("IDS_PIN_PUK_FAILED"); }, {}, true);
    add(
        QStringLiteral("puk-wrong-answered"), [this] { return answerBox("IDS_OK"); }, pukDlg,
        all({noBox, [this] { return checkAttempts(kPukDlg, kPukTimes, kPukRemain, 9); },
             [] { return expectCount("PUK attempts", card().pukAttempts, 9); }}),
        {}, true);
    add(QStringLiteral("puk-right"), typePuk(QLatin1String(kPuk), QLatin1String(kPin), QLatin1String(kPin)),
        QString(),
        all({[this] { return checkGone(kPukDlg); },
             [] {
                 const OrvaSim::DeviceModel d = card();
                 return d.pinVerified && d.pinAttempts == 3 && d.pukAttempts == 10
                            ? QString()
                            : QStringLiteral("the card did not take the PUK");
             }}),
        {578}, false);

    // Protection off and on again from the menu, then a new PIN.
    const auto pinDialogOk = [this](const char* code) {
        return [this, code] {
            return firstProblem({[&] { return typeCode(kPinDlg, kPinShared, QLatin1String(code)); },
                                 [&] { return pressButton(kPinDlg, kPinShared, "IDS_MAINFRM_OK_PROMPT"); }});
        };
    };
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
        const char* menu = p.menu;
        const char* title = p.title;
        const char* success = p.success;
        const bool enabledAfter = p.enabledAfter;
        add(
            name + QStringLiteral("-menu"), [this, menu] { return triggerMenu(menu); }, pinDlg,
            all({[this, title] { return checkTitle(kPinDlg, title); },
                 [this] { return checkAttempts(kPinDlg, kPinTimes, kPinRemain, 3); }}),
            {}, true);
        add(
            name + QStringLiteral("-ok"), pinDialogOk(kPin), box,
            [this, success] { return checkBox(success); }, {}, true);
        add(
            name + QStringLiteral("-answered"), [this] { return answerBox("IDS_OK"); }, QString(),
            all({noBox, [this] { return checkGone(kPinDlg); },
                 [enabledAfter] {
                     return card().pinEnabled == enabledAfter
                                ? QString()
                                : QStringLiteral("PIN protection is %1")
                                      .arg(enabledAfter ? QStringLiteral("off") : QStringLiteral("on"));
                 }}),
            {}, false);
    }

    add(
        QStringLiteral("change-pin-menu"), [this] { return triggerMenu("DemoHost_ModifyPIN"); }, modifyDlg,
        all({[this] { return checkTitle(kModifyDlg, "IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT"); },
             [this] { return checkAttempts(kModifyDlg, kModifyTimes, kPinRemain, 3); }}),
        {}, true);
    add(
        QStringLiteral("change-pin-ok"),
        [this] {
            return firstProblem(
                {[this] { return typeCode(kModifyDlg, kModifyCurrent, QLatin1String(kPin)); },
                 [this] { return typeCode(kModifyDlg, kModifyNew, QLatin1String(kNewPin)); },
                 [this] { return typeCode(kModifyDlg, kModifyConfirm, QLatin1String(kNewPin)); },
                 [this] { return pressButton(kModifyDlg, kModifyOk); }});
        },
        box, [this] { return checkBox("IDS_MAINFRM_CHANGEPIN_SUCCESS"); }, {}, true);
    add(
        QStringLiteral("change-pin-answered"), [this] { return answerBox("IDS_OK"); }, QString(),
        all({noBox, [this] { return checkGone(kModifyDlg); },
             [] {
                 return card().pin == QLatin1String(kNewPin) ? QString()
                                                             : QStringLiteral("the card kept its old PIN");
             }}),
        {}, false);

    // The menu's other two PIN commands open their dialogs whatever the
    // card needs; closing them asks first, and the tour answers that.
    add(
        QStringLiteral("verify-pin-menu"), [this] { return triggerMenu("DemoHost_VerifyPIN"); }, verifyDlg,
        [this] { return checkAttempts(kVerifyDlg, kVerifyTimes, kPinRemain, 3); }, {}, false);
    // With the PIN fine the card tells no PUK count; the label's count is
    // the plugin's guess, so only the label itself is checked.
    add(
        QStringLiteral("unlock-pin-menu"), [this] { return triggerMenu("DemoHost_UnlockPIN"); }, pukDlg,
        [this]() -> QString {
            QWidget* window = findWindow(QLatin1String(kPukDlg));
            auto* label = window ? window->findChild<QLabel*>(QLatin1String(kPukTimes)) : nullptr;
            if (!label || !label->text().startsWith(attemptsPrefix(kPukRemain)))
                return QStringLiteral("the PUK dialog has no attempts label");
            return QString();
        },
        {}, false);

    // The network unlock: a wrong code (no box, one attempt less), Cancel
    // and No (the dialog stays), the right code.
    add(
        QStringLiteral("network-lock"), [this] { return clickPanel("DemoSim_ScenarioNetworkLock"); }, pinDlg,
        all({[this] { return checkTitle(kPinDlg, "IDS_MAINFRM_CARDLOCKDLG_CAPTION"); },
             [this] { return checkAttempts(kPinDlg, kPinTimes, kUnlockRemain, 5); }}),
        {}, true, 3000);
    add(QStringLiteral("network-lock-wrong"), pinDialogOk("11112222"), pinDlg,
        all({noBox, [this] { return checkAttempts(kPinDlg, kPinTimes, kUnlockRemain, 4); },
             [] { return expectCount("unlock attempts", card().cardLockAttempts, 4); }}),
        {}, true);
    add(
        QStringLiteral("network-lock-cancel"),
        [this] { return pressButton(kPinDlg, kPinShared, "IDS_MAINFRM_CANCEL_PROMPT"); }, box,
        [this] { return checkBox("IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT"); }, {}, true);
    add(
        QStringLiteral("network-lock-cancel-no"), [this] { return answerBox("IDS_NO"); }, pinDlg,
        all({noBox, [this] { return checkAttempts(kPinDlg, kPinTimes, kUnlockRemain, 4); }}), {}, true);
    add(QStringLiteral("network-lock-right"), pinDialogOk(kUnlockCode), QString(),
        all({noBox, [this] { return checkGone(kPinDlg); },
             [] { return card().cardLocked ? QStringLiteral("the card is still locked") : QString(); }}),
        {578}, false);

    add(
        QStringLiteral("invalid-sim"), [this] { return clickPanel("DemoSim_ScenarioInvalidSim"); }, box,
        [this] { return checkBox("IDS_SIM_INVALID"); }, {579}, false, 3000);

    // The platform's WWAN service is there but not ready: no dialog while
    // the plugin waits for it, the PIN check once it is ready.
    add(
        QStringLiteral("wwan-not-ready"),
        [this] {
            m_wwanEarlyDialog = false;
            m_wwanClock.start();
            return clickPanel("DemoSim_ScenarioWwan");
        },
        QString(),
        [this]() -> QString {
            if (findWindow(QLatin1String(kVerifyDlg)))
                m_wwanEarlyDialog = true;
            if (m_wwanEarlyDialog)
                return QStringLiteral("the verify-PIN dialog opened before the WWAN service was ready");
            bool checkPinSent = false;
            for (const auto& event : OrvaSim::deliveredEvents())
                checkPinSent = checkPinSent || event.second == ORVA_EVENT_DEV_DEVICE_CHECK_PIN;
            if (!checkPinSent)
                return QStringLiteral("the card did not ask for its PIN");
            if (m_wwanClock.elapsed() < kWwanHoldMs)
                return QStringLiteral("still watching for an early dialog");
            return QString();
        },
        {}, true, 3000);
    add(
        QStringLiteral("wwan-ready"), [this] { return clickPanel("DemoSim_WwanReady"); }, verifyDlg,
        all({[] {
                 return ORVA_DevSrv_IsWWanReady() == ORVA_ERROR_SUCCESS
                            ? QString()
                            : QStringLiteral("the WWAN service is not ready");
             },
             [this] { return checkAttempts(kVerifyDlg, kVerifyTimes, kPinRemain, 3); }}),
        {579}, true, 3000);
    add(QStringLiteral("wwan-pin"),
        acts({[this] { return typeCode(kVerifyDlg, kVerifyEntry, QLatin1String(kPin)); },
              [this] { return pressButton(kVerifyDlg, kVerifyOk); }}),
        QString(), all({noBox, [this] { return checkGone(kVerifyDlg); }}), {578}, false);

    // A SIM blocked for good: the last PUK attempt spent.
    add(
        QStringLiteral("blocked-sim"), [this] { return clickPanel("DemoSim_ScenarioBlocked"); }, pukDlg,
        [this] { return checkAttempts(kPukDlg, kPukTimes, kPukRemain, 1); }, {579}, true, 3000);
    add(QStringLiteral("blocked-sim-last-puk"),
        typePuk(QStringLiteral("11111111"), QLatin1String(kPin), QLatin1String(kPin)), box,
        all({[this] { return checkBox("IDS_PIN_SIM_LOCKED"); }, [this] { return checkGone(kPukDlg); },
             [] { return expectCount("PUK attempts", card().pukAttempts, 0); }}),
        {}, false);
}
