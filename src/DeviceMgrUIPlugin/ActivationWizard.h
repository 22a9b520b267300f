// The CDMA activation wizard: over-the-air activation, or programming the
// device's numbers by hand, or first the choice between the two. One
// instance at a time, opened by the device manager service and destroyed
// with ActivationWizard::Destroy.
//
// The implementation is split by what it holds: ActivationWizard.cpp (the
// instance, the dialog frame, the selection and message pages, navigation,
// closing), ActivationWizardAuto.cpp (over-the-air activation and the SDK
// callback), ActivationWizardManual.cpp (MSL and MIN/MDN/SID/PRL pages),
// ActivationWizardSubsidyLock.cpp (the one-time subsidy-lock key page).
#ifndef ACTIVATIONWIZARD_H
#define ACTIVATIONWIZARD_H

#include "ActivationConfigParse.h"
#include "OrvaSdk.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>

class ActivationDlg;
class ExtendLineEdit;
class QFileDialog;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QRegExpValidator;
class QVBoxLayout;
class QWidget;

class ActivationWizard : public QObject
{
    Q_OBJECT

public:
    // Page states (m_iCurrentPage).
    enum {
        PAGE_SELECT_TYPE = 0,
        PAGE_OTKSL = 1,
        PAGE_MIN_SID = 2,
        PAGE_MSL = 3,
        PAGE_SUCCEEDED = 5, // closing by the user resets the device
        PAGE_FAILED = 6,
        PAGE_MESSAGE = 7
    };

    static ActivationWizard* Instance();
    // Closes the dialog without resetting the device and deletes the wizard;
    // while one of its handlers waits in a nested loop (a message box, the
    // file browser) the delete waits until that handler has returned.
    static void Destroy(ActivationWizard* wizard);

    ~ActivationWizard() override;

    void showActivationDlg(QWidget* parent);
    bool IsActivationWindowShown();
    QString tr(QString key);

    // The device callback of over-the-air activation; runs on the SDK's
    // threads.
    static int OnDevMgrEventCB(int event, void* data);

signals:
    void signalAutoCallEnd();
    void signalOTAMsg();

public slots:
    void onBackButtonClicked();
    void onNextButtonClicked();
    // Cancel and Finish, the dialog's close button and Escape: a close the
    // user made.
    void onCancelButtonClicked();
    void onTextEdited(QString text);
    void onAutoCallEnd();
    void onBtnBrowserPRLClicked();
    void onOTAMsg();

private:
    ActivationWizard();
    Q_DISABLE_COPY(ActivationWizard)

    // Frame, selection and message pages (ActivationWizard.cpp)
    void createParentContainer();
    void updateParentContainer();
    void createSelectTypeLayout();
    void updateSelectTypeLayout();
    void createMessageDisplayLayout(QString text);
    // The message page with the verdict of a run, in the page state the
    // run ends in.
    void showOutcome(const char* key, int page);
    // Puts an input page of the manual path into the frame: Next waits
    // until its entries are complete, Back leads to the choice of type.
    void showInputPage(QWidget* pageWidget, int page);
    // Closes the dialog; only a close the user made on the success page
    // resets the device.
    void closeDialog(bool byUser);
    void forgetWidgets();

    // Texts and keyboard (ActivationWizard.cpp). Shows the translation of
    // `key` on a label or button and names it, and the entry a label is the
    // buddy of, for a screen reader by that text; `nameKey` names a button
    // whose text says too little ("..."). The keys are kept, so that the
    // texts follow a new language.
    void showText(QWidget* widget, const char* key, const char* nameKey = nullptr);
    // The message page with the text of `key`.
    void showMessage(const char* key);
    // Cancel or Finish; Finish is then the default button, else Next.
    void setCancelText(const char* key);
    void updateDefaultButton();
    // The attempts left for the subsidy-lock key, as the entry's description.
    void showAttempts(int retries);
    // Every text of the window again, in the application's language now.
    void retranslate();
    // Tab walks the page's controls in reading order, then Back, Next and
    // Cancel; the first control that takes input gets the focus, else the
    // default button.
    void orderTabs();
    // Takes a page out of the page area and deletes it.
    void removePage(QWidget* page);
    // After a nested loop: whether the dialog and the page a handler works
    // on are still there and the wizard is not being destroyed.
    bool pageSurvived(int page, const QWidget* pageWidget) const;
    // Copies text in 8-bit ASCII into buffer with its NUL; false (and the
    // buffer empty) when it does not fit.
    static bool copyBounded(const QString& text, char* buffer, std::size_t size);
    // Overwrites a buffer that held a code.
    static void wipe(void* buffer, std::size_t size);

    // Over-the-air activation (ActivationWizardAuto.cpp)
    void AutoActivate();
    // The end of a run: its success or failure text, Finish, and the
    // device's over-the-air state cleared.
    void endAutoActivation();
    void unRegisterCB();

    // Manual pages (ActivationWizardManual.cpp)
    void ManualActivate();
    void createMSLLayout();
    void updateMSLLayout();
    void verifyMSL();
    void createMINandSIDLayout();
    void AddMINSIDItemsToLayout();
    void SetMINandSIDConfig();
    void updateMINandSIDLayout();
    void verifyMINSID();
    // The numbers page's labels, fields and browse button at their designed
    // sizes, or wider where their texts and lengths need it.
    void fitNumbersPage();
    // The lengths of active.xml, kept within what the device's fields hold.
    int minLength() const;
    int mdnLength() const;
    int sidLength() const;

    // Subsidy-lock key page (ActivationWizardSubsidyLock.cpp)
    void createOTKSLLayout(int retries);
    void updateOTKSLLayout(int retries);
    void SetESNandMEID();
    void VerifyOTKSL();

