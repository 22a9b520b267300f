/*
 * Builds the panel through which a person plugs, alters and pulls simulated cards, or, where the
 * environment names another SDK backend, a plain table of that backend's devices. The constructor
 * settles the mode once in m_backend, and a 300 ms timer then copies the mode's state into the
 * widgets. In simulated mode a chosen preset becomes m_model, plugIn() turns a copy of it into an
 * attached card, and the other controls act on that card through OrvaSim and report through
 * logged(). The card can also change from outside the panel, so the widgets are a view of it: the
 * read-back functions set checkboxes with their signals blocked, or a refresh would act like a
 * click.
 */
#include "SimulatorPanel.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

namespace {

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

// The three invalid codes (CS, PS, both) share one text, so the panel does not tell them apart. A
// code without a case keeps its number in the text instead of being hidden.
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
    // Parts are added when they differ from the ordinary case, so a plain card shows just its type
    // and SIM state. plugIn() also logs this text, which is why the codes are built separately in
    // codesText().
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
    // Activation, subsidy lock and held call are described for a CDMA card that is not activated
    // yet. A preset of another type that carries such values shows nothing of them.
    if (device.productType == PRODUCT_TYPE_CDMA && device.otaActStatus != OTA_ACT_STATUS_ACTIVATED) {
        parts << QStringLiteral("not activated");
        if (device.otkslStatus == OTKSL_STATUS_LOCKED)
            parts << QStringLiteral("subsidy-locked (%1 attempts)").arg(device.otkslAttempts);
        else if (device.otkslStatus == OTKSL_STATUS_MSL_REQUIRED)
            parts << QStringLiteral("MSL required");
        if (device.otaHoldCall)
            parts << QStringLiteral("over-the-air call held");
    }
    return parts.join(QStringLiteral(", "));
}

// The codes a card of the preset asks for, for the person at the panel;
// never logged.
QString codesText(const OrvaSim::DeviceModel& device)
{
    QStringList codes;
    // The PIN is listed while it is switched on and also once its attempts are used up. With 3
    // attempts left and the PIN on, the text names the PIN alone; with 0 attempts it names the PIN
    // and, from the next step, the PUK.
    if (device.pinEnabled || device.pinAttempts <= 0)
        codes << QStringLiteral("PIN %1").arg(device.pin);
    if (device.pinAttempts <= 0)
        codes << QStringLiteral("PUK %1 (%2 attempts)").arg(device.puk).arg(device.pukAttempts);
    if (device.cardLocked)
        codes << QStringLiteral("unlock code %1 (%2 attempts)")
                     .arg(device.cardLockCode)
                     .arg(device.cardLockAttempts);
    // The same condition as in describe(), so the codes offered match the states shown. Change
    // both together.
    if (device.productType == PRODUCT_TYPE_CDMA && device.otaActStatus != OTA_ACT_STATUS_ACTIVATED) {
        codes << QStringLiteral("MSL %1").arg(device.msl);
        if (device.otkslStatus == OTKSL_STATUS_LOCKED)
            codes << QStringLiteral("subsidy-lock key %1").arg(device.otksl);
    }
    // An empty result tells loadChosenPreset() to leave the line out, heading included.
    return codes.isEmpty() ? QString() : QStringLiteral("Codes: ") + codes.join(QStringLiteral(", "));
}

// The parent owns the button. The object name lets code find it with findChild() without depending
// on the visible text.
QPushButton* button(const QString& text, const char* objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    return b;
}

// The same rule as the SDK's own choice of backend: unset or "simulator"
// are the simulated cards, anything else is handed on.
QString chosenBackend()
{
    // An unset variable and an empty one both give an empty string here, so the callers need no
    // separate test.
    return QString::fromLocal8Bit(qgetenv("ORVA_SDK_BACKEND"));
}

bool otherBackendChosen()
{
    const QString backend = chosenBackend();
    // The comparison is case-sensitive: a name that differs from "simulator" in case alone counts
    // as another backend.
    return !backend.isEmpty() && backend != QLatin1String("simulator");
}

// One device of the backend, as the panel lists it.
struct BackendRow
{
    QString name;
    int port = 0;
    bool current = false;
    QString state;
    QString attempts;

    // The order must match the header labels in createBackendBox(), where index 2, the state, is
    // also the column that stretches. The current flag is no column; readBackBackend() shows it as
    // bold type.
    QStringList columns() const { return {name, QString::number(port), state, attempts}; }
};

QString leftText(const char* code, int left)
{
    // Zero gets its own wording, so a used-up code stands out: 3 gives "PIN: 3 left", 0 gives
    // "PIN: none left".
    return left == 0 ? QStringLiteral("%1: none left").arg(QLatin1String(code))
                     : QStringLiteral("%1: %2 left").arg(QLatin1String(code)).arg(left);
}

// State and attempts of the current device, read through the SDK calls the
// plugin makes; the SDK reports them for the current device only.
void describeCurrent(BackendRow* row)
{
    // State and attempts are gathered apart because a finding may add to one and not the other:
    // the radio state adds no attempts, and a failed PIN read adds no state.
    QStringList state;
    QStringList attempts;
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    // The success of the read is kept, because status says nothing after a failed call and the
    // radio step at the end depends on both.
    const bool statusRead = ORVA_DevSrv_GetDevStatus(&status) == ORVA_ERROR_SUCCESS;
    if (!statusRead)
        state << QStringLiteral("status unknown");
    else if (status == DEVICE_STATUS_INITIALIZING)
        state << QStringLiteral("starting up");
    else if (status == DEVICE_STATUS_AVAILABLE)
        state << QStringLiteral("ready");
    else
        state << QStringLiteral("status %1").arg(int(status));

    // A valid SIM is the ordinary case and adds no text. A failed read is silent too.
    int32_t sim = SIM_STATE_VALID;
    if (ORVA_DevSrv_GetSimStatus(&sim) == ORVA_ERROR_SUCCESS && sim != SIM_STATE_VALID)
        state << simStateName(sim);

    int32_t pin = 0;
    unsigned char satisfied = 0;
    unsigned char reserved = 0;
    unsigned char remaining = 0;
    // The meaning of remaining depends on the PIN state: it counts PUK attempts while the PUK is
    // asked for and PIN attempts otherwise. With the PUK required and 10 remaining the text is
    // "PUK: 10 left". A blocked SIM ignores the value and shows none left.
    if (ORVA_DevSrv_GetPinStatus(0, &pin, &satisfied, &reserved, &remaining) == ORVA_ERROR_SUCCESS) {
        switch (pin) {
        case PIN_STATUS_BLOCKED:
            state << QStringLiteral("SIM blocked");
            attempts << leftText("PUK", 0);
            break;
        case PIN_STATUS_PUK_REQUIRED:
            state << QStringLiteral("asks for the PUK");
            attempts << leftText("PUK", remaining);
            break;
        case PIN_STATUS_PIN_ENABLED:
            // satisfied separates a PIN that is on and already entered from one the card still
            // waits for; the attempts are shown in both cases.
            state << (satisfied ? QStringLiteral("PIN on") : QStringLiteral("asks for the PIN"));
            attempts << leftText("PIN", remaining);
            break;
        // Any PIN state without a case of its own also reads as "PIN off".
        default:
            state << QStringLiteral("PIN off");
            attempts << leftText("PIN", remaining);
            break;
        }
    } else {
        attempts << QStringLiteral("PIN: unknown");
    }

    unsigned char lock = 0;
    unsigned char lockLeft = 0;
    unsigned char lockReserved = 0;
    // A failed read and an unlocked card both leave the row unchanged, so the lock is mentioned
    // just when there is something to enter or nothing left to try.
    if (ORVA_DevSrv_GetCardLockStatus(&lock, &lockLeft, &lockReserved) == ORVA_ERROR_SUCCESS) {
        if (lock == CARD_LOCK_STATUS_LOCKED) {
            state << QStringLiteral("network locked");
            // 255: the modem counts no unlock attempts.
            attempts << (lockLeft == 255 ? QStringLiteral("unlock code: not counted")
                                         : leftText("unlock code", lockLeft));
        } else if (lock == CARD_LOCK_STATUS_DEADLOCK) {
            state << QStringLiteral("network lock dead");
            attempts << leftText("unlock code", 0);
        }
    }

    ORVA_ST_RF_SWITCH_INFO radio{};
    // The radio is asked for last and just for a device that is ready. The order of the conditions
    // matters: while the device starts up, or its status could not be read, the call is not made
    // at all.
    if (statusRead && status == DEVICE_STATUS_AVAILABLE &&
        ORVA_DevSrv_GetRFSwitch(&radio) == ORVA_ERROR_SUCCESS)
        state << (radio.nRFState ? QStringLiteral("radio on") : QStringLiteral("radio off"));

    // Name, port and the current flag were filled by the caller and stay untouched.
    row->state = state.join(QStringLiteral(", "));
    row->attempts = attempts.join(QStringLiteral(", "));
}

} // namespace

