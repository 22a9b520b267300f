#include "SimulatorPanel.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <cstring>
#include <initializer_list>

namespace {

QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray data;
    for (quint32 value : values)
        data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return data;
}

QByteArray deviceList(const QList<OrvaSim::DeviceModel>& devices)
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    std::memset(&list, 0, sizeof list);
    for (const OrvaSim::DeviceModel& device : devices) {
        if (list.nDevNum >= MAX_DEVICE_COUNT)
            break;
        ORVA_ST_DEVICE_INFO& entry = list.astDevice[list.nDevNum++];
        entry.nPortNo = device.port;
        entry.nProtocol = device.protocol;
        qstrncpy(entry.szDeviceName, device.name.toLatin1().constData(), sizeof entry.szDeviceName);
    }
    return QByteArray(reinterpret_cast<const char*>(&list), sizeof list);
}

QString productTypeName(int type)
{
    switch (type) {
    case PRODUCT_TYPE_WCDMA:
        return QStringLiteral("WCDMA");
    case PRODUCT_TYPE_CDMA:
        return QStringLiteral("CDMA");
    case PRODUCT_TYPE_TDSCDMA:
        return QStringLiteral("TD-SCDMA");
    default:
        return QStringLiteral("unknown type");
    }
}

QString simStateName(int state)
{
    switch (state) {
    case SIM_STATE_UNAVAILABLE:
        return QStringLiteral("SIM unavailable");
    case SIM_STATE_VALID:
        return QStringLiteral("SIM valid");
    case SIM_STATE_CS_INVALID:
    case SIM_STATE_PS_INVALID:
    case SIM_STATE_CSPS_INVALID:
        return QStringLiteral("SIM invalid");
    case ROMSIM:
        return QStringLiteral("ROM SIM");
    case SIM_STATE_LOCKED:
        return QStringLiteral("SIM locked");
    case SIM_STATE_NOT_PRESENT:
        return QStringLiteral("no SIM");
    default:
        return QStringLiteral("SIM state %1").arg(state);
    }
}

// What a person needs to tell presets apart; the codes stay out of it.
QString describe(const OrvaSim::DeviceModel& device)
{
    QStringList parts;
    parts << productTypeName(device.productType) << simStateName(device.simStatus);
    if (device.pinEnabled)
        parts << QStringLiteral("PIN on (%1 attempts)").arg(device.pinAttempts);
    if (device.cardLocked)
        parts << QStringLiteral("network locked");
    if (device.fpLocked)
        parts << QStringLiteral("fingerprint lock");
    if (device.multiMode)
        parts << QStringLiteral("multi-mode");
    if (device.productType == PRODUCT_TYPE_CDMA && device.otaActStatus != OTA_ACT_STATUS_ACTIVATED)
        parts << QStringLiteral("not activated");
    return parts.join(QStringLiteral(", "));
}

QPushButton* button(const QString& text, const char* objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    return b;
}

} // namespace