    // Counts handlers on the stack, so that Destroy from inside a nested
    // loop defers the delete.
    class BusyScope
    {
    public:
        explicit BusyScope(ActivationWizard* wizard);
        ~BusyScope();

    private:
        ActivationWizard* m_pWizard;
    };

    // One device report of over-the-air activation, as the callback took it.
    struct OTAReport
    {
        unsigned run; // m_uOTARun when it arrived
        int event;    // ORVA_EVENT_DEV_OTA_STATE or ORVA_EVENT_DEV_OTA_CALL_END
        int state;    // the OTASP state of a state report
    };
    // Takes the oldest queued report of `event`; true when there was one
    // and it belongs to the run under way.
    bool takeOTAReport(int event, OTAReport* report);
    // Drops the queued reports, and counts those still on their way to an
    // ended run.
    void startNextOTARun();

public:
    bool m_bAutoActStarted = false;
    int m_iOTAState = -1;
    int m_iCurrentPage = PAGE_SELECT_TYPE;
    unsigned char m_ucOTKSLRetryTimes = 0;
    QPointer<QRegExpValidator> m_pDigitValidator;
    ActivationInfo m_stActivationInfo;
    int m_iOTKSLStatus = 0;
    ORVA_ST_ESN_INFO m_stESNInfo{};

    // frame
    QPointer<QWidget> m_pWidgetParent;
    QPointer<QGroupBox> m_pWidgetContainer;
    QPointer<ActivationDlg> m_pActivationDlg;
    QPointer<QVBoxLayout> m_pLayoutParent;
    QPointer<QVBoxLayout> m_pLayoutContainer;
    QPointer<QPushButton> m_pButtonBack;
    QPointer<QPushButton> m_pButtonNext;
    QPointer<QPushButton> m_pButtonCancel;
    QPointer<QHBoxLayout> m_pButtonLayout;

    // selection page
    QPointer<QWidget> m_pWidgetSelectType;
    QPointer<QVBoxLayout> m_pLayoutSelectType;
    QPointer<QRadioButton> m_pRadioAutoActivate;
    QPointer<QRadioButton> m_pRadioManualActivate;
    QPointer<QLabel> m_pLabelAutoText;
    QPointer<QLabel> m_pLabelManualText;

    // subsidy-lock key page
    QPointer<QWidget> m_pWidgetOTKSL;
    QPointer<QVBoxLayout> m_pLayoutOTKSL;
    QPointer<QLabel> m_pLabelOTKInfo;
    QPointer<QHBoxLayout> m_pLayoutESN;
    QPointer<QLabel> m_pLabelESNText;
    QPointer<QLabel> m_pLabelESNNumber;
    QPointer<QLabel> m_pLabelActivationcodeInfo;
    QPointer<QHBoxLayout> m_pLayoutOTKInput;
    QPointer<QLabel> m_pLabelOTKString;
    QPointer<ExtendLineEdit> m_pEditOTKBox;
    QPointer<QLabel> m_pLabelRetryAttempt;

    // MIN/MDN/SID/PRL page
    QPointer<QWidget> m_pWidgetMINSID;
    QPointer<QVBoxLayout> m_pLayoutMINComplete;
    QPointer<QWidget> m_pWidgetMIN;
    QPointer<QWidget> m_pWidgetMDN;
    QPointer<QWidget> m_pWidgetSID;
    QPointer<QWidget> m_pWidgetPRL;
    QPointer<QHBoxLayout> m_pLayoutMIN;
    QPointer<QHBoxLayout> m_pLayoutMDN;
    QPointer<QHBoxLayout> m_pLayoutSID;
    QPointer<QHBoxLayout> m_pLayoutPRL;
    QPointer<QLabel> m_pLabelMIN;
    QPointer<QLabel> m_pLabelMDN;
    QPointer<QLabel> m_pLabelSID;
    QPointer<QLabel> m_pLabelPRL;
    QPointer<ExtendLineEdit> m_pLineMIN;
    QPointer<ExtendLineEdit> m_pLineMDN;
    QPointer<ExtendLineEdit> m_pLineSID;
    QPointer<ExtendLineEdit> m_pLinePRL;
    QPointer<QPushButton> m_pBtnBrowsePRL;

    // MSL page
    QPointer<QWidget> m_pWidgetMSL;
    QPointer<QVBoxLayout> m_pLayoutMSLComplete;
    QPointer<QHBoxLayout> m_pLayoutMSL;
    QPointer<QLabel> m_pLabelMSLInfo;
    QPointer<QLabel> m_pLabelMSLString;
    QPointer<ExtendLineEdit> m_pLineMSL;

    QPointer<QLabel> m_pLabelMessage;

private:
    // The PRL file browser while it is open.
    QPointer<QFileDialog> m_pPRLFileDialog;
    int m_iBusyDepth = 0;
    bool m_bDestroyPending = false;

    // Reports of over-the-air activation, oldest first: the callback adds
    // them on the SDK's thread, the slots take them on the GUI thread, so
    // that quick reports are each shown and none is read half-written.
    std::mutex m_otaMutex;
    std::deque<OTAReport> m_otaReports;
    // Numbers the runs: reports of a run that has ended (or of none) are
    // dropped when they reach the GUI thread.
    std::atomic<unsigned> m_uOTARun{0};
    std::atomic<bool> m_bOTAListening{false};

    // The one wizard. The SDK callback reads it on the SDK's threads and
    // holds the mutex while it hands the wizard a report, so that the
    // wizard is not deleted under it.
    static std::atomic<ActivationWizard*> g_pActivationInstance;
    static std::mutex g_instanceMutex;
};

#endif // ACTIVATIONWIZARD_H