// m_backend is read from the environment once, here. A later change of the variable does not
// switch a panel that already exists.
SimulatorPanel::SimulatorPanel(const QString& presetDir, QWidget* parent)
    : QWidget(parent), m_presetDir(presetDir), m_backend(otherBackendChosen())
{
    setObjectName(QStringLiteral("DemoSim_Panel"));

    auto* layout = new QVBoxLayout(this);
    if (m_backend)
        layout->addWidget(createBackendBox());
    // The order is the layout order and also the build order, since a braced list is evaluated
    // from left to right. The preset box must come before the scenario box, whose buttons look up
    // their files in m_presets. The boxes are also built, and then hidden, with another backend,
    // so their widget pointers are valid in both modes.
    QWidget* const simulated[] = {createPresetBox(),     createDevicesBox(),  createStatesBox(),
                                  createActivationBox(), createPlatformBox(), createScenarioBox()};
    for (QWidget* box : simulated) {
        layout->addWidget(box);
        box->setVisible(!m_backend);
    }
    layout->addStretch(1);

    m_refresh = new QTimer(this);
    // The first timeout comes from the event loop, so it cannot arrive before the constructor has
    // returned, even though the timer starts before the first fill.
    m_refresh->setInterval(300);
    m_refresh->start();
    if (m_backend) {
        // Not read here: the backend picks its bus at its first call, and
        // the tour names the bus only once the window is made.
        m_backendSummary = QStringLiteral("devices not read yet");
        connect(m_refresh, &QTimer::timeout, this, &SimulatorPanel::readBackBackend);
        // The rest belongs to the simulated cards. readBackPlatform() in particular makes SDK
        // calls, which would be the backend's first ones and come too early.
        return;
    }
    // The timer renews the device list, the current card and the activation call. The platform
    // boxes are not polled; they are read back after the changes this panel makes.
    connect(m_refresh, &QTimer::timeout, this, &SimulatorPanel::refresh);

    // Told once the host's log is connected.
    if (!m_folderProblem.isEmpty())
        QTimer::singleShot(0, this, [this] { emit logged(m_folderProblem); });
    // This first load has to be explicit: the combo box took its first entry before its signal was
    // connected. It fills m_model with the built-in card, so "Plug in" works at once.
    loadChosenPreset();
    readBackPlatform();
    refresh();
}

// Called from the constructor just when another backend is chosen. m_modems is therefore created
// in that mode alone, and readBackBackend(), which uses it without a test, must not run in the
// other.
QWidget* SimulatorPanel::createBackendBox()
{
    const QString backend = chosenBackend();
    // This changes the wording alone; the table and the way it is read are the same for each
    // backend. A name other than "modemmanager" is shown as it was given.
    const bool modemManager = backend == QLatin1String("modemmanager");
    auto* box = new QGroupBox(modemManager ? QStringLiteral("Modems of ModemManager")
                                           : QStringLiteral("Devices of the SDK backend \"%1\"").arg(backend),
                              this);
    box->setObjectName(QStringLiteral("DemoSim_BackendDevices"));
    auto* layout = new QVBoxLayout(box);

    auto* note = new QLabel(QStringLiteral("The SDK calls go to %1: its devices as the SDK reports them "
                                           "to the plugin. State and attempts are the current device's. "
                                           "Presets, plugging and scenarios are the simulated cards' own "
                                           "and are hidden.")
                                .arg(modemManager ? QStringLiteral("ModemManager") : backend),
                            box);
    note->setObjectName(QStringLiteral("DemoSim_BackendNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    // Four columns, one for each entry of BackendRow::columns(). Rows are added by
    // readBackBackend().
    m_modems = new QTableWidget(0, 4, box);
    m_modems->setObjectName(QStringLiteral("DemoSim_Modems"));
    m_modems->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Port"),
                                         QStringLiteral("State"), QStringLiteral("Attempts")});
    m_modems->verticalHeader()->hide();
    m_modems->setSelectionMode(QAbstractItemView::NoSelection);
    m_modems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_modems->setWordWrap(true);
    m_modems->setTextElideMode(Qt::ElideNone);
    // The state wraps to the panel's width; the other columns keep to their
    // texts, and each row grows to its wrapped state.
    m_modems->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_modems->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_modems->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // No sideways scrolling is needed, as the state column takes whatever width the others leave
    // and wraps inside it.
    m_modems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum height follows the font, about eight lines of text, so that a wrapped state
    // stays readable when the panel is squeezed.
    m_modems->setMinimumHeight(8 * m_modems->fontMetrics().lineSpacing());
    layout->addWidget(m_modems);
    return box;
}