SimulatorPanel::SimulatorPanel(const QString& presetDir, QWidget* parent)
    : QWidget(parent), m_presetDir(presetDir)
{
    setObjectName(QStringLiteral("DemoSim_Panel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createPresetBox());
    layout->addWidget(createDevicesBox());
    layout->addWidget(createStatesBox());
    layout->addWidget(createPlatformBox());
    layout->addStretch(1);

    m_refresh = new QTimer(this);
    m_refresh->setInterval(300);
    connect(m_refresh, &QTimer::timeout, this, &SimulatorPanel::refreshDevices);
    m_refresh->start();

    loadChosenPreset();
    refreshDevices();
}

QWidget* SimulatorPanel::createPresetBox()
{
    auto* box = new QGroupBox(QStringLiteral("Device preset"), this);
    auto* form = new QFormLayout(box);

    m_presets = new QComboBox(box);
    m_presets->setObjectName(QStringLiteral("DemoSim_Presets"));
    m_presets->addItem(QStringLiteral("(built-in default card)"), QString());
    const QDir dir(m_presetDir);
    if (!m_presetDir.isEmpty()) {
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString& file : files)
            m_presets->addItem(file, dir.absoluteFilePath(file));
    }
    form->addRow(QStringLiteral("Preset:"), m_presets);

    m_presetInfo = new QLabel(box);
    m_presetInfo->setObjectName(QStringLiteral("DemoSim_PresetInfo"));
    m_presetInfo->setWordWrap(true);
    m_presetInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(m_presetInfo);

    m_name = new QLineEdit(box);
    m_name->setObjectName(QStringLiteral("DemoSim_DeviceName"));
    form->addRow(QStringLiteral("Name:"), m_name);
    m_port = new QSpinBox(box);
    m_port->setObjectName(QStringLiteral("DemoSim_DevicePort"));
    m_port->setRange(0, 255);
    form->addRow(QStringLiteral("Port:"), m_port);

    m_plug = button(QStringLiteral("Plug in"), "DemoSim_PlugIn", box);
    form->addRow(m_plug);

    connect(m_presets, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SimulatorPanel::loadChosenPreset);
    connect(m_plug, &QPushButton::clicked, this, &SimulatorPanel::plugIn);
    return box;
}

QWidget* SimulatorPanel::createDevicesBox()
{
    auto* box = new QGroupBox(QStringLiteral("Attached devices"), this);
    auto* layout = new QVBoxLayout(box);
    m_devices = new QListWidget(box);
    m_devices->setObjectName(QStringLiteral("DemoSim_Devices"));
    m_devices->setMaximumHeight(110);
    layout->addWidget(m_devices);

    auto* row = new QHBoxLayout;
    m_unplug = button(QStringLiteral("Unplug"), "DemoSim_Unplug", box);
    m_switch = button(QStringLiteral("Switch to"), "DemoSim_SwitchTo", box);
    row->addWidget(m_unplug);
    row->addWidget(m_switch);
    layout->addLayout(row);

    connect(m_unplug, &QPushButton::clicked, this, &SimulatorPanel::unplug);
    connect(m_switch, &QPushButton::clicked, this, &SimulatorPanel::switchToSelected);
    connect(m_devices, &QListWidget::currentRowChanged, this, [this] {
        const QString selected = selectedDevice();
        m_switch->setEnabled(!selected.isEmpty() &&
                             !(OrvaSim::hasCurrentDevice() && OrvaSim::currentDevice().name == selected));
    });
    return box;
}

QWidget* SimulatorPanel::createStatesBox()
{
    auto* box = new QGroupBox(QStringLiteral("Current device"), this);
    auto* grid = new QGridLayout(box);

    m_hardwareSwitch = new QCheckBox(QStringLiteral("Radio hardware switch on"), box);
    m_hardwareSwitch->setObjectName(QStringLiteral("DemoSim_HardwareSwitch"));
    m_hardwareSwitch->setChecked(true);
    grid->addWidget(m_hardwareSwitch, 0, 0, 1, 2);

    m_simState = new QComboBox(box);
    m_simState->setObjectName(QStringLiteral("DemoSim_SimState"));
    m_simState->addItem(QStringLiteral("SIM valid"), SIM_STATE_VALID);
    m_simState->addItem(QStringLiteral("SIM invalid"), SIM_STATE_UNAVAILABLE);
    m_simState->addItem(QStringLiteral("ROM SIM"), ROMSIM);
    m_simState->addItem(QStringLiteral("No SIM"), SIM_STATE_NOT_PRESENT);
    auto* simButton = button(QStringLiteral("SIM state change"), "DemoSim_SendSimState", box);
    grid->addWidget(m_simState, 1, 0);
    grid->addWidget(simButton, 1, 1);

    m_powerStatus = new QSpinBox(box);
    m_powerStatus->setObjectName(QStringLiteral("DemoSim_PowerStatus"));
    m_powerStatus->setRange(0, 255);
    auto* powerButton = button(QStringLiteral("Power report"), "DemoSim_PowerReport", box);
    grid->addWidget(m_powerStatus, 2, 0);
    grid->addWidget(powerButton, 2, 1);

    m_fingerprint = new QSpinBox(box);
    m_fingerprint->setObjectName(QStringLiteral("DemoSim_Fingerprint"));
    m_fingerprint->setRange(0, VERIFYIND_NONE);
    m_fingerprint->setToolTip(QStringLiteral("0 a verified finger, 1 to 40 sensor hints, 255 no match"));
    auto* fingerprintButton = button(QStringLiteral("Fingerprint report"), "DemoSim_FingerprintReport", box);
    grid->addWidget(m_fingerprint, 3, 0);
    grid->addWidget(fingerprintButton, 3, 1);

    auto* rejectButton = button(QStringLiteral("Device rejected"), "DemoSim_Reject", box);
    auto* sysmodeButton = button(QStringLiteral("System mode change"), "DemoSim_SystemMode", box);
    grid->addWidget(rejectButton, 4, 0);
    grid->addWidget(sysmodeButton, 4, 1);

    connect(m_hardwareSwitch, &QCheckBox::toggled, this, &SimulatorPanel::setHardwareSwitch);
    connect(simButton, &QPushButton::clicked, this, &SimulatorPanel::sendSimState);
    connect(powerButton, &QPushButton::clicked, this, &SimulatorPanel::sendPowerReport);
    connect(fingerprintButton, &QPushButton::clicked, this, &SimulatorPanel::sendFingerprintReport);
    connect(rejectButton, &QPushButton::clicked, this, &SimulatorPanel::rejectDevice);
    connect(sysmodeButton, &QPushButton::clicked, this, &SimulatorPanel::sendSystemModeChange);
    return box;
}

QWidget* SimulatorPanel::createPlatformBox()
{
    auto* box = new QGroupBox(QStringLiteral("Platform WWAN service"), this);
    auto* layout = new QVBoxLayout(box);
    m_wwanPresent = new QCheckBox(QStringLiteral("Present"), box);
    m_wwanPresent->setObjectName(QStringLiteral("DemoSim_WwanPresent"));
    m_wwanReady = new QCheckBox(QStringLiteral("Ready"), box);
    m_wwanReady->setObjectName(QStringLiteral("DemoSim_WwanReady"));
    m_wwanActive = new QCheckBox(QStringLiteral("Service active"), box);
    m_wwanActive->setObjectName(QStringLiteral("DemoSim_WwanActive"));
    for (QCheckBox* check : {m_wwanPresent, m_wwanReady, m_wwanActive}) {
        layout->addWidget(check);
        connect(check, &QCheckBox::toggled, this, &SimulatorPanel::applyPlatform);
    }
    return box;
}

QStringList SimulatorPanel::presetFiles() const
{
    QStringList files;
    for (int i = 0; i < m_presets->count(); ++i) {
        if (!m_presets->itemData(i).toString().isEmpty())
            files << m_presets->itemText(i);
    }
    return files;
}

bool SimulatorPanel::selectPreset(const QString& fileName)
{
    const int index = fileName.isEmpty() ? 0 : m_presets->findText(fileName);
    if (index < 0)
        return false;
    if (index == m_presets->currentIndex())
        loadChosenPreset();
    else
        m_presets->setCurrentIndex(index);
    return m_modelValid;
}

void SimulatorPanel::loadChosenPreset()
{
    const QString file = m_presets->currentData().toString();
    OrvaSim::DeviceModel model;
    QString error;
    if (!file.isEmpty() && !OrvaSim::loadPreset(file, &model, &error)) {
        m_modelValid = false;
        m_presetInfo->setStyleSheet(QStringLiteral("color: #b00020;"));
        m_presetInfo->setText(error);
        m_plug->setEnabled(false);
        emit logged(QStringLiteral("preset %1 not loaded: %2").arg(m_presets->currentText(), error));
        return;
    }
    m_model = model;
    m_modelValid = true;
    m_presetInfo->setStyleSheet(QString());
    m_presetInfo->setText(describe(m_model));
    m_name->setText(m_model.name);
    m_port->setValue(m_model.port);
    m_plug->setEnabled(true);
}

void SimulatorPanel::plugIn()
{
    if (!m_modelValid) {
        emit logged(QStringLiteral("no preset loaded"));
        return;
    }
    OrvaSim::DeviceModel device = m_model;
    device.name = m_name->text().trimmed();
    if (device.name.isEmpty())
        device.name = m_model.name;
    device.port = m_port->value();

    const QList<OrvaSim::DeviceModel> attached = OrvaSim::devices();
    auto nameTaken = [&attached](const QString& name) {
        for (const OrvaSim::DeviceModel& d : attached) {
            if (d.name == name)
                return true;
        }
        return false;
    };
    auto portTaken = [&attached](int port) {
        for (const OrvaSim::DeviceModel& d : attached) {
            if (d.port == port)
                return true;
        }
        return false;
    };
    const QString base = device.name;
    for (int n = 2; nameTaken(device.name); ++n)
        device.name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    while (portTaken(device.port))
        ++device.port;

    emit logged(QStringLiteral("plug in \"%1\" on port %2 (%3)")
                    .arg(device.name)
                    .arg(device.port)
                    .arg(describe(device)));
    OrvaSim::plugDevice(device);
    refreshDevices();
}

void SimulatorPanel::unplug()
{
    QString name = selectedDevice();
    if (name.isEmpty() && OrvaSim::hasCurrentDevice())
        name = OrvaSim::currentDevice().name;
    if (name.isEmpty()) {
        emit logged(QStringLiteral("no device to unplug"));
        return;
    }
    emit logged(QStringLiteral("unplug \"%1\"").arg(name));
    OrvaSim::unplugDevice(name);
    refreshDevices();
}

void SimulatorPanel::switchToSelected()
{
    const QString name = selectedDevice();
    if (name.isEmpty()) {
        emit logged(QStringLiteral("choose an attached device to switch to"));
        return;
    }
    const bool ok = OrvaSim::switchToDevice(name);
    emit logged(ok ? QStringLiteral("switched to \"%1\"").arg(name)
                   : QStringLiteral("the SDK refused the switch to \"%1\"").arg(name));
    refreshDevices();
}

QString SimulatorPanel::selectedDevice() const
{
    const QListWidgetItem* item = m_devices->currentItem();
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

void SimulatorPanel::refreshDevices()
{
    const QList<OrvaSim::DeviceModel> devices = OrvaSim::devices();
    const QString current = OrvaSim::hasCurrentDevice() ? OrvaSim::currentDevice().name : QString();

    QString signature = current;
    for (const OrvaSim::DeviceModel& d : devices)
        signature += QLatin1Char('\n') + d.name + QLatin1Char(':') + QString::number(d.port);
    if (signature != m_listSignature) {
        m_listSignature = signature;
        const QString selected = selectedDevice();
        m_devices->clear();
        for (const OrvaSim::DeviceModel& d : devices) {
            const bool isCurrent = d.name == current;
            auto* item = new QListWidgetItem(QStringLiteral("%1, port %2%3")
                                                 .arg(d.name)
                                                 .arg(d.port)
                                                 .arg(isCurrent ? QStringLiteral(" (current)") : QString()),
                                             m_devices);
            item->setData(Qt::UserRole, d.name);
            if (isCurrent) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            if (d.name == selected) {
                m_devices->setCurrentItem(item);
                item->setSelected(true);
            }
        }
        m_unplug->setEnabled(!devices.isEmpty());
        m_switch->setEnabled(!selected.isEmpty() && selected != current && devices.size() > 1);
    }
    syncCurrentDeviceControls();
}

void SimulatorPanel::syncCurrentDeviceControls()
{
    const QString current = OrvaSim::hasCurrentDevice() ? OrvaSim::currentDevice().name : QString();
    if (current == m_syncedDevice)
        return;
    m_syncedDevice = current;
    if (current.isEmpty())
        return;
    // A new current card brings its own switch and SIM into view.
    const OrvaSim::DeviceModel device = OrvaSim::currentDevice();
    const QSignalBlocker blocker(m_hardwareSwitch);
    m_hardwareSwitch->setChecked(device.rfHardwareSwitch != 0);
    const int simIndex = m_simState->findData(device.simStatus);
    if (simIndex >= 0)
        m_simState->setCurrentIndex(simIndex);
}

bool SimulatorPanel::requireCurrentDevice()
{
    if (OrvaSim::hasCurrentDevice())
        return true;
    emit logged(QStringLiteral("no current device"));
    return false;
}

void SimulatorPanel::setHardwareSwitch(bool on)
{
    if (!requireCurrentDevice())
        return;
    OrvaSim::updateDevice([on](OrvaSim::DeviceModel& d) {
        d.rfHardwareSwitch = on ? 1 : 0;
        // The radio follows the switch.
        d.rfState = on ? 1 : 0;
    });
    const OrvaSim::DeviceModel device = OrvaSim::currentDevice();
    const quint32 sw = quint32(device.rfState);
    const quint32 hw = quint32(device.rfHardwareSwitch);
    emit logged(QStringLiteral("radio hardware switch %1: event %2 {sw %3, hw %4}")
                    .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                    .arg(ORVA_EVENT_DEV_RF_SWITCH)
                    .arg(sw)
                    .arg(hw));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH, words({sw, hw}));
}

void SimulatorPanel::sendSimState()
{
    if (!requireCurrentDevice())
        return;
    const int state = m_simState->currentData().toInt();
    OrvaSim::updateDevice([state](OrvaSim::DeviceModel& d) { d.simStatus = state; });
    emit logged(QStringLiteral("SIM state %1 (%2): event %3")
                    .arg(state)
                    .arg(simStateName(state))
                    .arg(ORVA_EVENT_DEV_SIM_STATE_CHANGE));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE, words({quint32(state)}));
}

