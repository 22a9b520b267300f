// The CDMA activation part of the tour: a card that is not activated opens
// the activation wizard by itself (the service's automatic launch, which
// waits while the information dialog is up and then retries every 10
// seconds); the tour takes it over the air with a held call whose progress
// reports and end come from the simulator panel, then by hand (MSL, then
// MIN, MDN, SID and a PRL file it writes), then past the one-time
// subsidy-lock key page with the card's MEID and attempts.
// The wizard reads its settings from the plugin's active.xml; the tour puts
// its own there (the user chooses the kind of activation, the MEID is shown,
// every manual row is offered) and puts the shipped one back when it is done,
// also when it fails.
#include "DemoTour.h"

#include "DemoTourSteps.h"
#include "DemoWindow.h"
#include "SimulatorPanel.h"

#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <memory>

using namespace DemoTourSteps;

namespace {

const char kWizard[] = "DeviceMgrUIPlugin_ActivationDlg";
const char kMessage[] = "DeviceMgrUIPlugin_labelMessage";
const char kRadioAuto[] = "DeviceMgrUIplugin_m_pRadioAutoActivate";
const char kRadioManual[] = "DeviceMgrUIplugin_m_pRadioManualActivate";
const char kNext[] = "DeviceMgrUIplugin_ButtonNext";
const char kCancel[] = "DeviceMgrUIplugin_ButtonCancel";
const char kMslPage[] = "DeviceMgrUIPlugin_WidgetMSL";
const char kMslEntry[] = "DeviceMgrUIPlugin_LineMSL";
const char kNumbersPage[] = "DeviceMgrUIPlugin_WidgetMINSID";
const char kMinEntry[] = "DeviceMgrUIPlugin_LineMIN";
const char kMdnEntry[] = "DeviceMgrUIPlugin_LineMDN";
const char kSidEntry[] = "DeviceMgrUIPlugin_LineSID";
const char kBrowsePrl[] = "DeviceMgrUIPlugin_BtnBrowsePRL";
const char kKeyPage[] = "DeviceMgrUIPlugin_WidgetOTKSL";
const char kKeyEntry[] = "DeviceMgrUIPlugin_EditOTKBox";
const char kEsnNumber[] = "DeviceMgrUIPlugin_LabelESNNumber";
const char kAttempts[] = "DeviceMgrUIPlugin_LabelRetryAttempt";

const char kOtaPreset[] = "cdma-ota-held.json";
const char kManualPreset[] = "cdma-manual.json";
const char kLockedPreset[] = "cdma-subsidy-locked.json";

// The shipped CDMA cards' codes and what the tour programs.
const char kMsl[] = "123456";
const char kKey[] = "654321";
const char kMin[] = "3105550101";
const char kMdn[] = "3105550199";
const char kSid[] = "4145";
// The decimal form of the subsidy-locked card's MEID A1000009ABCDEF.
const char kMeidDecimal[] = "270113178511259375";

// The user chooses the kind of activation; the subsidy-lock page shows the
// MEID in decimal; MIN and MDN of 10 digits, a SID of up to 5, and a PRL.
const char kTourSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by the demo tour; the shipped file comes back when the tour ends. -->
<orvadoc>
  <main>
    <activetype>2</activetype>
    <autonum>*228</autonum>
    <displaycode>1</displaycode>
    <showtype>0</showtype>
    <min length="10">1</min>
    <mdn length="10">1</mdn>
    <sid length="5">1</sid>
    <prl>1</prl>
  </main>
</orvadoc>
)";

// The launch waits out the information dialog's 10 seconds.
const int kLaunchWaitMs = 13000;

// What the tour changed outside itself, and what it made: put back and
// removed when the tour's steps go, whatever became of them.
struct ActivationTour
{
    QString settingsFile;
    QByteArray shippedSettings;
    bool shippedExisted = false;
    bool replaced = false;
    QTemporaryDir scratch;
    QString prlFile;
    QByteArray prl;
    int resetsBefore = 0;
    int statesBefore = 0;
    bool statesSent = false;

    ~ActivationTour() { restore(); }

