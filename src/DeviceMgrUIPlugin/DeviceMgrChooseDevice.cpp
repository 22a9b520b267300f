#include "DeviceMgrChooseDevice.h"

#include "ChooseDevExtendDialog.h"
#include "DeviceMgrTrace.h"
#include "DeviceMgrUILogic.h"
#include "DialogFit.h"
#include "HostServiceLookup.h"
#include "HostServices.h"
#include "TableDelegateItem.h"

#include "Change.h"
#include "CommonUtils.h"
#include "Startup.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

namespace {

const unsigned int NTF_DEVMGR_PLUGINS_RELOAD = 585;

const char* const kPluginContext = "DeviceMgrUIPlugin";
const char* const kHostContext = "TarvexPlugin";

const char* const kLabelName = "ChooseDevice_LabelList";
const char* const kOkName = "ChooseDevice_buttonOk";
const char* const kCancelName = "ChooseDevice_buttonCancel";

QString pluginText(const char* key)
{
    return Change::tr(QLatin1String(key), QLatin1String(kPluginContext));
}

QString hostText(const char* key)
{
    return Change::tr(QLatin1String(key), QLatin1String(kHostContext));
}

QString deviceName(const ORVA_ST_DEVICE_INFO& device)
{
    return DeviceMgrUILogic::DeviceNameText(device.szDeviceName, sizeof device.szDeviceName);
}

// The SDK reports the current device's name shorter than the list may hold
// it: a listed device is the current one by that shorter name.
bool isCurrent(const ORVA_ST_DEVICE_INFO& device, const QString& currentName, qint32 currentPort)
{
    return DeviceMgrUILogic::CurrentNameOf(device) == currentName && device.nPortNo == currentPort;
}

// The file has no extension: the image loader tells the format by content.
QIcon markerIcon(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        return QIcon();
    if (QApplication::layoutDirection() == Qt::RightToLeft)
        image = image.mirrored(true, false);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

ChooseDevice::ChooseDevice() : QObject(nullptr)
{
    std::memset(&m_stDeviceInfo, 0, sizeof m_stDeviceInfo);
}

ChooseDevice::~ChooseDevice()
{
    if (ChooseDevExtendDialog* dialog = m_pChooseDlg.data()) {
        m_pChooseDlg = nullptr;
        disconnect(dialog, nullptr, this, nullptr);
        delete dialog;
    }
}

void ChooseDevice::ShowChooseDlg(QWidget* parent)
{
    DEVMGR_TRACE("Entered");
    if (m_pChooseDlg) {
        PopulateList();
        if (m_pChooseDlg && !m_pChooseDlg->isVisible())
            m_pChooseDlg->show();
        DEVMGR_TRACE("Exit");
        return;
    }

    m_pUILogic = DeviceMgrUILogic::GetInstance();
    if (!m_pUILogic) {
        DEVMGR_TRACE("DeviceMgrUILogic::GetInstance() returned NULL");
        return;
    }
    createChooseDlg(parent);
    PopulateList();
    if (m_pChooseDlg)
        m_pChooseDlg->show();
    DEVMGR_TRACE("Exit");
}

void ChooseDevice::createChooseDlg(QWidget* parent)
{
    ChooseDevExtendDialog* dialog =
        new ChooseDevExtendDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    m_pChooseDlg = dialog;
    QWidget* mainWidget = new QWidget(parent);
    m_pWidgetMain = mainWidget;
    QLabel* label = new QLabel(mainWidget);
    QTableWidget* table = new QTableWidget(mainWidget);
    m_pTableWidget = table;
    m_pHeaderItemIcon = new QTableWidgetItem(0);
    m_pHeaderItemName = new QTableWidgetItem(0);
    QPushButton* ok = new QPushButton(mainWidget);
    QPushButton* cancel = new QPushButton(mainWidget);
    QWidget* buttonRow = new QWidget(mainWidget);
    QHBoxLayout* buttonLayout = new QHBoxLayout;
    QVBoxLayout* mainLayout = new QVBoxLayout;
    // Owned by the table, so that it goes with the dialog instead of
    // piling up with every dialog built.
    TableDelegateItem* delegate = new TableDelegateItem(table);
    m_pDelegate = delegate;

    dialog->setObjectName(QStringLiteral("ChooseDevice_ExtendedDlg"));
    mainWidget->setObjectName(QStringLiteral("ChooseDevice_WidgetMain"));
    label->setObjectName(QLatin1String(kLabelName));
    // The prompt is wider than the fixed dialog in most languages.
    label->setWordWrap(true);
    // The prompt names the list for a screen reader.
    label->setBuddy(table);
    table->setObjectName(QStringLiteral("ChooseDevice_TableWidget"));
    ok->setObjectName(QLatin1String(kOkName));
    cancel->setObjectName(QLatin1String(kCancelName));
    buttonRow->setObjectName(QStringLiteral("ChooseDevice_widgetButton"));
    buttonLayout->setObjectName(QStringLiteral("ChooseDevice_layoutButton"));
    mainLayout->setObjectName(QStringLiteral("ChooseDevice_layoutMain"));

    QHeaderView* header = table->horizontalHeader();
    header->setTextElideMode(Qt::ElideRight);
    header->setMinimumHeight(20);
    // The marker column is 30 pixels wide; the header's default minimum
    // follows the font and would widen it.
    header->setMinimumSectionSize(30);
    table->setColumnCount(2);
    table->setColumnWidth(0, 30);
    table->setColumnWidth(1, 260);
    table->clearContents();
    table->setRowCount(0);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // Rows are 16 pixels high; the header's default minimum follows the
    // font and would not let them be.
    table->verticalHeader()->setMinimumSectionSize(16);
    table->setShowGrid(false);
    table->setItemDelegate(delegate);
    m_pHeaderItemName->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalHeaderItem(0, m_pHeaderItemIcon);
    table->setHorizontalHeaderItem(1, m_pHeaderItemName);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the list for OK and Cancel; the arrows move between rows.
    // Walking the cells with Tab would trap a keyboard user in the list.
    table->setTabKeyNavigation(false);

    buttonLayout->addWidget(ok);
    buttonLayout->addSpacing(2);
    buttonLayout->addWidget(cancel);
    buttonLayout->setAlignment(Qt::AlignRight);
    buttonRow->setLayout(buttonLayout);

    connect(ok, &QPushButton::clicked, this, &ChooseDevice::onDeviceChangeOkButtonClicked);
    connect(cancel, &QPushButton::clicked, this, &ChooseDevice::onDeviceChangeCancelButtonClicked);
    connect(table, &QTableWidget::cellDoubleClicked, this, &ChooseDevice::onItemDoubleClicked);
    connect(table, &QTableWidget::itemSelectionChanged, this, &ChooseDevice::onTableItemSelectionChanged);
    connect(dialog, &QDialog::rejected, this, &ChooseDevice::CloseDlg);
    connect(dialog, &ExtendDialogBase::dlgCloseEvent, this, &ChooseDevice::CloseDlg);

    mainLayout->addWidget(label);
    mainLayout->addWidget(table);
    mainLayout->addWidget(buttonRow);
    mainWidget->setLayout(mainLayout);
    dialog->AddMainWidget(mainWidget);

    dialog->setWindowModality(Qt::WindowModal);
    applyTexts();
    // The texts follow the application's language while the dialog is open.
    const QPointer<ChooseDevice> self(this);
    DeviceMgr::followLanguage(dialog, [self]() {
        if (self)
            self->applyTexts();
    });
    CommonUtils::MoveCentre(dialog);
}

void ChooseDevice::applyTexts()
{
    if (!m_pChooseDlg || !m_pWidgetMain)
        return;
    if (QLabel* label = m_pWidgetMain->findChild<QLabel*>(QLatin1String(kLabelName)))
        label->setText(pluginText("IDS_MGR_LIST_PROMPT"));
    if (m_pTableWidget && m_pHeaderItemName)
        m_pHeaderItemName->setText(pluginText("IDS_DEVICE_NAME"));
    if (QPushButton* ok = m_pWidgetMain->findChild<QPushButton*>(QLatin1String(kOkName)))
        ok->setText(hostText("IDS_OK"));
    if (QPushButton* cancel = m_pWidgetMain->findChild<QPushButton*>(QLatin1String(kCancelName)))
        cancel->setText(hostText("IDS_CANCEL"));
    m_pChooseDlg->setWindowTitle(pluginText("IDS_DEV_MGR_PROMPT"));
    DeviceMgr::nameControlsByTexts(m_pChooseDlg);
    // The designed size where the texts fit, else what they need.
    if (m_pChooseDlg->property(DeviceMgr::kDesignSize).isValid())
        DeviceMgr::refitDialog(m_pChooseDlg);
    else
        DeviceMgr::fitFixedDialog(m_pChooseDlg, QSize(320, 280));
}

void ChooseDevice::PopulateList()
{
    DEVMGR_TRACE("Entered");
    const QString pluginDir =
        CommonUtils::GetPluginLibraryPath() + QStringLiteral("/plugins/DeviceMgrUIPlugin/");
    if (!m_pUILogic || !m_pTableWidget || !m_pChooseDlg) {
        DEVMGR_TRACE("m_pUILogic = NULL");
        return;
    }

    m_stDeviceInfo = m_pUILogic->GetDeviceInfo();
    QTableWidget* table = m_pTableWidget;
    // A refill may bring another list: a row chosen before now means some
    // other device, and OK must not switch to it.
    if (QItemSelectionModel* selection = table->selectionModel())
        selection->clear();

    if (m_stDeviceInfo.nDevNum < 1 || m_stDeviceInfo.nDevNum > MAX_DEVICE_COUNT) {
        DEVMGR_TRACE("m_stDeviceInfo.nDevNum  is not correct");
        table->clearContents();
        table->setRowCount(0);
        m_pTableItem = nullptr;
        return;
    }

    const QString currentName = m_pUILogic->GetCurrentDeviceName();
    const qint32 currentPort = m_pUILogic->GetCurrentDevicePortNo();
    const QIcon marker = markerIcon(pluginDir + QStringLiteral("DeviceSelect"));

    table->clearContents();
    table->setRowCount(m_stDeviceInfo.nDevNum);
    for (int row = 0; row < m_stDeviceInfo.nDevNum; ++row) {
        const ORVA_ST_DEVICE_INFO& device = m_stDeviceInfo.astDevice[row];
        const QString name = deviceName(device);
        const bool current = isCurrent(device, currentName, currentPort);
        m_pTableItem = current ? new QTableWidgetItem(marker, QString()) : new QTableWidgetItem;
        table->setItem(row, 0, m_pTableItem);
        m_pTableItem = new QTableWidgetItem(name);
        table->setItem(row, 1, m_pTableItem);
        table->setRowHeight(row, 16);
    }
    table->setFocus(Qt::OtherFocusReason);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    DEVMGR_TRACE("Exit");
}

void ChooseDevice::ChangeLang()
{
    DEVMGR_TRACE("Entered");
    applyTexts();
}

void ChooseDevice::CloseDlg()
{
    DEVMGR_TRACE("Entered");
    // Closing emits dlgCloseEvent (and may emit rejected), both of which
    // come back here: the field is cleared before anything else happens.
    QPointer<ChooseDevExtendDialog> dialog = m_pChooseDlg;
    m_pChooseDlg = nullptr;
    m_pWidgetMain = nullptr;
    m_pTableWidget = nullptr;
    m_pTableItem = nullptr;
    m_pHeaderItemIcon = nullptr;
    m_pHeaderItemName = nullptr;
    m_pDelegate = nullptr;
    if (!dialog)
        return;
    dialog->close();
    if (dialog)
        dialog->deleteLater();
}

void ChooseDevice::onDeviceChangeCancelButtonClicked()
{
    DEVMGR_TRACE("Entered");
    CloseDlg();
}

void ChooseDevice::onTableItemSelectionChanged()
{
    if (!m_pTableWidget)
        return;
    const QList<QTableWidgetItem*> selected = m_pTableWidget->selectedItems();
    for (QTableWidgetItem* item : selected) {
        if (item->column() == 0)
            item->setSelected(false);
    }
}

void ChooseDevice::onItemDoubleClicked(int, int)
{
    DEVMGR_TRACE("Entered");
    // The OK handling may open a question with its own event loop, in which
    // the dialog can be closed and freed; run from inside the table's
    // double-click handler, the table would then be freed under it.
    QPointer<ChooseDevExtendDialog> dialog = m_pChooseDlg;
    QMetaObject::invokeMethod(
        this,
        [this, dialog]() {
            if (dialog && dialog == m_pChooseDlg)
                onDeviceChangeOkButtonClicked();
        },
        Qt::QueuedConnection);
}

void ChooseDevice::onDeviceChangeOkButtonClicked()
{
    DEVMGR_TRACE("Entered");
    const QString title = pluginText("IDS_PROMPT_CAPTION");
    const QString message = pluginText("IDS_ACTIVE_DEVICE_FALSE");

    if (!m_pUILogic || !m_pChooseDlg || !m_pTableWidget) {
        DEVMGR_TRACE("m_pUILogic = NULL");
        CloseDlg();
        return;
    }

    const int row = m_pTableWidget->currentRow();
    if (row < 0 || row >= m_stDeviceInfo.nDevNum || row >= MAX_DEVICE_COUNT) {
        DEVMGR_TRACE("no device chosen (row %d of %d)", row, m_stDeviceInfo.nDevNum);
        CloseDlg();
        return;
    }
    const ORVA_ST_DEVICE_INFO chosen = m_stDeviceInfo.astDevice[row];
    const QString chosenName = deviceName(chosen);
    const QString currentName = m_pUILogic->GetCurrentDeviceName();
    const qint32 currentPort = m_pUILogic->GetCurrentDevicePortNo();

    // Whatever the switch sets off (a disconnect in the dial-up plugin, the
    // reload broadcast) may end with this controller deleted.
    QPointer<ChooseDevice> self(this);

    if (currentName.isEmpty()) {
        ORVA_EN_PRODUCT_TYPE before = PRODUCT_TYPE_UNKNOWN;
        ORVA_EN_PRODUCT_TYPE after = PRODUCT_TYPE_UNKNOWN;
        if (ORVA_DevSrv_GetProductType(&before) != ORVA_ERROR_SUCCESS)
            before = PRODUCT_TYPE_UNKNOWN;
        m_pUILogic->SelectDevice(chosen);
        if (!self)
            return;
        if (ORVA_DevSrv_GetProductType(&after) != ORVA_ERROR_SUCCESS)
            after = PRODUCT_TYPE_UNKNOWN;
        DEVMGR_TRACE("first device chosen, product type %d -> %d", int(before), int(after));
        ReloadPlugins(chosenName, before != after);
        if (self)
            CloseDlg();
        return;
    }

    if (isCurrent(chosen, currentName, currentPort)) {
        DEVMGR_TRACE("the current device was chosen");
        CloseDlg();
        return;
    }

    // The question runs an event loop of its own: device events may close
    // the dialog in it, and the host's OnDestroy may delete this controller.
    QPointer<ChooseDevExtendDialog> dialog = m_pChooseDlg;
    const int answer = CommonUtils::ShowMessage(QMessageBox::Question, dialog, title, message,
                                                QStringLiteral("IDS_YES"), QStringLiteral("IDS_NO"),
                                                QString(), true, Qt::WindowCloseButtonHint, nullptr);
    if (!self)
        return;
    if (!dialog || dialog != m_pChooseDlg) {
        DEVMGR_TRACE("the dialog went away during the question; no switch");
        return;
    }
    if (answer == QMessageBox::Ok) {
        DEVMGR_TRACE("switching to \"%s\" on port %d", qPrintable(chosenName), int(chosen.nPortNo));
        m_pUILogic->SelectDevice(chosen);
        if (!self)
            return;
    }
    CloseDlg();
}

void ChooseDevice::ReloadPlugins(const QString& key, bool force)
{
    DEVMGR_TRACE("entered");
    PluginContainer* container = Startup::GetPluginContainer();
    if (!container) {
        DEVMGR_TRACE("plugin container is null");
        return;
    }
    const bool needed = container->NeedReloadPlugins(key);
    if (!force && !needed) {
        DEVMGR_TRACE("don't need to reload");
        return;
    }

    m_lstPlugins.clear();
    m_lstReloadPlugins.clear();
    container->GetReloadPluginList(key, &m_lstPlugins, &m_lstReloadPlugins);
    // Receivers of the broadcast and the plugins being loaded may start
    // another reload, which replaces the member lists; this reload goes on
    // with its own.
    const QList<QString> reloadPlugins = m_lstReloadPlugins;

    // Receivers read both lists during the broadcast; they stay valid as
    // long as this controller lives.
    BroadCastNotify(NTF_DEVMGR_PLUGINS_RELOAD, reinterpret_cast<quintptr>(&m_lstPlugins),
                    reinterpret_cast<quintptr>(&m_lstReloadPlugins));
    if (reloadPlugins.isEmpty())
        return;

    // Every plugin leaves the registry before the first one is unloaded.
    for (const QString& name : reloadPlugins) {
        DEVMGR_TRACE(" unRegisterFormPluginContainer Plugin: \"%s\"", qPrintable(name));
        container->unRegisterFormPluginContainer(name);
    }
    for (const QString& name : reloadPlugins) {
        DEVMGR_TRACE("unloading and loading Plugin: \"%s\"", qPrintable(name));
        container->UnloadPlugin(name);
        container->LoadPlugin(name);
    }
}

void ChooseDevice::BroadCastNotify(unsigned int message, quintptr wParam, quintptr lParam)
{
    DEVMGR_TRACE("called");
    HostLookupFailure failure = HostLookupFailure::None;
    INotifyService* notify = hostService<INotifyService>(CLSID_NOTIFY, NUM_NOTIFY, nullptr, &failure);
    switch (failure) {
    case HostLookupFailure::NoContainer:
        DEVMGR_TRACE("Startup::GetPluginContainer() returned null ");
        return;
    case HostLookupFailure::NoPlugin:
        DEVMGR_TRACE("GetPlugin (NOTIFY_PLUGIN) returned NULL");
        return;
    case HostLookupFailure::WrongInterface:
        DEVMGR_TRACE("Notify object is null");
        return;
    case HostLookupFailure::None:
        break;
    }
    notify->BroadcastNotification(message, wParam, lParam);
}
