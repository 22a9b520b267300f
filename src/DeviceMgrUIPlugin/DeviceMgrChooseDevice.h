// Controller of the choose-device dialog, and of the reload of host plugins
// that depend on the device or the SIM card. Owned by the device manager
// service; everything runs on the GUI thread.
#ifndef DEVICEMGRCHOOSEDEVICE_H
#define DEVICEMGRCHOOSEDEVICE_H

#include "OrvaSdk.h"

#include <QtCore/QList>
#include <QtCore/QObject>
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
    DeviceMgrUILogic* m_pUILogic = nullptr;
    ORVA_ST_MULTI_DEVICE_INFO m_stDeviceInfo;
    QList<QString> m_lstPlugins;
    QList<QString> m_lstReloadPlugins;
};

#endif // DEVICEMGRCHOOSEDEVICE_H
