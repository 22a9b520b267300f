// The device manager service: the one object behind IDeviceMgr. It holds all
// state of the device manager (device and SIM flags, the current and the
// previous device, the host services it uses, its worker threads and every
// dialog it shows), takes the SDK's events from the SDK's threads and hands
// them to the GUI thread, and decides what the user sees. Created by the
// first instance() call, initialised by the host through the plugin shell,
// destroyed by Destroy() when the host calls OnDestroy.
//
// The fields are the service's documented state and are public on purpose:
// the device logic, the dialogs and the tests read them as such.
#ifndef DEVICEMGRSERVICE_H
#define DEVICEMGRSERVICE_H

#include "DeviceMgrUILogic.h"
#include "ExtendDialog.h"
#include "GIDConfigParse.h"
#include "IDeviceMgr.h"
#include "LineEdit.h"
#include "OrvaSdk.h"
#include "SimDlg.h"

#include <QtCore/QMetaType>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class ActivationWizard;
class ChooseDevice;
class DevCheckFPThread;
class DeviceMgrWin7Thread;
class GIDConfigParse;
class IMainMenuUI;
class PluginContainer;
class QCloseEvent;
class QRegExpValidator;
class QValidator;
class QWidget;
class SdCardExistThread;

Q_DECLARE_METATYPE(ORVA_EN_PRODUCT_TYPE)

class CDeviceMgrService : public QObject, public IDeviceMgr
{
    Q_OBJECT
    Q_INTERFACES(IDeviceMgr)

public:
    static CDeviceMgrService* instance();
    // The service if it exists; never creates one.
    static CDeviceMgrService* existing();
    static void Destroy();

    bool Init();
    bool ShowWindow(QWidget* parent, QRect& rect);
    int Notify(unsigned int msg, unsigned int wParam, unsigned int lParam);
    void unSDKRegisterEvent();
    void OnDestroy();

    void getParentWidget();
    void initMainMenuObj();
    // The host's menus; each does nothing while the host has no main menu.
    void updatePinMenu();
    void updateRfMenu();
    // The PIN, radio and device menus, after the device or its SIM changed.
    void updateDeviceMenus();
    void subscribeCallNotification();
    void InitOnMainFrameShow();
    void sendNotification(unsigned int code);

    QString tr(const QString& key);

    // SDK callbacks; they run on the SDK's threads and only hand over.
    static int OnDeviceMgrInitEvent(int event, void* data);
    static int OnDevMgrEventsCB(int event, void* data);
    // Hands a held initialisation event to the GUI thread (fingerprint thread).
    void OnMyDeviceMgrInitEventHandler(int event);

    // Device reject (true) or switch (false).
    void deviceMgrEventSwich(bool reject);

    // Detection, switching and popups (DeviceMgrServiceDevice.cpp)
    void handleDevDetectEvent();
    void handleDevChangeEvent();
    void caseDeviceInitSuccess();
    void caseDeviceInitFinish();
    void closeAllPopups(bool closeChooser);

    // SIM groups and the last-used device (DeviceMgrServiceSimGroup.cpp)
    bool checkGIDRule(ORVA_EN_GIDTYPE type, const GIDItem& item);
    QString getUserDataDirectory();
    // The device marked last used in the record at `path`; empty when none
    // is or the file cannot be read.
    static QString readLastUsedDevice(const QString& path);

    // Information dialog (DeviceMgrServiceInfoDlg.cpp)
    int createInfoDlg();
    void showInfoDlg(const QString& text, int ms);
    void hideInfoDlg();

    // SIM and PIN gatekeeping (DeviceMgrServiceSim.cpp)
    void checkPIN();
    void launchPinDlg(E_DEVMGR_PIN_STATE state);
    void launchSpecificPinDlg(E_DEVMGR_PIN_STATE state);
    void handleSIMStateChangeEvent(int simState);
    void showInvalidSimMsg(ORVA_EN_PRODUCT_TYPE type);
    // -- end of SIM gatekeeping --

