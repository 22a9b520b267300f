// Side panel of the demo host that plays the data cards: it plugs and
// unplugs simulated devices from the preset files of the SDK stand-in,
// switches between them, and flips a device's states with the events a real
// card would send. A person drives it through its buttons; DemoTour calls
// the same public slots.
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

class SimulatorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SimulatorPanel(const QString& presetDir, QWidget* parent = nullptr);

    // File names of the presets on offer, in the order of the chooser.
    QStringList presetFiles() const;

public slots:
    // Chooses a preset by file name (the built-in card for an empty name)
    // and loads it; false when there is no such preset or it does not load.
    bool selectPreset(const QString& fileName);
    // Attaches a card made from the loaded preset. A card of the same name
    // already attached gets a numbered name and a free port.
    void plugIn();
    // Removes the device selected in the list, or the current one.
    void unplug();
    void switchToSelected();

signals:
    void logged(const QString& text);

private:
    QWidget* createPresetBox();
    QWidget* createDevicesBox();
    QWidget* createStatesBox();
    QWidget* createPlatformBox();

    void loadChosenPreset();
    void refreshDevices();
    void syncCurrentDeviceControls();
    bool requireCurrentDevice();
    void setHardwareSwitch(bool on);
    void sendSimState();
    void rejectDevice();
    void sendSystemModeChange();
    void sendPowerReport();
    void sendFingerprintReport();
    void applyPlatform();
    QString selectedDevice() const;

    QString m_presetDir;
    OrvaSim::DeviceModel m_model;
    bool m_modelValid = false;
    QString m_listSignature;
    QString m_syncedDevice;

    QComboBox* m_presets = nullptr;
    QLabel* m_presetInfo = nullptr;
    QLineEdit* m_name = nullptr;
    QSpinBox* m_port = nullptr;
    QPushButton* m_plug = nullptr;
    QListWidget* m_devices = nullptr;
    QPushButton* m_unplug = nullptr;
    QPushButton* m_switch = nullptr;
    QCheckBox* m_hardwareSwitch = nullptr;
    QComboBox* m_simState = nullptr;
    QSpinBox* m_powerStatus = nullptr;
    QSpinBox* m_fingerprint = nullptr;
    QCheckBox* m_wwanPresent = nullptr;
    QCheckBox* m_wwanReady = nullptr;
    QCheckBox* m_wwanActive = nullptr;
    QTimer* m_refresh = nullptr;
};

#endif // SIMULATORPANEL_H