// Runs at each timer tick in backend mode: it reads the list and the current device from the SDK,
// builds the rows in memory, and touches the table just when they differ from what it shows.
void SimulatorPanel::readBackBackend()
{
    ORVA_ST_MULTI_DEVICE_INFO list{};
    const bool listed = ORVA_DevSrv_GetAvailableDeviceList(&list) == ORVA_ERROR_SUCCESS;
    char currentName[ORVA_DEVICE_NAME_BUFFER] = {};
    int32_t currentPort = -1;
    // Both answers are needed to recognise the device in the list. If the name cannot be read the
    // port is not asked for, and no row is marked as current.
    const bool hasCurrent = ORVA_DevSrv_GetDeviceName(currentName) == ORVA_ERROR_SUCCESS &&
                            ORVA_DevSrv_GetDevicePort(&currentPort) == ORVA_ERROR_SUCCESS;
    // The SDK cuts the current device's name shorter than the list's.
    const QByteArray currentPrefix(currentName, int(strnlen(currentName, sizeof currentName)));

    QList<BackendRow> rows;
    // The count comes from the SDK and indexes a fixed array, so it is clamped to
    // 0..MAX_DEVICE_COUNT: -1 gives no rows, and a count above the maximum gives the maximum. A
    // failed list call counts as 0.
    const int count = listed ? qBound(0, int(list.nDevNum), MAX_DEVICE_COUNT) : 0;
    bool currentFound = false;
    for (int i = 0; i < count; ++i) {
        const ORVA_ST_DEVICE_INFO& device = list.astDevice[i];
        // strnlen() stops at the size of the array, so a name that fills its buffer without a
        // terminator is not read past the end.
        const QByteArray name(device.szDeviceName,
                              int(strnlen(device.szDeviceName, sizeof device.szDeviceName)));
        BackendRow row;
        row.name = QString::fromUtf8(name);
        row.port = device.nPortNo;
        // Port and beginning of the name must both match. With "Modem A" current on port 3, an
        // entry "Modem A Plus" on port 3 matches and the same name on port 4 does not. The first
        // match ends the search, because describeCurrent() speaks of a single device and a second
        // row would repeat its state.
        row.current =
            hasCurrent && !currentFound && device.nPortNo == currentPort && name.startsWith(currentPrefix);
        if (row.current) {
            currentFound = true;
            describeCurrent(&row);
        } else {
            row.state = QStringLiteral("not current");
        }
        rows << row;
    }

    // Set before the comparison below, which may leave the function early, so deviceSummary() is
    // up to date even when the table is not touched. A current device that the SDK names but does
    // not list counts as "no current device".
    if (!listed)
        m_backendSummary = QStringLiteral("the SDK gives no device list");
    else if (currentFound)
        m_backendSummary = QStringLiteral("current device \"%1\", %2 attached")
                               .arg(QString::fromUtf8(currentPrefix))
                               .arg(count);
    else
        m_backendSummary = QStringLiteral("no current device, %1 attached").arg(count);

    // Compares text and bold type cell by cell and stops at the first difference; a cell without
    // an item counts as different. Without this the items would be replaced about three times a
    // second.
    bool same = m_modems->rowCount() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i) {
        const QStringList columns = rows.at(i).columns();
        for (int column = 0; same && column < columns.size(); ++column) {
            const QTableWidgetItem* item = m_modems->item(i, column);
            same = item && item->text() == columns.at(column) && item->font().bold() == rows.at(i).current;
        }
    }
    if (same)
        return;
    m_modems->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList columns = rows.at(i).columns();
        for (int column = 0; column < columns.size(); ++column) {
            // setItem() hands the item to the table, which deletes the one it replaces. The
            // current flag goes in twice, as data for code that reads the table and as the bold
            // font that the comparison above checks.
            auto* item = new QTableWidgetItem(columns.at(column));
            item->setData(Qt::UserRole, rows.at(i).current);
            QFont font = item->font();
            font.setBold(rows.at(i).current);
            item->setFont(font);
            m_modems->setItem(i, column, item);
        }
    }
}

// With another backend this is the text of the last timer tick, so it can lag behind by one
// interval. For the simulated cards it is worked out at the call.
QString SimulatorPanel::deviceSummary() const
{
    if (m_backend)
        return m_backendSummary;
    const int attached = OrvaSim::devices().size();
    const QString device = OrvaSim::hasCurrentDevice()
                               ? QStringLiteral("current device \"%1\"").arg(OrvaSim::currentDevice().name)
                               : QStringLiteral("no current device");
    return QStringLiteral("%1, %2 attached").arg(device).arg(attached);
}

QWidget* SimulatorPanel::createPresetBox()
{
    auto* box = new QGroupBox(QStringLiteral("Device preset"), this);
    auto* form = new QFormLayout(box);

    m_presets = new QComboBox(box);
    m_presets->setObjectName(QStringLiteral("DemoSim_Presets"));
    // The built-in card must stay at index 0, which selectPreset() uses for an empty name. Its
    // empty path makes loadChosenPreset() keep a default DeviceModel and makes presetFiles() skip
    // the entry.
    m_presets->addItem(QStringLiteral("(built-in default card)"), QString());
    const QDir dir(m_presetDir);
    // An empty path is tested first because QDir takes it for the working directory, whose JSON
    // files would then be offered as presets. The problem is stored, not logged, since nothing can
    // be connected to logged() yet; selectPreset() also adds it to its error text.
    if (m_presetDir.isEmpty()) {
        m_folderProblem = QStringLiteral("no presets folder given");
    } else if (!dir.exists()) {
        m_folderProblem = QStringLiteral("presets folder %1 does not exist").arg(dir.absolutePath());
    } else if (!dir.isReadable()) {
        m_folderProblem = QStringLiteral("presets folder %1 cannot be read").arg(dir.absolutePath());
    } else {
        // Sorted by name, so the order does not depend on the file system. The text of an entry is
        // the bare file name, by which presets are looked up, and its data is the absolute path
        // that is loaded.
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString& file : files)
            m_presets->addItem(file, dir.absoluteFilePath(file));
        if (files.isEmpty())
            m_folderProblem =
                QStringLiteral("presets folder %1 holds no presets (*.json)").arg(dir.absolutePath());
    }
    form->addRow(QStringLiteral("Preset:"), m_presets);

    m_presetInfo = new QLabel(box);
    m_presetInfo->setObjectName(QStringLiteral("DemoSim_PresetInfo"));
    m_presetInfo->setWordWrap(true);
    // Lets a person copy a code from the label into the plugin's dialog.
    m_presetInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(m_presetInfo);

    m_name = new QLineEdit(box);
    m_name->setObjectName(QStringLiteral("DemoSim_DeviceName"));
    form->addRow(QStringLiteral("Name:"), m_name);
    m_port = new QSpinBox(box);
    m_port->setObjectName(QStringLiteral("DemoSim_DevicePort"));
    // setValue() clamps to this range, so a preset or a plugInAs() call with port 300 ends up at
    // 255.
    m_port->setRange(0, 255);
    form->addRow(QStringLiteral("Port:"), m_port);

    m_plug = button(QStringLiteral("Plug in"), "DemoSim_PlugIn", box);
    m_plug->setToolTip(QStringLiteral("With two or more cards attached the plugin opens its chooser"));
    form->addRow(m_plug);

    // Connected after the entries are added. Adding the first one makes it current and emits the
    // signal, and the slot would then use the fields and the button before they exist.
    connect(m_presets, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SimulatorPanel::loadChosenPreset);
    connect(m_plug, &QPushButton::clicked, this, [this] { plugIn(); });
    return box;
}

