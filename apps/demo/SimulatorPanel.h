// Side panel of the demo host that plays the data cards: it plugs and
// unplugs simulated devices from the preset files of the SDK stand-in, lets
// the SDK switch or refuse them, and flips the current card's states with
// the events a real card would send. Choosing a device is left to the
// plugin's own chooser. A person drives the panel through its buttons;
// DemoTour calls the same public slots and clicks the same controls.
// When the SDK calls go to another backend (ORVA_SDK_BACKEND, such as
// modemmanager), the panel lists that backend's devices as the SDK reports
// them to the plugin, and hides the controls only simulated cards have.
#ifndef SIMULATORPANEL_H
#define SIMULATORPANEL_H

#include "SdkControl.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;
class QTableWidget;

class SimulatorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SimulatorPanel(const QString& presetDir, QWidget* parent = nullptr);

    // File names of the presets on offer, in the order of the chooser.
    QStringList presetFiles() const;
    QString presetDirectory() const { return m_presetDir; }
    // Why the presets folder offers nothing (missing, unreadable, empty),
    // naming the folder; empty when it offers presets.
    QString presetFolderProblem() const { return m_folderProblem; }
    // Of the preset loaded last: the loader's error (empty when it loaded)
    // and its warnings about values outside what a card reports.
    QString presetError() const { return m_presetError; }
    QStringList presetWarnings() const { return m_presetWarnings; }
    // True when another backend than the simulated cards answers the SDK.
    bool showsBackendDevices() const { return m_backend; }
    // For the host's status line: the current device and how many are
    // attached, from the SDK the plugin uses.
    QString deviceSummary() const;

public slots:
    // Chooses a preset by file name (the built-in card for an empty name)
    // and loads it; false when there is no such preset or it does not load.
    bool selectPreset(const QString& fileName);
    // Attaches a card made from the loaded preset, with the name and port of
    // the panel's fields. A card of the same name already attached gets a
    // numbered name, a taken port the next free one. Returns the name the
    // card got, empty when no preset is loaded.
    QString plugIn();
    // The same with another name and port for this card (an empty name or
    // a negative port keeps the preset's).
    QString plugInAs(const QString& name, int port);
    // Removes the device selected in the list, or the current one.
    void unplug();
    // The SDK changes devices on its own (not through the plugin's chooser).
    void switchToSelected();
    // The SDK refuses the device selected in the list, or the current one.
    void rejectDevice();
    // A scenario: pulls every attached card, sets the platform's WWAN
    // service (present but not ready for wwanNotReady, none otherwise) and
    // plugs one card of the preset. Returns the name the card got, empty
    // when the preset does not load.
    QString playScenario(const QString& presetFile, bool wwanNotReady = false);
    // Over-the-air activation of the current card: whether its next call is
    // held, and for a held call that runs, one progress report (a state of
    // 0 to 9, or any other number, which the plugin ignores) and the end of
    // the call. False when there is no card or no held call running.
    bool setOtaHoldCall(bool hold);
    bool sendOtaState(int state);
    bool endOtaCall();

signals:
    void logged(const QString& text);

private:
    QWidget* createPresetBox();
    QWidget* createDevicesBox();
    QWidget* createStatesBox();
    QWidget* createPlatformBox();
    QWidget* createScenarioBox();
    QWidget* createActivationBox();
    QWidget* createBackendBox();
    void readBackBackend();
    void readBackActivation();

    void loadChosenPreset();
    void refresh();
    void refreshDevices();
    void readBackCurrentDevice();
    void readBackPlatform();
    bool requireCurrentDevice();
    void sendRadioSwitch(bool hardwareOn, bool softwareOn);
    void sendSimState();
    void sendSystemModeChange();
    void sendPowerReport();
    void sendFingerprintReport(int indication);
    void lockFingerprintAgain();
    void restoreConnection();
    void setPlatformValue(QCheckBox* changed, bool on);
    QString selectedDevice() const;
    QString targetDevice() const;
    // Has the SDK act on the card `name` (with `noDevice` said for none),
    // says whether it did, and shows the list anew.
    void askSdk(const QString& name, const QString& noDevice, bool (*action)(const QString&),
                const QString& done, const QString& refused);

    QString m_presetDir;
    QString m_folderProblem;
    QString m_presetError;
    QStringList m_presetWarnings;
    OrvaSim::DeviceModel m_model;
    bool m_modelValid = false;
    QString m_listSignature;

    QComboBox* m_presets = nullptr;
    QLabel* m_presetInfo = nullptr;
    QLineEdit* m_name = nullptr;
    QSpinBox* m_port = nullptr;
    QPushButton* m_plug = nullptr;
    QListWidget* m_devices = nullptr;
    QPushButton* m_unplug = nullptr;
    QPushButton* m_switch = nullptr;
    QPushButton* m_reject = nullptr;
    QLabel* m_currentInfo = nullptr;
    QCheckBox* m_hardwareSwitch = nullptr;
    QCheckBox* m_radioOn = nullptr;
    QComboBox* m_simState = nullptr;
    QSpinBox* m_powerStatus = nullptr;
    QSpinBox* m_fingerprint = nullptr;
    QCheckBox* m_otaHold = nullptr;
    QComboBox* m_otaState = nullptr;
    QPushButton* m_otaSend = nullptr;
    QPushButton* m_otaEnd = nullptr;
    QLabel* m_otaInfo = nullptr;
    QCheckBox* m_wwanPresent = nullptr;
    QCheckBox* m_wwanReady = nullptr;
    QCheckBox* m_wwanActive = nullptr;
    QTimer* m_refresh = nullptr;

    bool m_backend = false;
    QTableWidget* m_modems = nullptr;
    QString m_backendSummary;
};

#endif // SIMULATORPANEL_H