    // pluginRoot: the host's plugin library path, where the plugin reads it.
    QString writeSettings(const QString& pluginRoot)
    {
        settingsFile = pluginRoot + QStringLiteral("/plugins/DeviceMgrUIPlugin/active.xml");
        if (!replaced) {
            QFile shipped(settingsFile);
            shippedExisted = shipped.exists();
            if (shippedExisted) {
                if (!shipped.open(QIODevice::ReadOnly))
                    return QStringLiteral("cannot read %1 to keep it").arg(settingsFile);
                shippedSettings = shipped.readAll();
            }
        }
        QSaveFile file(settingsFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(kTourSettings) < 0 || !file.commit())
            return QStringLiteral("cannot write the tour's %1").arg(settingsFile);
        replaced = true;
        return QString();
    }

    void restore()
    {
        if (!replaced)
            return;
        replaced = false;
        if (!shippedExisted) {
            QFile::remove(settingsFile);
            return;
        }
        QSaveFile file(settingsFile);
        if (file.open(QIODevice::WriteOnly) && file.write(shippedSettings) == shippedSettings.size())
            file.commit();
    }

    QString writePrl()
    {
        if (!scratch.isValid())
            return QStringLiteral("no scratch folder for the PRL file");
        prlFile = QDir(scratch.path()).filePath(QStringLiteral("roaming.prl"));
        // A few hundred bytes, as a small roaming list is.
        prl.clear();
        for (int i = 0; i < 300; ++i)
            prl.append(char((i * 37 + 11) & 0xFF));
        QFile file(prlFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(prl) != prl.size())
            return QStringLiteral("cannot write the PRL file %1").arg(prlFile);
        return QString();
    }
};

// Types any text a key at a time, as a keyboard would.
void typeText(QLineEdit* edit, const QString& text)
{
    edit->setFocus(Qt::OtherFocusReason);
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

} // namespace