QWidget* SimulatorPanel::createDevicesBox()
{
    auto* box = new QGroupBox(QStringLiteral("Attached devices"), this);
    auto* layout = new QVBoxLayout(box);
    m_devices = new QListWidget(box);
    m_devices->setObjectName(QStringLiteral("DemoSim_Devices"));
    m_devices->setMaximumHeight(90);
    layout->addWidget(m_devices);

    auto* row = new QHBoxLayout;
    m_unplug = button(QStringLiteral("Unplug"), "DemoSim_Unplug", box);
    m_unplug->setToolTip(QStringLiteral("Pulls the selected device, or the current one"));
    m_switch = button(QStringLiteral("SDK switch"), "DemoSim_SwitchTo", box);
    m_switch->setToolTip(QStringLiteral("The SDK changes to the selected device by itself; "
                                        "a person chooses in the plugin's chooser"));
    m_reject = button(QStringLiteral("Reject"), "DemoSim_Reject", box);
    m_reject->setToolTip(QStringLiteral("The SDK refuses the selected device, or the current one"));
    row->addWidget(m_unplug);
    row->addWidget(m_switch);
    row->addWidget(m_reject);
    layout->addLayout(row);

    connect(m_unplug, &QPushButton::clicked, this, &SimulatorPanel::unplug);
    connect(m_switch, &QPushButton::clicked, this, &SimulatorPanel::switchToSelected);
    connect(m_reject, &QPushButton::clicked, this, &SimulatorPanel::rejectDevice);
    // Keeps "SDK switch" off while nothing is selected or the selection is already the current
    // device. refreshDevices() sets the button again after it has rebuilt the list.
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

    m_currentInfo = new QLabel(box);
    m_currentInfo->setObjectName(QStringLiteral("DemoSim_CurrentInfo"));
    m_currentInfo->setWordWrap(true);
    // Word wrap in a grid does not grow the row by itself.
    m_currentInfo->setMinimumHeight(2 * m_currentInfo->fontMetrics().lineSpacing() + 4);
    grid->addWidget(m_currentInfo, 0, 0, 1, 2);

    m_hardwareSwitch = new QCheckBox(QStringLiteral("Radio hardware switch on"), box);
    m_hardwareSwitch->setObjectName(QStringLiteral("DemoSim_HardwareSwitch"));
    m_radioOn = new QCheckBox(QStringLiteral("Radio on (software)"), box);
    m_radioOn->setObjectName(QStringLiteral("DemoSim_RadioOn"));
    m_radioOn->setToolTip(QStringLiteral("The card reports its radio state on its own"));
    grid->addWidget(m_hardwareSwitch, 1, 0);
    grid->addWidget(m_radioOn, 1, 1);

    m_simState = new QComboBox(box);
    m_simState->setObjectName(QStringLiteral("DemoSim_SimState"));
    // Each text begins with the numeric code, but the code that is sent comes from the state
    // stored as item data. The text can be reworded without changing what the card reports.
    const struct
    {
        const char* text;
        int state;
    } simStates[] = {
        {"1 SIM valid", SIM_STATE_VALID},
        {"240 ROM SIM", ROMSIM},
        {"4 CS and PS invalid", SIM_STATE_CSPS_INVALID},
        {"0 SIM unavailable (invalid)", SIM_STATE_UNAVAILABLE},
        {"254 SIM locked", SIM_STATE_LOCKED},
        {"255 no SIM (invalid)", SIM_STATE_NOT_PRESENT},
    };
    for (const auto& s : simStates)
        m_simState->addItem(QString::fromLatin1(s.text), s.state);
    m_simState->setToolTip(QStringLiteral("The SIM state the two buttons below report"));
    grid->addWidget(m_simState, 2, 0, 1, 2);
    auto* simButton = button(QStringLiteral("SIM state change"), "DemoSim_SendSimState", box);
    auto* sysmodeButton = button(QStringLiteral("System mode change"), "DemoSim_SystemMode", box);
    grid->addWidget(simButton, 3, 0);
    grid->addWidget(sysmodeButton, 3, 1);

    m_powerStatus = new QSpinBox(box);
    m_powerStatus->setObjectName(QStringLiteral("DemoSim_PowerStatus"));
    m_powerStatus->setRange(0, 255);
    auto* powerButton = button(QStringLiteral("Power report"), "DemoSim_PowerReport", box);
    grid->addWidget(m_powerStatus, 4, 0);
    grid->addWidget(powerButton, 4, 1);

    m_fingerprint = new QSpinBox(box);
    m_fingerprint->setObjectName(QStringLiteral("DemoSim_Fingerprint"));
    m_fingerprint->setRange(0, VERIFYIND_NONE);
    m_fingerprint->setToolTip(QStringLiteral("0 a verified finger, 1 to 40 sensor hints, 255 no match"));
    auto* fingerprintButton = button(QStringLiteral("Fingerprint report"), "DemoSim_FingerprintReport", box);
    grid->addWidget(m_fingerprint, 5, 0);
    grid->addWidget(fingerprintButton, 5, 1);

    // The reports a person gives the sensor most, one click each.
    auto* fingerRow = new QHBoxLayout;
    // Shortcuts for three values; their buttons end in the same sendFingerprintReport() as the
    // spin box above.
    const struct
    {
        const char* text;
        const char* objectName;
        int indication;
        const char* hint;
    } fingerReports[] = {
        {"Too dark", "DemoSim_FingerTooDark", VERIFYIND_TOO_DARK, "Sensor report 4: the image is too dark"},
        {"No match", "DemoSim_FingerNoMatch", VERIFYIND_NO_MATCH,
         "Sensor report 255: the finger did not match"},
        {"Verified", "DemoSim_FingerVerified", VERIFYIND_GOOD_IMAGE,
         "Sensor report 0: the finger is verified and the held start-up goes on"},
    };
    for (const auto& report : fingerReports) {
        auto* b = button(QString::fromLatin1(report.text), report.objectName, box);
        b->setToolTip(QString::fromLatin1(report.hint));
        // Copied out of the table so that the lambda holds its own value. The table is local to
        // this function, and a captured reference to it would dangle by the time of the click.
        const int indication = report.indication;
        connect(b, &QPushButton::clicked, this, [this, indication] { sendFingerprintReport(indication); });
        fingerRow->addWidget(b);
    }
    auto* lockAgainButton = button(QStringLiteral("Lock again"), "DemoSim_FingerLockAgain", box);
    lockAgainButton->setToolTip(QStringLiteral("The card locks its fingerprint again: its start-up begins "
                                               "again and waits for a verified finger"));
    fingerRow->addWidget(lockAgainButton);
    grid->addLayout(fingerRow, 6, 0, 1, 2);

    auto* onlineButton = button(QStringLiteral("Online and attached again"), "DemoSim_Online", box);
    onlineButton->setToolTip(QStringLiteral("Undoes the menu's SetOffline and DetatchGPRS in the card"));
    grid->addWidget(onlineButton, 7, 0, 1, 2);

    // toggled fires for setChecked() from code as well as for a click, so readBackCurrentDevice()
    // has to block both boxes or it would send radio reports by itself.
    connect(m_hardwareSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // The radio follows the switch.
        sendRadioSwitch(on, on);
    });
    // Passes the hardware box's present state along, so this box changes the software state alone.
    connect(m_radioOn, &QCheckBox::toggled, this,
            [this](bool on) { sendRadioSwitch(m_hardwareSwitch->isChecked(), on); });
    connect(simButton, &QPushButton::clicked, this, &SimulatorPanel::sendSimState);
    connect(sysmodeButton, &QPushButton::clicked, this, &SimulatorPanel::sendSystemModeChange);
    connect(powerButton, &QPushButton::clicked, this, &SimulatorPanel::sendPowerReport);
    connect(fingerprintButton, &QPushButton::clicked, this,
            [this] { sendFingerprintReport(m_fingerprint->value()); });
    connect(lockAgainButton, &QPushButton::clicked, this, &SimulatorPanel::lockFingerprintAgain);
    connect(onlineButton, &QPushButton::clicked, this, &SimulatorPanel::restoreConnection);
    return box;
}