void SimulatorPanel::rejectDevice()
{
    if (!requireCurrentDevice())
        return;
    const QList<OrvaSim::DeviceModel> devices = OrvaSim::devices();
    emit logged(QStringLiteral("device rejected: event %1 with %2 device(s) in the list")
                    .arg(ORVA_EVENT_DEV_REJECT)
                    .arg(devices.size()));
    OrvaSim::emitEvent(OrvaSim::Channel::MultiDevice, ORVA_EVENT_DEV_REJECT, deviceList(devices));
}

void SimulatorPanel::sendSystemModeChange()
{
    if (!requireCurrentDevice())
        return;
    emit logged(QStringLiteral("system mode change: event %1").arg(ORVA_EVENT_DEV_SYSMODE_CHANGE));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
}

void SimulatorPanel::sendPowerReport()
{
    if (!requireCurrentDevice())
        return;
    const quint32 status = quint32(m_powerStatus->value());
    emit logged(QStringLiteral("power report %1: event %2").arg(status).arg(ORVA_EVENT_DEV_POWER_MGR));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_POWER_MGR, words({status}));
}

void SimulatorPanel::sendFingerprintReport()
{
    if (!requireCurrentDevice())
        return;
    const int indication = m_fingerprint->value();
    emit logged(QStringLiteral("fingerprint sensor report %1").arg(indication));
    OrvaSim::fingerprintReport(indication);
}

void SimulatorPanel::applyPlatform()
{
    const bool present = m_wwanPresent->isChecked();
    const bool ready = m_wwanReady->isChecked();
    const bool active = m_wwanActive->isChecked();
    emit logged(QStringLiteral("platform WWAN service: %1, %2, %3")
                    .arg(present ? QStringLiteral("present") : QStringLiteral("absent"),
                         ready ? QStringLiteral("ready") : QStringLiteral("not ready"),
                         active ? QStringLiteral("active") : QStringLiteral("inactive")));
    OrvaSim::setPlatformWwan(present, ready, active);
}