    // What the PIN dialogs share (DeviceMgrServicePinDlg.cpp)
    void closePinDlg();
    // Puts a dialog back to its initial look after a failed attempt, then
    // re-applies every dialog's texts. Without an argument: the dialog whose
    // widget sent the current signal, else the one of m_enPinState.
    void setDlgToInitialState();
    void setDlgToInitialState(QWidget* dialog);
    // The one validator of every code entry, created on first use.
    QValidator* pinValidator();
    // The translation of `key` up to its first "%d"; empty without one.
    QString remainingAttemptsPrefix(const QString& key);
    // The attempts label of a dialog being built: the prefix of `key` and
    // the count, "IDS_MAINFRM_UNKNOWN" in place of a count of -1.
    QString attemptsText(const QString& key, int count);
    // The same label once a dialog is reset: an unknown count shows
    // "IDS_MAINFRM_UNKNOWN" alone.
    QString resetAttemptsText(const QString& key, int count);
    // What every code entry gets: hidden echo, eight characters, the shared
    // validator, textEdited to onTextEdited, its own context menu through
    // `menuSlot`.
    void setUpCodeEntry(LineEdit* edit, void (CDeviceMgrService::*menuSlot)(const QPoint&));
    // The PIN operation a dialog is open for: fixed for the verify-PIN,
    // PUK and change-PIN dialogs, set at creation for the PIN dialog.
    // DEVMGR_PIN_UNKNOWN for anything else.
    E_DEVMGR_PIN_STATE dlgMode(const QObject* dialog) const;
    E_DEVMGR_PIN_STATE pinDlgMode() const;
    void setPinDlgMode(E_DEVMGR_PIN_STATE mode);
    // The dialog (one of the four) that the widget sending the current
    // signal sits in; null when none.
    QWidget* senderPinDlg() const;
    bool isCurrentPinDlg(const QObject* dialog) const;
    // Lets the dialog `slot` holds go and builds it anew with `create`,
    // returning what `create` returned.
    int rebuildPinDlg(QPointer<ExtendDialog>& slot, int (CDeviceMgrService::*create)());
    int rebuildPinDlg(QPointer<SimDlg>& slot, int (CDeviceMgrService::*create)());
    // Builds the dialog `slot` holds anew, shows it and puts the focus in
    // its `entry`; false when it could not be built.
    template <class Dialog>
    bool showPinDlgAnew(QPointer<Dialog>& slot, int (CDeviceMgrService::*create)(),
                        QPointer<LineEdit> CDeviceMgrService::*entry)
    {
        if (rebuildPinDlg(slot, create) != 0)
            return false;
        slot->show();
        if (LineEdit* focus = (this->*entry).data())
            focus->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The last step of building a code dialog: `main`, laid out by
    // `layout`, becomes the dialog's content; the dialog is window-modal and
    // centred.
    void placeMainWidget(ExtendDialog* dialog, QWidget* main, QLayout* layout, const QSize& design);
    // The card took its PIN or PUK: the SIM is ready, and the activation
    // may start, unless the network lock still holds it.
    void announceSimAfterCode(DeviceMgrUILogic* logic);
    // The user's close request of `dialog` goes to onCloseDialog.
    void watchCloseRequests(ExtendDialog* dialog);
    // During a call the card takes no code: true while a call is on, once
    // that was said over `dialog` and the dialog closed (a SIM dialog
    // without its question).
    bool closedForCall(QPointer<ExtendDialog> dialog);
    // A box of the service: title "IDS_MAINFRM_PROMPT", `text` a key
    // ("IDS_...", translated here) or a text shown as it stands, button
    // keys of the host. Tracked while open (m_bMsgBoxShown set while any
    // is), so that closing the popups closes it. Returns ShowMessage's answer.
    int showServiceMessage(QMessageBox::Icon icon, QWidget* parent, const QString& text,
                           const QString& button1 = QStringLiteral("IDS_OK"),
                           const QString& button2 = QString(),
                           Qt::WindowFlags flags = Qt::WindowCloseButtonHint);
    bool serviceMessageOpen() const;
    // Closes the service's open boxes, innermost first.
    void closeServiceMessages();
    // After a nested loop (a box, a question, a menu, processEvents): true
    // when the dialog is still the service's current one, nothing closed it
    // meanwhile (the user cannot while the box blocks it; the service does
    // when it closes its popups) and no card went.
    template <class T>
    bool pinDlgSurvived(const QPointer<T>& dialog, quint64 epoch) const
    {
        return dialog && isCurrentPinDlg(dialog.data()) && !dialog->isHidden() && epoch == m_uDeviceEpoch;
    }
    bool pinDlgSurvived(std::nullptr_t, quint64 epoch) const { return epoch == m_uDeviceEpoch; }
    // -- end of the shared PIN dialog part --

    // Verify-PIN dialog (DeviceMgrServiceVerifyPin.cpp)
    void changeLangVerifyPinDlg();
    void showVerifyPINDlg();
    int createVerifyPINDlg();
    bool setDlgToInitialStateVerifyPin();
    // -- end of the verify-PIN dialog --

    // PUK dialog (DeviceMgrServicePukDlg.cpp)
    void changeLangPukDlg();
    int createPUKDlg();
    int createInternalPUKLayouts();
    void processTextEditedUnlockPin();
    void setDlgToInitialStateUnlockPin();
    void processPINPUK();
    // The card's own count after an attempt that seemed to leave none: 0
    // only when a fresh read says the code is used up, -1 when unreadable.
    int confirmedPinAttempts(DeviceMgrUILogic* logic);
    int confirmedPukAttempts(DeviceMgrUILogic* logic);
    // The card name of the "permanently blocked" message.
    QString blockedCardName(DeviceMgrUILogic* logic);
    // The translation of `key`, or `fallback` where there is none.
    QString textOr(const QString& key, const QString& fallback);
    // The PIN is used up: the PUK dialog, built anew and reset, takes the
    // place of the PIN dialog the caller closed. False when it could not be
    // built.
    bool switchToPukDlg();
    // -- end of the PUK dialog --

    // Enable/disable-PIN dialog (DeviceMgrServiceEnablePin.cpp) and the
    // network unlock (DeviceMgrServiceCardLock.cpp)
    void showPINDlg();
    int createPINDlg();
    void displaySuccessMsgBoxPINOkButtonClicked();
    void displayFailureMsgBoxPINOkButtonClicked();
    void changeLangPinDlg();
    void handleCardLockState();
    void VerifyCardLock();
    void processMsgBoxReplyNo(E_DEVMGR_PIN_STATE state);
    // Initialisation success closes every popup, also the network-unlock
    // dialog the card's lock report opened just before it: the caller asks
    // before closing and gives the dialog back afterwards.
    bool isCardLockDlgShown() const;
    void restoreCardLockDlg();
    // The PIN dialog's title in `mode`; empty for a mode it has none for.
    QString pinDlgTitle(E_DEVMGR_PIN_STATE mode);
    // The reminder or forced-exit box with the card type in it; false when
    // it was not shown (one is open already) or the card went meanwhile.
    bool showCardLockMessage(const QString& key);
    void setDlgToInitialStatePinVerify();
    void setDlgToInitialStateCardVerify();
    // What both resets of the PIN dialog do: the prompt `promptKey`, the
    // entry cleared and focused, OK off, the attempts label from
    // `attemptsKey` and the count `readCount` gives.
    void resetPinDlg(const QString& promptKey, const QString& attemptsKey,
                     int (DeviceMgrUILogic::*readCount)());
    void processMsgBoxReply(QString text, E_DEVMGR_PIN_STATE state);
    // -- end of the enable/disable-PIN dialog and the network unlock --

    // Change-PIN dialog (DeviceMgrServiceModifyPin.cpp)
    int createModifyDlg();
    int setTextCreateModifyDlg();
    int setButtonsCreateModifyDlg();
    void modifyPinModOkButtonClicked(QString& currentPIN, QString& newPIN);
    void changeLangModifyPinDlg();
    void setDlgToInitialStateModifyPin();
    void processTextEditedModifyPin();
    // -- end of the change-PIN dialog --

    // Activation (DeviceMgrServiceActivation.cpp) and the fingerprint lock
    // window (DeviceMgrServiceFingerprint.cpp).
    bool IsActivationWindowShown();
    void handleFPVerifyEvent(int indication);
    void FPLockOnDialogClose();
    int createFPDlg();
    void ChangePrompt(int state);
    void closeFPDlg();

    // IDeviceMgr
    void VerifyPIN() override;
    void EnablePIN() override;
    void DisablePIN() override;
    void UnlockPIN() override;
    void ModifyPIN() override;
    int EnableRF() override;
    void DisableRF() override;
    void SetOffline() override;
    void DetatchGPRS() override;
    void ShowChooseDevice() override;
    bool IsDeviceAvialable() override;
    bool IsValidSim() override;
    void ActivateDevice() override;
    void StartDetectDevice() override;
    QString GetLastUsedDeviceName() override;
    bool IsGIDMatched(QString group) override;
    void checkPINWithWin7() override;

signals:
    void signalDeviceMgrInitEventHandler(qint32 enNotifyType);
    void signalDeviceMgrEventHandler(qint32 iNotifyType);
    void signalAboutToClose();
    void signalRFSwitch(uint hwstate, uint swstate);
    void signalUpdateChooseDevice();
    void PowerMgrEvent(int iStatus);
    void signalFplockOnmainframelaunched();
    void signalSIMframelaunched(ORVA_EN_PRODUCT_TYPE enProductType);

public slots:
    // Opens the activation wizard once per device, when the device says it
    // is not activated; also the retry timer's slot.
    void AutolaunchActivation();
    void appQuitStop();
    void releaseData();
    void onPinStateChanged(E_DEVMGR_PIN_STATE state);
    void deviceMgrInitEventHandler(qint32 event);
    void deviceMgrEventHandler(qint32 event);
    void onSignalRFSwitch(uint hwstate, uint swstate);
    void onUpdateChooseDevice();
    void handleFPLockOnFramelaunchedEvent();
    void onFPTimerOut();
    void onFPCloseDialog(QCloseEvent* event);
    void handleSIMOnFramelaunchedEvent(ORVA_EN_PRODUCT_TYPE type);
    void OnPowerMgr(int status);
    void onDeviceInitFinishHandler();
    void onTimerOut();

    // Slots of the shared PIN dialog part
    void onTextEdited(const QString& text);
    void onCancelButtonClicked();
    void onCloseDialog(QCloseEvent* event);
    void showVerifyPinContextMenu(const QPoint& pos);
    void showPinContextMenu(const QPoint& pos);
    void showCurrPinContextMenu(const QPoint& pos);
    void showNewPinContextMenu(const QPoint& pos);
    void showConfirmPinContextMenu(const QPoint& pos);
    void showPUKContextMenu(const QPoint& pos);
    void showPINPUKContextMenu(const QPoint& pos);
    void showConfirmPUKContextMenu(const QPoint& pos);
    // -- end of the shared PIN dialog slots --
    // Slots of the verify-PIN dialog
    void onVerifyPINOkButtonClicked();
    // -- end of the verify-PIN dialog slots --
    // Slots of the PUK dialog
    void onPUKOkButtonClicked();
    // -- end of the PUK dialog slots --
    // Slots of the enable/disable-PIN dialog and the network unlock
    void onPINOkButtonClicked();
    // -- end of the enable/disable-PIN dialog slots --
    // Slots of the change-PIN dialog
    void onModOkButtonClicked();
    // -- end of the change-PIN dialog slots --

public:
    // Set when the application is about to quit: device-manager events are
    // dropped from then on. Read on the SDK threads.
    std::atomic<bool> m_bAppQuit{false};
    GIDConfigParse* m_pGIDConfig = nullptr;
    int m_enCardState = 4;
    std::atomic<int> m_ensimState{0};
    std::atomic<int> m_enVerifyIndState{256};
    int m_iLastRFSwState = -1;
    E_DEVMGR_PIN_STATE m_enChangedPinState = DEVMGR_PIN_READY;
    ActivationWizard* m_pActivationWizard = nullptr;
    ChooseDevice* m_pDlgChooseDev = nullptr;
    IMainMenuUI* m_pMainMenu = nullptr;
    bool m_bMsgBoxShown = false;
    bool m_bCardLockMsgShown = false;
    std::atomic<DeviceMgrUILogic*> m_pUILogic{nullptr};
    PluginContainer* m_pPluginContainer = nullptr;
    DeviceMgrWin7Thread* m_pWin7Thread = nullptr;
    E_DEVMGR_PIN_STATE m_enPinState = DEVMGR_PIN_UNKNOWN;
    // Widgets are held by guarded pointers: the host may delete the main
    // frame, and a dialog may go with it.
    QPointer<QWidget> m_pParentWidget;
    QPointer<ExtendDialog> m_pInfoDlg;
    QPointer<QWidget> m_pInfoWidget;
    QPointer<QLabel> m_pInfoLabel;
    QPointer<SimDlg> m_pdialogVerifyPINDlg;
    QPointer<ExtendDialog> m_pFPLockDlg;
    QPointer<QWidget> m_pFPWidget;
    QPointer<QLabel> m_pFPLabel;
    QPointer<QVBoxLayout> m_pFPLayout;
    QPointer<QTimer> m_pFPTimer;
    bool m_bFPLocked = false;
    std::atomic<DevCheckFPThread*> m_pDevCheckFPThread{nullptr};
    SdCardExistThread* m_pSdCardThread = nullptr;
    QPointer<QTimer> m_pInfoTimer;
    // Retries the automatic activation launch while the information dialog
    // is up; one timer, restarted, however often the launch is asked for.
    QPointer<QTimer> m_pActivationRetryTimer;
    QPointer<ExtendDialog> m_pdialogPINDlg;
    QPointer<ExtendDialog> m_pdialogModifyDlg;
    QPointer<SimDlg> m_pdialogPUKDlg;
    QPointer<QVBoxLayout> m_pInfoLayout;
    bool m_bFrameShown = false;
    bool m_bDeviceAvialable = false;
    bool m_bValidSim = true;
    bool m_bValidPinState = false;
    bool m_bCalling = false;
    QString m_strDeviceName;
    ORVA_EN_PRODUCT_TYPE m_enProductType = PRODUCT_TYPE_UNKNOWN;
    QString m_strLastDeviceName;
    ORVA_EN_PRODUCT_TYPE m_enLastProductType = PRODUCT_TYPE_UNKNOWN;
    std::mutex m_infoDlgMutex;
    bool m_bFPDeferredInit = false;
    bool m_bActivationLaunched = false;
    bool m_bInvalidSimMsgShown = false;
    bool m_bSimInvalidWhenSysmodeChange = false;
    bool m_bSysmodeChanging = false;

    // Counts the cards that went (reject, switch, removal): code that ran a
    // nested event loop compares it to see whether its card is still there.
    quint64 m_uDeviceEpoch = 0;

    // Fields of the shared PIN dialog part
    QRegExpValidator* m_pPINValidator = nullptr;
    // The code entries and OK buttons the shared handlers act on; each
    // dialog's creation sets its own.
    QPointer<LineEdit> m_pVerifyeditPINText;
    QPointer<LineEdit> m_peditPINText;
    QPointer<LineEdit> m_peditCurrPINText;
    QPointer<LineEdit> m_peditNewPINText;
    QPointer<LineEdit> m_peditConfirmNewPINText;
    QPointer<LineEdit> m_peditPUKText;
    QPointer<LineEdit> m_peditPUKPINText;
    QPointer<LineEdit> m_peditConfirmPUKPINText;
    QPointer<QPushButton> m_pbuttonVerifyOK;
    QPointer<QPushButton> m_pbuttonPINOK;
    // One open box of the service. ShowMessage writes the box into `slot`;
    // `box` follows it once the box is known to be alive, and clears itself
    // when a parent takes the box along.
    struct ServiceMessage
    {
        QDialog* slot = nullptr;
        QPointer<QDialog> box;
    };
    // Innermost last; shared so that a late refresh finds a gone entry gone.
    std::vector<std::shared_ptr<ServiceMessage>> m_serviceMessages;
    // -- end of the shared PIN dialog fields --
    // Widgets of the verify-PIN dialog
    QPointer<QWidget> m_pwidgetVerifyPINDlg;
    QPointer<QLabel> m_plabelVerifyPIN;
    QPointer<QLabel> m_plabelVerifyPINTimes;
    QPointer<QPushButton> m_pbuttonVerifyCancel;
    QPointer<QVBoxLayout> m_playoutVerifyVBox;
    QPointer<QHBoxLayout> m_playoutVerifyHBox;
    // -- end of the verify-PIN dialog widgets --
    // Widgets of the PUK dialog
    QPointer<QWidget> m_pwidgetPUKDlg;
    QPointer<QLabel> m_plabelPUK;
    QPointer<QLabel> m_plabelPUKNewPIN;
    QPointer<QLabel> m_plabelPUKConfirmPIN;
    QPointer<QLabel> m_plabelPUKTimes;
    QPointer<QPushButton> m_pbuttonPUKOK;
    QPointer<QPushButton> m_pbuttonPUKCancel;
    // -- end of the PUK dialog widgets --
    // Widgets of the enable/disable-PIN dialog and the network unlock
    QPointer<QWidget> m_pwidgetPINDlg;
    QPointer<QLabel> m_plabelPIN;
    QPointer<QLabel> m_plabelPINTimes;
    QPointer<QPushButton> m_pbuttonPINCancel;
    QPointer<QVBoxLayout> m_playoutPINVBox;
    QPointer<QHBoxLayout> m_playoutPINHBox;
    // -- end of the enable/disable-PIN dialog widgets --
    // Widgets of the change-PIN dialog
    QPointer<QWidget> m_pwidgetModifyDlg;
    QPointer<QLabel> m_plabelCurrPIN;
    QPointer<QLabel> m_plabelNewPIN;
    QPointer<QLabel> m_plabelConfirmPIN;
    QPointer<QLabel> m_plabelModTimes;
    QPointer<QPushButton> m_pbuttonModOK;
    QPointer<QPushButton> m_pbuttonModCancel;
    QPointer<QVBoxLayout> m_playoutModVBox;
    QPointer<QHBoxLayout> m_playoutModCurrPIN;
    QPointer<QHBoxLayout> m_playoutModNewPIN;
    QPointer<QHBoxLayout> m_playoutModConfirmPIN;
    QPointer<QHBoxLayout> m_playoutModButtons;
    // -- end of the change-PIN dialog widgets --

private:
    // The data word of one 6619 or 6620 event, carried from the callback to
    // the handler of that same event: the fields above only hold the latest.
    struct EventWord
    {
        qint32 event = 0;
        bool hasData = false;
        qint32 word = 0;
    };
    void pushEventWord(qint32 event, bool hasData, qint32 word);
    // The word of the oldest pending `event`; `fallback` when it had none.
    qint32 takeEventWord(qint32 event, qint32 fallback);

    // The queued signals that carry the SDK's events to their handlers,
    // connected (true) or taken away again (false).
    void connectEventSignals(bool on);
    // True once the host shuts down: the event is dropped, traced as `what`.
    bool droppedAtShutdown(const char* what);
    void handleInitSuccessEvent();
    void handleDeviceInvalidEvent();
    void handleSysmodeChangeEvent();
    void onFrameShown();
    // Reloads the operator's host plugins by IMSI, then by the first
    // matching SIM group.
    void reloadSimPlugins();
    // Reloads the device's host plugins when the device name changed.
    void reloadDevicePlugins();
    void storeProductType(ORVA_EN_PRODUCT_TYPE type);
    // A device is there: flagged available, its product type stored.
    void noteDeviceAvailable();
    // The logic's current device becomes the service's, when it has a name;
    // its product type is stored.
    void adoptCurrentDevice(DeviceMgrUILogic* logic);
    // The card went: nothing known of its SIM, PIN or network lock may
    // answer for the next one.
    void forgetCard();
    // The card went (removed, rejected or switched away): besides what
    // forgetCard drops, its fingerprint lock window and its popups close
    // and the menus follow.
    void leaveGoneCard();
    // The radio on or off, then its menu and the host's notification.
    int switchRadio(bool on);
    // The fingerprint prompt falls back to the lock's own text a second
    // after the last report.
    void restartFPTimer();
    // The host's plugin container, asked for until there is one.
    PluginContainer* cachedPluginContainer();
    ChooseDevice* chooser();

    std::mutex m_eventWordMutex;
    std::deque<EventWord> m_eventWords;

    // What one device-manager event raises, carried from the SDK's thread to
    // the GUI thread: one record and one queued call of
    // emitDevMgrEventSignals per event, taken in the order they came.
    struct DevMgrEventSignals
    {
        enum : unsigned { RFSwitch = 1, ChooseDevice = 2, Power = 4 };
        qint32 event = 0;
        unsigned raised = 0;
        quint32 hwState = 0;
        quint32 swState = 0;
        qint32 power = 0;
    };
    Q_INVOKABLE void emitDevMgrEventSignals();
    std::mutex m_devMgrEventMutex;
    std::deque<DevMgrEventSignals> m_devMgrEvents;

    CDeviceMgrService();
    ~CDeviceMgrService() override;
    Q_DISABLE_COPY(CDeviceMgrService)

    static CDeviceMgrService* m_pInstance;
};

#endif // DEVICEMGRSERVICE_H