QWidget* SimulatorPanel::createActivationBox()
{
    auto* box = new QGroupBox(QStringLiteral("CDMA activation over the air"), this);
    auto* grid = new QGridLayout(box);

    m_otaHold = new QCheckBox(QStringLiteral("Hold the call"), box);
    m_otaHold->setObjectName(QStringLiteral("DemoSim_OtaHoldCall"));
    m_otaHold->setToolTip(QStringLiteral("The current card's next activation call waits for the reports "
                                         "and the end of call sent from here"));
    grid->addWidget(m_otaHold, 0, 0);
    m_otaInfo = new QLabel(box);
    m_otaInfo->setObjectName(QStringLiteral("DemoSim_OtaCallInfo"));
    grid->addWidget(m_otaInfo, 0, 1);

    m_otaState = new QComboBox(box);
    m_otaState->setObjectName(QStringLiteral("DemoSim_OtaState"));
    // The position in the array is the state code: the loop below uses one index for both, so the
    // order must not change.
    const char* const stateNames[] = {
        "0 none",
        "1 in progress",
        "2 SPL unlocked",
        "3 NAM downloaded",
        "4 MDN downloaded",
        "5 IMSI downloaded",
        "6 PRL downloaded",
        "7 commit success",
        "8 programming success",
        "9 programming failed",
    };
    for (int state = 0; state < 10; ++state)
        m_otaState->addItem(QString::fromLatin1(stateNames[state]), state);
    // Stands at index 10 but carries the code 12. This is why the send button reads the item's
    // data and not its index.
    m_otaState->addItem(QStringLiteral("12 unknown (ignored)"), 12);
    m_otaState->setToolTip(
        QStringLiteral("The progress report (event %1) the button sends").arg(ORVA_EVENT_DEV_OTA_STATE));
    grid->addWidget(m_otaState, 1, 0);
    // This button and "End call" are enabled by readBackActivation() just while a held call is
    // running.
    m_otaSend = button(QStringLiteral("Send state"), "DemoSim_OtaSendState", box);
    grid->addWidget(m_otaSend, 1, 1);
    m_otaEnd = button(QStringLiteral("End call"), "DemoSim_OtaEndCall", box);
    m_otaEnd->setToolTip(QStringLiteral("The call ends (event %1); after state 7 or 8 the card is activated")
                             .arg(ORVA_EVENT_DEV_OTA_CALL_END));
    grid->addWidget(m_otaEnd, 2, 1);

    connect(m_otaHold, &QCheckBox::toggled, this, [this](bool on) { setOtaHoldCall(on); });
    connect(m_otaSend, &QPushButton::clicked, this,
            [this] { sendOtaState(m_otaState->currentData().toInt()); });
    connect(m_otaEnd, &QPushButton::clicked, this, [this] { endOtaCall(); });
    return box;
}

bool SimulatorPanel::setOtaHoldCall(bool hold)
{
    // The click has already changed the box, so without a card the read-back is what clears and
    // disables it again.
    if (!requireCurrentDevice()) {
        readBackActivation();
        return false;
    }
    // updateDevice() runs the lambda on the current card's model, which is why a current device is
    // required first. The flag is then read back from the card, not assumed from the click.
    OrvaSim::updateDevice([hold](OrvaSim::DeviceModel& d) { d.otaHoldCall = hold; });
    emit logged(hold ? QStringLiteral("the card's next activation call is held")
                     : QStringLiteral("the card's next activation call plays its states by itself"));
    readBackActivation();
    return true;
}

bool SimulatorPanel::sendOtaState(int state)
{
    // OrvaSim decides whether a held call is there to take the report; its answer picks the log
    // text and is the result. The call can come from code as well as from the button, so the
    // button's enabled state is not relied on.
    const bool sent = OrvaSim::sendOtaState(state);
    emit logged(
        sent ? QStringLiteral("activation call: state %1, event %2").arg(state).arg(ORVA_EVENT_DEV_OTA_STATE)
             : QStringLiteral("no held activation call to report state %1 on").arg(state));
    readBackActivation();
    return sent;
}

bool SimulatorPanel::endOtaCall()
{
    // False means no held call was running, and nothing was ended. The read-back then brings the
    // two call buttons in line with what OrvaSim says.
    const bool ended = OrvaSim::endOtaCall();
    emit logged(ended ? QStringLiteral("activation call ends: event %1").arg(ORVA_EVENT_DEV_OTA_CALL_END)
                      : QStringLiteral("no held activation call to end"));
    readBackActivation();
    return ended;
}

void SimulatorPanel::readBackActivation()
{
    const bool present = OrvaSim::hasCurrentDevice();
    const bool running = OrvaSim::otaCallRunning();
    m_otaHold->setEnabled(present);
    {
        // Without the blocker setChecked() would emit toggled and end in setOtaHoldCall(), which
        // writes the flag and calls this function again.
        const QSignalBlocker blocker(m_otaHold);
        // The order of the test matters: the card is asked for its flag just when there is one.
        // Without a card the box is cleared.
        m_otaHold->setChecked(present && OrvaSim::currentDevice().otaHoldCall);
    }
    m_otaSend->setEnabled(running);
    m_otaEnd->setEnabled(running);
    const QString text = running ? QStringLiteral("call running") : QStringLiteral("no call");
    // Runs at each timer tick, so the label is left alone while its text is the same.
    if (m_otaInfo->text() != text)
        m_otaInfo->setText(text);
}

QWidget* SimulatorPanel::createPlatformBox()
{
    auto* box = new QGroupBox(QStringLiteral("Platform WWAN service"), this);
    auto* layout = new QHBoxLayout(box);
    m_wwanPresent = new QCheckBox(QStringLiteral("Present"), box);
    m_wwanPresent->setObjectName(QStringLiteral("DemoSim_WwanPresent"));
    m_wwanReady = new QCheckBox(QStringLiteral("Ready"), box);
    m_wwanReady->setObjectName(QStringLiteral("DemoSim_WwanReady"));
    m_wwanActive = new QCheckBox(QStringLiteral("Service active"), box);
    m_wwanActive->setObjectName(QStringLiteral("DemoSim_WwanActive"));
    // One handler serves the three boxes. The captured pointer tells setPlatformValue() which of
    // them changed.
    for (QCheckBox* check : {m_wwanPresent, m_wwanReady, m_wwanActive}) {
        layout->addWidget(check);
        connect(check, &QCheckBox::toggled, this, [this, check](bool on) { setPlatformValue(check, on); });
    }
    return box;
}

