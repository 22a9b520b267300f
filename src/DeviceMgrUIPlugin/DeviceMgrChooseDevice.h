// Controller of the choose-device dialog, and of the reload of host plugins
// that depend on the device or the SIM card. Owned by the device manager
// service, which shows, refills and closes the dialog as devices come and
// go; everything runs on the GUI thread.
#ifndef DEVICEMGRCHOOSEDEVICE_H
#define DEVICEMGRCHOOSEDEVICE_H

#include "OrvaSdk.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class ChooseDevExtendDialog;
class DeviceMgrUILogic;
class QTableWidget;
class QTableWidgetItem;
class QWidget;
class TableDelegateItem;

class ChooseDevice : public QObject
{
    Q_OBJECT

public:
    ChooseDevice();
    ~ChooseDevice() override;

    // Creates the dialog when there is none, fills it and shows it.
    void ShowChooseDlg(QWidget* parent);
    // Refills the table of an open dialog from the SDK's device list.
    void PopulateList();
    void ChangeLang();

    // Asks the host's plugin container which plugins depend on `key` (a
    // device name, "IMSI" + IMSI or "GID" + group name), tells every host
    // plugin, and reloads the ones the container names. With `force` the
    // reload happens even when the container says it is not needed.
    void ReloadPlugins(const QString& key, bool force);
    void BroadCastNotify(unsigned int message, quintptr wParam, quintptr lParam);

public slots:
    void onDeviceChangeOkButtonClicked();
    void onDeviceChangeCancelButtonClicked();
    void onItemDoubleClicked(int row, int column);
    void onTableItemSelectionChanged();
    void CloseDlg();

private:
    void createChooseDlg(QWidget* parent);
    void applyTexts();

    DeviceMgrUILogic* m_pUILogic = nullptr;
    // The dialog has the host's main frame as parent and its widgets go
    // with it, so whoever deletes the frame deletes them too.
    QPointer<ChooseDevExtendDialog> m_pChooseDlg;
    QPointer<QWidget> m_pWidgetMain;
    QPointer<QTableWidget> m_pTableWidget;
    // Items belong to the table; only read while m_pTableWidget lives.
    QTableWidgetItem* m_pTableItem = nullptr;
    QTableWidgetItem* m_pHeaderItemIcon = nullptr;
    QTableWidgetItem* m_pHeaderItemName = nullptr;
    QPointer<TableDelegateItem> m_pDelegate;
    ORVA_ST_MULTI_DEVICE_INFO m_stDeviceInfo;
    QList<QString> m_lstPlugins;
    QList<QString> m_lstReloadPlugins;
};

#endif // DEVICEMGRCHOOSEDEVICE_H