void DemoTour::buildActivationSteps()
{
    auto tour = std::make_shared<ActivationTour>();

    const auto wizard = [this]() { return findWindow(QLatin1String(kWizard)); };
    const auto shown = [wizard](const char* name) -> QWidget* {
        QWidget* w = wizard();
        QWidget* child = w ? w->findChild<QWidget*>(QLatin1String(name)) : nullptr;
        return child && child->isVisible() ? child : nullptr;
    };
    const auto expectShown = [shown](const char* name) -> QString {
        return shown(name) ? QString() : QStringLiteral("the wizard shows no %1").arg(QLatin1String(name));
    };
    const auto buttonText = [wizard](const char* name) {
        QWidget* w = wizard();
        auto* button = w ? w->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
        return button ? button->text() : QString();
    };
    const auto expectMessage = [wizard](const char* key) -> QString {
        QWidget* w = wizard();
        auto* label = w ? w->findChild<QLabel*>(QLatin1String(kMessage)) : nullptr;
        if (!label || !label->isVisible())
            return QStringLiteral("the wizard shows no message page (%1)").arg(QLatin1String(kMessage));
        if (label->text() != pluginText(key))
            return QStringLiteral("the message reads \"%1\", not %2 \"%3\"")
                .arg(label->text(), QLatin1String(key), pluginText(key));
        return QString();
    };
    const auto expectCancelReads = [buttonText](const char* key) -> QString {
        const QString text = buttonText(kCancel);
        return text == pluginText(key) ? QString()
                                       : QStringLiteral("the wizard's Cancel button reads \"%1\", not %2")
                                             .arg(text, QLatin1String(key));
    };
    const auto selectionPage = [wizard, shown]() -> QString {
        if (!wizard())
            return QStringLiteral("no window %1").arg(QLatin1String(kWizard));
        auto* automatic = qobject_cast<QRadioButton*>(shown(kRadioAuto));
        if (!automatic || !shown(kRadioManual))
            return QStringLiteral("the wizard shows no selection page");
        return automatic->isChecked()
                   ? QString()
                   : QStringLiteral("the selection page does not offer the automatic path first");
    };
    const auto choose = [this, shown](const char* radio) -> QString {
        auto* button = qobject_cast<QRadioButton*>(shown(radio));
        if (!button)
            return QStringLiteral("the wizard shows no %1").arg(QLatin1String(radio));
        button->click();
        return pressButton(kWizard, kNext);
    };
    // The information dialog, closed as a person would: with it gone the
    // launch's next retry opens the wizard.
    const auto closeInfo = [this]() -> QString {
        if (auto* info = qobject_cast<QDialog*>(findWindow(QLatin1String(kInfoDialog)))) {
            say(QStringLiteral("closing the information dialog; the wizard comes with the launch's next "
                               "retry (every 10 s)"));
            QMetaObject::invokeMethod(info, "reject", Qt::QueuedConnection);
        }
        return QString();
    };
    const auto plug = [this, tour](const char* preset, const char* scenario) {
        return [this, tour, preset, scenario]() -> QString {
            say(QStringLiteral("plugging %1: not activated, so the service launches the wizard by itself")
                    .arg(QLatin1String(preset)));
            tour->resetsBefore = OrvaSim::callCount("ORVA_DevSrv_ResetMs");
            return clickPanel(scenario);
        };
    };
    const auto isCurrent = [this](const char* preset) {
        auto loaded = std::make_shared<std::unique_ptr<OrvaSim::DeviceModel>>();
        return [this, preset, loaded]() -> QString {
            if (!*loaded) {
                auto model = std::make_unique<OrvaSim::DeviceModel>();
                const QDir presets(m_window->simulatorPanel()->presetDirectory());
                if (!OrvaSim::loadPreset(presets.filePath(QLatin1String(preset)), model.get(), nullptr))
                    return QStringLiteral("no preset %1 in %2").arg(QLatin1String(preset), presets.path());
                *loaded = std::move(model);
            }
            const OrvaSim::DeviceModel& expected = **loaded;
            const OrvaSim::DeviceModel now = card();
            if (!OrvaSim::hasCurrentDevice() || now.productType != PRODUCT_TYPE_CDMA ||
                now.otkslStatus != expected.otkslStatus || now.otaHoldCall != expected.otaHoldCall)
                return QStringLiteral("the current card is not one of %1").arg(QLatin1String(preset));
            return QString();
        };
    };
    const auto closedWithResets = [wizard, tour](int resets) {
        return [wizard, tour, resets]() -> QString {
            if (wizard())
                return QStringLiteral("the wizard is still open");
            const int made = OrvaSim::callCount("ORVA_DevSrv_ResetMs") - tour->resetsBefore;
            if (made != resets)
                return QStringLiteral("the device was reset %1 time(s), not %2").arg(made).arg(resets);
            return QString();
        };
    };

    // A step on the wizard, which stays up for the next one.
    const auto onWizard = [](const char* name) {
        return Step(name).opens(kWizard).keepsWindows().within(3000);
    };
    // Type the code into its entry on the wizard's page and go Next: the
    // card becomes programmable and the numbers page shows.
    const auto unlocksNumbers = [this, expectShown, onWizard](const char* name, const char* entry,
                                                              const char* code, const char* what) {
        return onWizard(name)
            .does(enterCodes(kWizard, {{entry, QLatin1String(code)}}, kNext))
            .until([expectShown, what]() -> QString {
                if (card().otkslStatus != OTKSL_STATUS_PROGRAMMABLE)
                    return QStringLiteral("the card did not take the %1").arg(QLatin1String(what));
                return expectShown(kNumbersPage);
            });
    };
    // A card that is not activated: the information dialog of its arrival
    // (with the notifications it must send), then the wizard at the
    // launch's next retry once that dialog is closed.
    const auto launch = [this, isCurrent, closeInfo,
                         selectionPage](const char* name, Task act, const char* preset,
                                        QList<unsigned int> expect, const char* wizardName) {
        addSteps({
            Step(name)
                .does(std::move(act))
                .opens(kInfoDialog)
                .until(isCurrent(preset))
                .sends(std::move(expect))
                .keepsWindows()
                .within(3000),
            Step(wizardName)
                .does(closeInfo)
                .opens(kWizard)
                .until(selectionPage)
                .keepsWindows()
                .within(kLaunchWaitMs),
        });
    };
    // Whether the wizard lets the user go on from the page as it is filled.
    const auto nextIs = [shown](bool enabled, const char* otherwise) {
        return [shown, enabled, otherwise]() -> QString {
            auto* next = qobject_cast<QPushButton*>(shown(kNext));
            return next && next->isEnabled() == enabled ? QString() : QLatin1String(otherwise);
        };
    };
    // The manual path chosen: the wizard shows this page, and what else
    // must hold there.
    const auto manualPage = [choose, expectShown, onWizard](const char* name, const char* page, Task more) {
        return onWizard(name)
            .does([choose] { return choose(kRadioManual); })
            .until(untilFailure({[expectShown, page] { return expectShown(page); }, std::move(more)}));
    };
    const auto finishes = [this, closedWithResets](const char* name, const char* buttonKey, int resets) {
        return Step(name)
            .does([this, buttonKey] { return pressButton(kWizard, kCancel, buttonKey); })
            .until(closedWithResets(resets))
            .within(3000);
    };

    // Over the air. The card's call is held: each report and the end of
    // the call come from the panel. Only the card's arrival is expected:
    // its start-up may still be paced by the fingerprint lock's release of
    // the card before it.
    launch(
        "activation-plug-cdma",
        [this, tour, plug] {
            const QString problem = tour->writeSettings(m_window->pluginRoot());
            return problem.isEmpty() ? plug(kOtaPreset, "DemoSim_ScenarioCdmaOta")() : problem;
        },
        kOtaPreset, {4102}, "activation-selection-page");
    addSteps({
        onWizard("activation-ota-in-progress")
            .does([this, tour, choose]() -> QString {
                auto* hold = m_window->findChild<QCheckBox*>(QStringLiteral("DemoSim_OtaHoldCall"));
                if (!hold || !hold->isChecked())
                    return QStringLiteral("the panel does not hold the card's activation call");
                tour->statesBefore = deliveredCount(ORVA_EVENT_DEV_OTA_STATE);
                tour->statesSent = false;
                return choose(kRadioAuto);
            })
            .until([this, tour, expectMessage, expectCancelReads]() -> QString {
                if (!tour->statesSent) {
                    if (!OrvaSim::otaCallRunning())
                        return QStringLiteral("the card's activation call has not started");
                    // In progress, the number assignment downloaded, and a
                    // state the wizard does not know, which changes nothing.
                    SimulatorPanel* panel = m_window->simulatorPanel();
                    tour->statesSent = true;
                    if (!panel->sendOtaState(1) || !panel->sendOtaState(3) || !panel->sendOtaState(12))
                        return QStringLiteral("the panel could not send the call's states");
                }
                if (deliveredCount(ORVA_EVENT_DEV_OTA_STATE) - tour->statesBefore < 3)
                    return QStringLiteral("the states 1, 3 and 12 have not all reached the plugin");
                const QString message = expectMessage("IDS_AUTOACT_STATE_NAM_DOWNLOADED");
                return message.isEmpty() ? expectCancelReads("IDS_BTN_CANCEL") : message;
            })
            .tells([] { return QStringLiteral("states 1, 3 and 12 sent; 12 changes nothing"); }),
        onWizard("activation-ota-success")
            .does([this]() -> QString {
                SimulatorPanel* panel = m_window->simulatorPanel();
                if (!panel->sendOtaState(7) || !panel->endOtaCall())
                    return QStringLiteral("the panel could not finish the activation call");
                return QString();
            })
            .until([expectMessage, expectCancelReads]() -> QString {
                if (card().otaActStatus != OTA_ACT_STATUS_ACTIVATED)
                    return QStringLiteral("the card is not activated");
                const QString message = expectMessage("IDS_ACTIVE_SUCCESS");
                return message.isEmpty() ? expectCancelReads("IDS_BTN_FINISH") : message;
            }),
        // Finish on the success page restarts the card, once.
        finishes("activation-ota-finish", "IDS_BTN_FINISH", 1),
    });

    // By hand: the MSL, then the numbers and the PRL.
    launch("activation-plug-manual", plug(kManualPreset, "DemoSim_ScenarioCdmaManual"), kManualPreset, {},
           "activation-wizard-again");
    addSteps({
        manualPage("activation-msl-page", kMslPage, nextIs(false, "Next is enabled on the empty MSL page")),
        unlocksNumbers("activation-numbers-page", kMslEntry, kMsl, "MSL"),
        onWizard("activation-numbers-typed")
            .does([this, tour, shown]() -> QString {
                const QString prl = tour->writePrl();
                if (!prl.isEmpty())
                    return prl;
                const QString problem =
                    untilFailure({[this] { return typeCode(kWizard, kMinEntry, QLatin1String(kMin)); },
                                  [this] { return typeCode(kWizard, kMdnEntry, QLatin1String(kMdn)); },
                                  [this] { return typeCode(kWizard, kSidEntry, QLatin1String(kSid)); }})();
                if (!problem.isEmpty())
                    return problem;
                // The PRL entry has no name of its own: the page's one other
                // entry, in the row of the browse button.
                QLineEdit* path = nullptr;
                if (QWidget* page = shown(kNumbersPage)) {
                    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
                        const QString name = edit->objectName();
                        if (edit->isVisible() && name != QLatin1String(kMinEntry) &&
                            name != QLatin1String(kMdnEntry) && name != QLatin1String(kSidEntry))
                            path = edit;
                    }
                }
                if (!shown(kBrowsePrl) || !path)
                    return QStringLiteral("the numbers page has no PRL entry beside %1")
                        .arg(QLatin1String(kBrowsePrl));
                typeText(path, tour->prlFile);
                return path->text() == tour->prlFile
                           ? QString()
                           : QStringLiteral("the PRL entry took \"%1\"").arg(path->text());
            })
            .until(nextIs(true, "Next stays disabled with every row filled in")),
        onWizard("activation-manual-success")
            .does([this] { return pressButton(kWizard, kNext); })
            .until([tour, expectMessage]() -> QString {
                const OrvaSim::DeviceModel now = card();
                if (now.min != QLatin1String(kMin) || now.mdn != QLatin1String(kMdn) ||
                    now.sid != QLatin1String(kSid))
                    return QStringLiteral("the card holds MIN \"%1\", MDN \"%2\", SID \"%3\"")
                        .arg(now.min, now.mdn, now.sid);
                if (now.prl != tour->prl)
                    return QStringLiteral("the card holds a PRL of %1 bytes, not the file's %2")
                        .arg(now.prl.size())
                        .arg(tour->prl.size());
                return expectMessage("IDS_ACTIVE_SUCCESS");
            }),
        finishes("activation-manual-finish", "IDS_BTN_FINISH", 1),
    });

    // The subsidy lock: the key page with the MEID and the attempts left.
    launch("activation-plug-locked", plug(kLockedPreset, "DemoSim_ScenarioCdmaLocked"), kLockedPreset, {},
           "activation-wizard-locked");
    addSteps({
        manualPage("activation-subsidy-lock-page", kKeyPage,
                   [shown]() -> QString {
                       auto* number = qobject_cast<QLabel*>(shown(kEsnNumber));
                       if (!number || number->text() != QLatin1String(kMeidDecimal))
                           return QStringLiteral("the MEID reads \"%1\", not %2")
                               .arg(number ? number->text() : QString(), QLatin1String(kMeidDecimal));
                       const QString attempts =
                           attemptsText("IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES", card().otkslAttempts);
                       auto* left = qobject_cast<QLabel*>(shown(kAttempts));
                       if (!left || left->text() != attempts)
                           return QStringLiteral("the attempts read \"%1\", not \"%2\"")
                               .arg(left ? left->text() : QString(), attempts);
                       return QString();
                   }),
        // The right key opens the numbers page; Cancel then leaves the card
        // as it is, without a reset.
        unlocksNumbers("activation-subsidy-key-taken", kKeyEntry, kKey, "subsidy-lock key"),
        finishes("activation-cancel", "IDS_BTN_CANCEL", 0),
        Step("activation-settings-back")
            .does([tour] {
                tour->restore();
                return QString();
            })
            .until([tour]() -> QString {
                QFile file(tour->settingsFile);
                if (tour->shippedExisted &&
                    (!file.open(QIODevice::ReadOnly) || file.readAll() != tour->shippedSettings))
                    return QStringLiteral("%1 is not the shipped file again").arg(tour->settingsFile);
                return QString();
            })
            .within(500),
    });
}