QWidget* SimulatorPanel::createScenarioBox()
{
    auto* box = new QGroupBox(QStringLiteral("Scenarios"), this);
    box->setToolTip(QStringLiteral("Each button pulls the attached cards and plugs one card of its preset"));
    auto* grid = new QGridLayout(box);
    // Each row names a preset file of the presets folder and says whether the platform service is
    // set to "not ready" before the card is plugged in. Two rows may share a file: "PIN at start"
    // and "WWAN not ready" differ in that flag alone.
    const struct
    {
        const char* text;
        const char* objectName;
        const char* preset;
        bool wwanNotReady;
        const char* hint;
    } scenarios[] = {
        {"PIN at start", "DemoSim_ScenarioPin", "pin-required.json", false, "Asks for its PIN (3 attempts)"},
        {"PUK", "DemoSim_ScenarioPuk", "puk-required.json", false,
         "PIN blocked: asks for the PUK and a new PIN"},
        {"Blocked SIM", "DemoSim_ScenarioBlocked", "puk-last-attempt.json", false,
         "PIN blocked, one PUK attempt left: a wrong PUK blocks the SIM for good"},
        {"Network lock", "DemoSim_ScenarioNetworkLock", "network-locked.json", false,
         "Locked to a network: asks for the unlock code"},
        {"Dead-locked", "DemoSim_ScenarioDeadlock", "network-deadlocked.json", false,
         "Locked to a network with no unlock attempts left"},
        {"Invalid SIM", "DemoSim_ScenarioInvalidSim", "invalid-sim.json", false, "No usable SIM"},
        {"ROM SIM", "DemoSim_ScenarioRomSim", "multimode-romsim.json", false,
         "Multi-mode card with a ROM SIM"},
        {"WWAN not ready", "DemoSim_ScenarioWwan", "pin-required.json", true,
         "The platform's WWAN service is there but not ready: the PIN check waits until "
         "\"Ready\" is ticked below"},
        {"Fingerprint lock", "DemoSim_ScenarioFingerprint", "fingerprint-lock.json", false,
         "Holds its start-up until a finger is verified (\"Verified\" under Current device)"},
        {"CDMA over the air", "DemoSim_ScenarioCdmaOta", "cdma-ota-held.json", false,
         "Not activated; its activation call waits for the states and the end of call sent under "
         "\"CDMA activation over the air\""},
        {"CDMA manual", "DemoSim_ScenarioCdmaManual", "cdma-manual.json", false,
         "Not activated, over the air it fails: MSL, then MIN, MDN, SID and PRL by hand"},
        {"CDMA subsidy lock", "DemoSim_ScenarioCdmaLocked", "cdma-subsidy-locked.json", false,
         "Not activated and subsidy-locked: the one-time key first (3 attempts)"},
    };
    int index = 0;
    for (const auto& scenario : scenarios) {
        auto* b = button(QString::fromLatin1(scenario.text), scenario.objectName, box);
        const QString preset = QString::fromLatin1(scenario.preset);
        const bool wwanNotReady = scenario.wwanNotReady;
        b->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(scenario.hint), preset));
        // Tested once, while the panel is built: a button whose file was not in the folder then
        // stays disabled, even if the file is added later.
        b->setEnabled(presetFiles().contains(preset));
        connect(b, &QPushButton::clicked, this,
                [this, preset, wwanNotReady] { playScenario(preset, wwanNotReady); });
        // Three buttons to a row: index 4 goes to row 1, column 1.
        grid->addWidget(b, index / 3, index % 3);
        ++index;
    }
    // Fixed text, not read from the preset files. If a shipped card gets other codes, this label
    // has to be changed by hand.
    auto* codes = new QLabel(QStringLiteral("Codes of the shipped cards: PIN 1234, PUK 12345678, "
                                            "network unlock code 87654321, MSL 123456, "
                                            "subsidy-lock key 654321"),
                             box);
    codes->setObjectName(QStringLiteral("DemoSim_Codes"));
    codes->setWordWrap(true);
    // Rounds up to the first free row. Twelve scenarios fill rows 0 to 3, and (12 + 2) / 3 gives
    // row 4; a thirteenth would start row 4 and move the label to 5.
    grid->addWidget(codes, (index + 2) / 3, 0, 1, 3);
    return box;
}

// Returns the name the new card was plugged in under, or an empty string when the preset could not
// be used. The platform is set before the card is plugged in, so the card's start-up already meets
// the new state.
QString SimulatorPanel::playScenario(const QString& presetFile, bool wwanNotReady)
{
    // The preset is loaded before anything is pulled, so a missing or unreadable one leaves the
    // attached cards and the platform as they were.
    if (!selectPreset(presetFile)) {
        emit logged(QStringLiteral("scenario not played: %1").arg(m_presetError));
        return QString();
    }
    // The other cards first: the current one last, so that the SDK does not
    // switch to each of them on the way.
    const QString current = OrvaSim::hasCurrentDevice() ? OrvaSim::currentDevice().name : QString();
    for (const OrvaSim::DeviceModel& d : OrvaSim::devices()) {
        if (d.name != current)
            OrvaSim::unplugDevice(d.name);
    }
    if (!current.isEmpty())
        OrvaSim::unplugDevice(current);
    emit logged(QStringLiteral("scenario %1: attached cards pulled, platform WWAN service %2")
                    .arg(presetFile,
                         wwanNotReady ? QStringLiteral("present but not ready") : QStringLiteral("absent")));
    // The arguments are present, ready and active. The other scenarios set the service to absent,
    // so a "not ready" left over from an earlier run does not hold up the next card.
    if (wwanNotReady)
        OrvaSim::setPlatformWwan(true, false, true);
    else
        OrvaSim::setPlatformWwan(false, true, true);
    readBackPlatform();
    // Uses the name and port fields, which selectPreset() has just filled from the preset.
    return plugIn();
}

QStringList SimulatorPanel::presetFiles() const
{
    QStringList files;
    for (int i = 0; i < m_presets->count(); ++i) {
        // The built-in card is told from the files by its empty path, not by its text. The names
        // come from the combo box, so they are the ones selectPreset() can find.
        if (!m_presets->itemData(i).toString().isEmpty())
            files << m_presets->itemText(i);
    }
    return files;
}

bool SimulatorPanel::selectPreset(const QString& fileName)
{
    // An empty name means the built-in card. An unknown name gives -1 and the function returns
    // before anything is loaded: the combo box and the model chosen earlier stay as they are.
    const int index = fileName.isEmpty() ? 0 : m_presets->findText(fileName);
    if (index < 0) {
        m_presetError = m_folderProblem.isEmpty()
                            ? QStringLiteral("no preset %1 in %2").arg(fileName, m_presetDir)
                            : QStringLiteral("no preset %1: %2").arg(fileName, m_folderProblem);
        m_presetWarnings.clear();
        return false;
    }
    // setCurrentIndex() emits nothing when the index stays the same, so the preset is loaded by
    // hand; that also re-reads the file and resets an edited name or port. For another index the
    // signal runs loadChosenPreset() before setCurrentIndex() returns, so m_modelValid is up to
    // date in both cases.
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
    QStringList warnings;
    // Cleared first, so an error or warning of the preset chosen before does not outlive it.
    m_presetError.clear();
    m_presetWarnings.clear();
    // An empty path skips the loader and keeps the default model, so the built-in card cannot fail
    // to load. On failure m_model still holds the card loaded before, but m_modelValid turns false
    // and keeps plugIn() from using it.
    if (!file.isEmpty() && !OrvaSim::loadPreset(file, &model, &error, &warnings)) {
        // The loader's text names the file; make sure of it all the same.
        if (!error.contains(QFileInfo(file).fileName()))
            error = QStringLiteral("preset %1: %2").arg(file, error);
        m_presetError = error;
        m_modelValid = false;
        m_presetInfo->setStyleSheet(QStringLiteral("color: #b00020;"));
        m_presetInfo->setText(error);
        m_plug->setEnabled(false);
        emit logged(QStringLiteral("preset not loaded: %1").arg(error));
        return;
    }
    // Taken over just after a successful load, so a file that fails halfway does not leave a
    // half-filled card behind.
    m_model = model;
    m_modelValid = true;
    m_presetWarnings = warnings;
    QString info = describe(m_model);
    if (!warnings.isEmpty()) {
        info += QStringLiteral("\nWarning: ") + warnings.join(QStringLiteral("\nWarning: "));
        m_presetInfo->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    } else {
        m_presetInfo->setStyleSheet(QString());
    }
    // The codes go to the label alone; the log gets the warnings and nothing of the codes.
    const QString codes = codesText(m_model);
    if (!codes.isEmpty())
        info += QLatin1Char('\n') + codes;
    m_presetInfo->setText(info);
    for (const QString& warning : qAsConst(warnings))
        emit logged(QStringLiteral("preset warning: %1").arg(warning));
    // Overwrites what a person typed into both fields. plugIn() reads the fields and not the
    // model, so these values are what the next card gets unless they are edited.
    m_name->setText(m_model.name);
    m_port->setValue(m_model.port);
    m_plug->setEnabled(true);
}

// An empty name or a negative port keeps what the field shows. Returns the name actually used,
// which can differ from the one asked for.
QString SimulatorPanel::plugInAs(const QString& name, int port)
{
    // plugIn() makes the same test, but this one comes before the fields are changed, so a refused
    // call leaves them alone.
    if (!m_modelValid) {
        emit logged(QStringLiteral("no preset loaded"));
        return QString();
    }
    if (!name.isEmpty())
        m_name->setText(name);
    if (port >= 0)
        m_port->setValue(port);
    return plugIn();
}

QString SimulatorPanel::plugIn()
{
    if (!m_modelValid) {
        emit logged(QStringLiteral("no preset loaded"));
        return QString();
    }
    // A copy, so that the preset stays unchanged and can be plugged in again under another name
    // and port.
    OrvaSim::DeviceModel device = m_model;
    // A name of nothing but spaces counts as empty and falls back to the preset's own.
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
    // Names identify the cards in the unplug, switch and reject calls, so a second card needs
    // another one. Counting from the unchanged base gives "Card (2)" and then "Card (3)", not
    // "Card (2) (3)".
    const QString base = device.name;
    for (int n = 2; nameTaken(device.name); ++n)
        device.name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    // Takes the next free port upwards: with 5 and 6 in use, a card meant for 5 gets 7.
    while (portTaken(device.port))
        ++device.port;

    // Logs the name and port after both adjustments, which can differ from what the fields show.
    emit logged(QStringLiteral("plug in \"%1\" on port %2 (%3)")
                    .arg(device.name)
                    .arg(device.port)
                    .arg(describe(device)));
    OrvaSim::plugDevice(device);
    // Shows the card at once instead of at the next timer tick.
    refreshDevices();
    return device.name;
}

QString SimulatorPanel::selectedDevice() const
{
    const QListWidgetItem* item = m_devices->currentItem();
    // Qt keeps the current item and the selection apart, so an item can be current without being
    // selected; both are tested. The name comes from the item's data, because its text also holds
    // the port and the "(current)" mark.
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

QString SimulatorPanel::targetDevice() const
{
    const QString selected = selectedDevice();
    // A selection wins over the current device. An empty result means there is neither.
    if (!selected.isEmpty())
        return selected;
    return OrvaSim::hasCurrentDevice() ? OrvaSim::currentDevice().name : QString();
}

void SimulatorPanel::unplug()
{
    const QString name = targetDevice();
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
    // Uses selectedDevice() and not targetDevice(): falling back on the current device would ask
    // the SDK to switch to where it already is.
    askSdk(selectedDevice(), QStringLiteral("choose an attached device to switch to"),
           OrvaSim::switchToDevice, QStringLiteral("the SDK switches to \"%1\""),
           QStringLiteral("the SDK refused the switch to \"%1\""));
}

void SimulatorPanel::rejectDevice()
{
    askSdk(targetDevice(), QStringLiteral("no device to reject"), OrvaSim::rejectDevice,
           QStringLiteral("the SDK rejects \"%1\""), QStringLiteral("the SDK could not reject \"%1\""));
}

// The common course of switching and rejecting: refuse an empty name, run the action, log one of
// two texts by its result, renew the list. done and refused must each contain %1, which takes the
// device name.
void SimulatorPanel::askSdk(const QString& name, const QString& noDevice, bool (*action)(const QString&),
                            const QString& done, const QString& refused)
{
    if (name.isEmpty()) {
        emit logged(noDevice);
        return;
    }
    const bool ok = action(name);
    emit logged((ok ? done : refused).arg(name));
    refreshDevices();
}

void SimulatorPanel::refresh()
{
    refreshDevices();
    readBackCurrentDevice();
    readBackActivation();
}

void SimulatorPanel::refreshDevices()
{
    const QList<OrvaSim::DeviceModel> devices = OrvaSim::devices();
    const QString current = OrvaSim::hasCurrentDevice() ? OrvaSim::currentDevice().name : QString();

    // The signature holds what the list displays: the current name and then a line for each card,
    // such as "A\nA:3\nB:4". If it is unchanged the list stays as it is, so the timer does not
    // disturb a person's selection or scrolling.
    QString signature = current;
    for (const OrvaSim::DeviceModel& d : devices)
        signature += QLatin1Char('\n') + d.name + QLatin1Char(':') + QString::number(d.port);
    if (signature == m_listSignature)
        return;
    m_listSignature = signature;
    // Read before clear() deletes the items. The selection is then restored by name; if that card
    // was pulled, nothing is selected afterwards.
    const QString selected = selectedDevice();
    m_devices->clear();
    for (const OrvaSim::DeviceModel& d : devices) {
        const bool isCurrent = d.name == current;
        // Giving the list as parent appends the item and makes the list its owner.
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
    // These two need no selection, since targetDevice() falls back on the current device; any
    // attached card enables them.
    m_unplug->setEnabled(!devices.isEmpty());
    m_reject->setEnabled(!devices.isEmpty());
    m_switch->setEnabled(!selected.isEmpty() && selected != current && devices.size() > 1);
}

void SimulatorPanel::readBackCurrentDevice()
{
    // What the card holds now, whoever changed it: the plugin's radio,
    // offline and detach commands go to the same model.
    const bool present = OrvaSim::hasCurrentDevice();
    for (QCheckBox* check : {m_hardwareSwitch, m_radioOn})
        check->setEnabled(present);
    // Leaves before currentDevice() is called. The two radio boxes are disabled by then and keep
    // their last ticks.
    if (!present) {
        m_currentInfo->setText(QStringLiteral("No current device"));
        return;
    }
    const OrvaSim::DeviceModel device = OrvaSim::currentDevice();
    {
        // Both blockers end with this inner block. Without them each tick set here would send a
        // radio report for a change that came from the card.
        const QSignalBlocker hardwareBlocker(m_hardwareSwitch);
        const QSignalBlocker radioBlocker(m_radioOn);
        m_hardwareSwitch->setChecked(device.rfHardwareSwitch != 0);
        m_radioOn->setChecked(device.rfState != 0);
    }
    const QString text =
        QStringLiteral("\"%1\": %2; radio %3%4; %5; packet service %6")
            .arg(device.name, simStateName(device.simStatus),
                 device.rfState ? QStringLiteral("on") : QStringLiteral("off"),
                 device.rfSoftwareSwitch ? QString() : QStringLiteral(" (no software switch)"),
                 device.offline ? QStringLiteral("offline") : QStringLiteral("online"),
                 device.psAttached ? QStringLiteral("attached") : QStringLiteral("detached"));
    if (m_currentInfo->text() != text)
        m_currentInfo->setText(text);
}

// Gate for the actions that need a card. It logs the reason itself, so a caller can simply return
// on false.
bool SimulatorPanel::requireCurrentDevice()
{
    if (OrvaSim::hasCurrentDevice())
        return true;
    emit logged(QStringLiteral("no current device"));
    return false;
}

void SimulatorPanel::sendRadioSwitch(bool hardwareOn, bool softwareOn)
{
    if (!requireCurrentDevice()) {
        readBackCurrentDevice();
        return;
    }
    // The model is changed before the event goes out, so a receiver that asks for the radio state
    // while handling the event already gets the new one.
    OrvaSim::updateDevice([hardwareOn, softwareOn](OrvaSim::DeviceModel& d) {
        d.rfHardwareSwitch = hardwareOn ? 1 : 0;
        d.rfState = softwareOn ? 1 : 0;
    });
    // The event words are taken from the card after the update, so the event and a later query
    // agree. Software state comes first, then hardware: switching the hardware off sends {0, 0}.
    const OrvaSim::DeviceModel device = OrvaSim::currentDevice();
    const quint32 sw = quint32(device.rfState);
    const quint32 hw = quint32(device.rfHardwareSwitch);
    emit logged(QStringLiteral("radio report: event %1 {sw %2, hw %3}")
                    .arg(ORVA_EVENT_DEV_RF_SWITCH)
                    .arg(sw)
                    .arg(hw));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH, OrvaSim::eventWords({sw, hw}));
    // Switching the hardware changes the software state as well, and this brings the other box in
    // line: hardware off also clears "Radio on".
    readBackCurrentDevice();
}

void SimulatorPanel::sendSimState()
{
    if (!requireCurrentDevice())
        return;
    const int state = m_simState->currentData().toInt();
    // The card holds the new state before the event announces it, so a query from the event's
    // handler and the event itself give the same state.
    OrvaSim::updateDevice([state](OrvaSim::DeviceModel& d) { d.simStatus = state; });
    emit logged(QStringLiteral("SIM state %1 (%2): event %3")
                    .arg(state)
                    .arg(simStateName(state))
                    .arg(ORVA_EVENT_DEV_SIM_STATE_CHANGE));
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SIM_STATE_CHANGE,
                       OrvaSim::eventWords({quint32(state)}));
}

void SimulatorPanel::sendSystemModeChange()
{
    if (!requireCurrentDevice())
        return;
    const int state = m_simState->currentData().toInt();
    emit logged(QStringLiteral("system mode change, SIM state then %1 (%2): event %3")
                    .arg(state)
                    .arg(simStateName(state))
                    .arg(ORVA_EVENT_DEV_SYSMODE_CHANGE));
    // Here the state from the same combo box is handed to OrvaSim; this function neither edits the
    // model nor sends the event itself.
    OrvaSim::changeSystemMode(state);
}

void SimulatorPanel::sendPowerReport()
{
    if (!requireCurrentDevice())
        return;
    const int status = m_powerStatus->value();
    emit logged(QStringLiteral("power report %1: event %2").arg(status).arg(ORVA_EVENT_DEV_POWER_MGR));
    OrvaSim::powerReport(status);
}

void SimulatorPanel::sendFingerprintReport(int indication)
{
    if (!requireCurrentDevice())
        return;
    emit logged(QStringLiteral("fingerprint sensor report %1: event %2")
                    .arg(indication)
                    .arg(ORVA_EVENT_DEV_FP_VERIFY_IND));
    OrvaSim::fingerprintReport(indication);
}

void SimulatorPanel::lockFingerprintAgain()
{
    if (!requireCurrentDevice())
        return;
    // A card that is already locked is left alone, so its start-up is not begun again for nothing.
    if (OrvaSim::currentDevice().fpLocked) {
        emit logged(QStringLiteral("the fingerprint lock is already on"));
        return;
    }
    emit logged(QStringLiteral("the card locks its fingerprint again: its start-up holds at event %1")
                    .arg(ORVA_EVENT_DEV_FP_LOCK));
    OrvaSim::lockFingerprint();
}

void SimulatorPanel::restoreConnection()
{
    if (!requireCurrentDevice())
        return;
    // Changes the model without sending an event, so code that learns of changes by events is not
    // told. The read-back updates the panel's own line.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& d) {
        d.offline = false;
        d.psAttached = true;
    });
    emit logged(QStringLiteral("the card is online and attached again (no event)"));
    readBackCurrentDevice();
}

void SimulatorPanel::readBackPlatform()
{
    // The stand-in's own answers, so that each box shows what the plugin
    // will be told.
    const bool present = ORVA_DevSrv_IsWin7() == ORVA_ERROR_SUCCESS;
    const bool ready = ORVA_DevSrv_IsWWanReady() == ORVA_ERROR_SUCCESS;
    const bool active = ORVA_DevSrv_IsWWanServiceActive() == ORVA_ERROR_SUCCESS;
    // The blockers last until the function ends. Without them setChecked() would run
    // setPlatformValue(), which calls this function again.
    const QSignalBlocker presentBlocker(m_wwanPresent);
    const QSignalBlocker readyBlocker(m_wwanReady);
    const QSignalBlocker activeBlocker(m_wwanActive);
    m_wwanPresent->setChecked(present);
    m_wwanReady->setChecked(ready);
    m_wwanActive->setChecked(active);
}

void SimulatorPanel::setPlatformValue(QCheckBox* changed, bool on)
{
    // Only the box that changed: the other two keep what the stand-in has.
    bool present = ORVA_DevSrv_IsWin7() == ORVA_ERROR_SUCCESS;
    bool ready = ORVA_DevSrv_IsWWanReady() == ORVA_ERROR_SUCCESS;
    bool active = ORVA_DevSrv_IsWWanServiceActive() == ORVA_ERROR_SUCCESS;
    // The box is recognised by its pointer; one that is neither of the first two is taken for
    // "Service active". A fourth box would need a branch of its own.
    if (changed == m_wwanPresent)
        present = on;
    else if (changed == m_wwanReady)
        ready = on;
    else
        active = on;
    emit logged(QStringLiteral("platform WWAN service: %1, %2, %3")
                    .arg(present ? QStringLiteral("present") : QStringLiteral("absent"),
                         ready ? QStringLiteral("ready") : QStringLiteral("not ready"),
                         active ? QStringLiteral("active") : QStringLiteral("inactive")));
    // setPlatformWwan() takes the three values together, which is why the two unchanged ones were
    // read first. The read-back then shows what the SDK calls answer, not what was clicked.
    OrvaSim::setPlatformWwan(present, ready, active);
    readBackPlatform();
}
