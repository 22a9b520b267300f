// The wizard's instance, its window and frame (page area, Back, Next,
// Cancel), the selection and message pages, navigation and closing, and
// what every page shares: its texts and their names for a screen reader in
// the language of the moment, its tab order and default button.
#include "ActivationWizard.h"

#include "ActivationDlg.h"
#include "Change.h"
#include "CommonUtils.h"
#include "DeviceMgrTrace.h"
#include "DialogAccessibility.h"
#include "DialogFit.h"
#include "ExtendLineEdit.h"
#include "OrvaSdk.h"

#include <QtCore/QRegExp>
#include <QtGui/QRegExpValidator>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

namespace {

// Properties of the wizard's labels and buttons: the key of the text shown,
// the key of a name that says more than the text, and the count the
// attempts text ends with.
constexpr const char* kTextKey = "DeviceMgr_textKey";
constexpr const char* kNameKey = "DeviceMgr_nameKey";
constexpr const char* kCount = "DeviceMgr_count";

} // namespace

std::atomic<ActivationWizard*> ActivationWizard::g_pActivationInstance{nullptr};
std::mutex ActivationWizard::g_instanceMutex;

ActivationWizard* ActivationWizard::Instance()
{
    ActivationWizard* wizard = g_pActivationInstance.load();
    if (!wizard) {
        wizard = new ActivationWizard;
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        g_pActivationInstance.store(wizard);
    }
    return wizard;
}

void ActivationWizard::Destroy(ActivationWizard* wizard)
{
    if (!wizard)
        return;
    wizard->closeDialog(false);
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        ActivationWizard* expected = wizard;
        g_pActivationInstance.compare_exchange_strong(expected, nullptr);
    }
    if (wizard->m_iBusyDepth > 0) {
        // A handler of the wizard waits in a nested loop (a message box,
        // the file browser): it finds the wizard closed when the loop
        // returns, and the last one out deletes it.
        DEVMGR_TRACE("wizard busy, deleting it once its handler has returned");
        wizard->m_bDestroyPending = true;
        return;
    }
    delete wizard;
}

ActivationWizard::ActivationWizard() : QObject(nullptr)
{
    // Emitted on the SDK's thread: the slots run queued, here. Made once
    // for the wizard, not again with every dialog it builds.
    connect(this, &ActivationWizard::signalAutoCallEnd, this, &ActivationWizard::onAutoCallEnd);
    connect(this, &ActivationWizard::signalOTAMsg, this, &ActivationWizard::onOTAMsg);
}

ActivationWizard::~ActivationWizard()
{
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        ActivationWizard* expected = this;
        g_pActivationInstance.compare_exchange_strong(expected, nullptr);
    }
    // Callbacks still registered would reach a deleted object.
    unRegisterCB();
    delete m_pWidgetParent.data();
    delete m_pActivationDlg.data();
    delete m_pDigitValidator.data();
}

ActivationWizard::BusyScope::BusyScope(ActivationWizard* wizard) : m_pWizard(wizard)
{
    ++m_pWizard->m_iBusyDepth;
}

ActivationWizard::BusyScope::~BusyScope()
{
    if (--m_pWizard->m_iBusyDepth == 0 && m_pWizard->m_bDestroyPending)
        m_pWizard->deleteLater();
}

QString ActivationWizard::tr(QString key)
{
    return Change::tr(key, QStringLiteral("DeviceMgrUIPlugin"));
}

bool ActivationWizard::IsActivationWindowShown()
{
    if (!m_pActivationDlg)
        return false;
    if (m_pActivationDlg->isVisible())
        return true;
    return m_pActivationDlg->isActiveWindow();
}

void ActivationWizard::showActivationDlg(QWidget* parent)
{
    if (m_bDestroyPending)
        return;
    if (!m_pDigitValidator) {
        m_pDigitValidator =
            new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{1,22}"), Qt::CaseSensitive), nullptr);
    }
    if (!m_pActivationDlg) {
        // The last dialog went with its parent, not through Cancel: end what
        // it left running before a new run registers its callbacks again.
        if (m_bAutoActStarted)
            closeDialog(false);
        m_pActivationDlg = new ActivationDlg(parent, Qt::WindowCloseButtonHint);
        m_pActivationDlg->setObjectName(QStringLiteral("DeviceMgrUIPlugin_ActivationDlg"));
        m_pActivationDlg->Instantiate(this);

        // Read each time the dialog is built, so an edited file counts the
        // next time.
        ActivationConfigParse* config = ActivationConfigParse::GetInstance();
        bool ok = false;
        m_stActivationInfo = *config->GetActivationInfo(ok);
        if (!ok)
            DEVMGR_TRACE("Failed to read Config data");
        config->Release();

        createParentContainer();
        if (m_pWidgetParent)
            m_pActivationDlg->AddMainWidget(m_pWidgetParent);
        // Again now that the buttons are in the dialog: only there is a
        // default button the dialog's, and the move lost the focus.
        updateDefaultButton();
        orderTabs();
        DeviceMgr::fitDialog(m_pActivationDlg, QSize(366, 350));
        const QPointer<ActivationWizard> self(this);
        DeviceMgr::followLanguage(m_pActivationDlg, [self]() {
            if (self)
                self->retranslate();
        });
    }
    if (!m_pActivationDlg)
        return;
    m_pActivationDlg->setWindowModality(Qt::WindowModal);
    m_pActivationDlg->setWindowTitle(tr(QStringLiteral("IDS_DLG_TITLE")));
    m_pActivationDlg->show();
}

void ActivationWizard::createParentContainer()
{
    if (!m_pWidgetParent) {
        m_pWidgetParent = new QWidget(nullptr);
        m_pWidgetContainer = new QGroupBox(m_pWidgetParent);
        m_pLayoutContainer = new QVBoxLayout(m_pWidgetContainer);
        m_pLayoutParent = new QVBoxLayout(m_pWidgetParent);
        m_pButtonBack = new QPushButton(m_pWidgetParent);
        m_pButtonNext = new QPushButton(m_pWidgetParent);
        m_pButtonCancel = new QPushButton(m_pWidgetParent);
        m_pButtonLayout = new QHBoxLayout;
        m_pWidgetParent->setObjectName(QStringLiteral("DeviceMgrUIplugin_WidgetParent"));
        m_pWidgetContainer->setObjectName(QStringLiteral("DeviceMgrUIplugin_WidgetContainer"));
        m_pLayoutParent->setObjectName(QStringLiteral("DeviceMgrUIplugin_LayoutParent"));
        m_pButtonBack->setObjectName(QStringLiteral("DeviceMgrUIplugin_ButtonBack"));
        m_pButtonNext->setObjectName(QStringLiteral("DeviceMgrUIplugin_ButtonNext"));
        m_pButtonCancel->setObjectName(QStringLiteral("DeviceMgrUIplugin_ButtonCancel"));
        m_pButtonLayout->setObjectName(QStringLiteral("DeviceMgrUIplugin_ButtonLayout"));

        m_pLayoutParent->setContentsMargins(10, 15, 10, 10);
        m_pButtonLayout->setContentsMargins(0, 10, 12, 0);
        m_pButtonLayout->setSpacing(30);
        m_pButtonLayout->addWidget(m_pButtonBack, 0, Qt::AlignRight);
        m_pButtonLayout->addWidget(m_pButtonNext);
        m_pButtonLayout->addWidget(m_pButtonCancel);
        m_pButtonLayout->setAlignment(Qt::AlignRight);

        connect(m_pButtonBack, &QPushButton::clicked, this, &ActivationWizard::onBackButtonClicked);
        connect(m_pButtonNext, &QPushButton::clicked, this, &ActivationWizard::onNextButtonClicked);
        connect(m_pButtonCancel, &QPushButton::clicked, this, &ActivationWizard::onCancelButtonClicked);

        m_pLayoutParent->addWidget(m_pWidgetContainer, 1, Qt::AlignTop);
        if (!CommonUtils::IsMiniMode())
            m_pWidgetContainer->setMinimumSize(342, 250);
        m_pLayoutParent->addLayout(m_pButtonLayout);
    }
    updateParentContainer();
}

void ActivationWizard::updateParentContainer()
{
    if (!m_pButtonBack || !m_pButtonNext || !m_pButtonCancel) {
        DEVMGR_TRACE("preconditions FAILED. Quit function");
        return;
    }
    showText(m_pButtonBack, "IDS_BTN_BACK");
    showText(m_pButtonNext, "IDS_BTN_NEXT");
    setCancelText("IDS_BTN_CANCEL");
    switch (m_stActivationInfo.strActiveType) {
    case 0:
        m_pButtonBack->hide();
        AutoActivate();
        break;
    case 1:
        m_pButtonBack->hide();
        ManualActivate();
        break;
    default:
        createSelectTypeLayout();
        break;
    }
}

void ActivationWizard::createSelectTypeLayout()
{
    if (!m_pWidgetSelectType) {
        m_pWidgetSelectType = new QWidget(nullptr);
        m_pLayoutSelectType = new QVBoxLayout(m_pWidgetSelectType);
        m_pRadioAutoActivate = new QRadioButton(m_pWidgetSelectType);
        m_pRadioManualActivate = new QRadioButton(m_pWidgetSelectType);
        m_pLabelAutoText = new QLabel(m_pWidgetSelectType);
        m_pLabelManualText = new QLabel(m_pWidgetSelectType);
        m_pLayoutSelectType->setObjectName(QStringLiteral("DeviceMgrUIplugin_layoutSelectType"));
        m_pRadioAutoActivate->setObjectName(QStringLiteral("DeviceMgrUIplugin_m_pRadioAutoActivate"));
        m_pRadioManualActivate->setObjectName(QStringLiteral("DeviceMgrUIplugin_m_pRadioManualActivate"));
        m_pLabelAutoText->setObjectName(QStringLiteral("DeviceMgrUIplugin_m_pLabelAutoText"));
        m_pLabelManualText->setObjectName(QStringLiteral("DeviceMgrUIplugin_LabelManualText"));

        // At least the width and height of the design; more where the text
        // needs it.
        m_pLabelAutoText->setMinimumWidth(300);
        m_pLabelAutoText->setWordWrap(true);
        m_pLabelManualText->setMinimumWidth(300);
        m_pLabelManualText->setWordWrap(true);
        m_pLabelManualText->setMinimumHeight(100);
        m_pLabelManualText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

        m_pLayoutSelectType->addSpacing(10);
        m_pLayoutSelectType->addWidget(m_pRadioAutoActivate);
        m_pLayoutSelectType->addWidget(m_pLabelAutoText);
        m_pLayoutSelectType->addSpacing(15);
        m_pLayoutSelectType->addWidget(m_pRadioManualActivate);
        m_pLayoutSelectType->addWidget(m_pLabelManualText);
        m_pLayoutSelectType->addSpacing(15);
    }
    updateSelectTypeLayout();
}

void ActivationWizard::updateSelectTypeLayout()
{
    if (!m_pWidgetContainer || !m_pLayoutContainer || !m_pRadioAutoActivate || !m_pRadioManualActivate ||
        !m_pLabelAutoText || !m_pLabelManualText || !m_pButtonBack || !m_pButtonNext) {
        DEVMGR_TRACE("Failed. One of the items is NULL");
        return;
    }
    m_pRadioAutoActivate->setChecked(true);
    m_iCurrentPage = PAGE_SELECT_TYPE;
    showText(m_pRadioAutoActivate, "IDS_BTN_AUTO");
    showText(m_pRadioManualActivate, "IDS_BTN_MANUAL");
    showText(m_pLabelAutoText, "IDS_AUTO_MSG");
    showText(m_pLabelManualText, "IDS_MANUAL_MSG");
    // A screen reader says what each way does with its button.
    DeviceMgr::describeByLabel(m_pRadioAutoActivate, m_pLabelAutoText);
    DeviceMgr::describeByLabel(m_pRadioManualActivate, m_pLabelManualText);
    m_pButtonBack->setEnabled(false);
    m_pButtonNext->setEnabled(true);
    m_pLayoutContainer->addWidget(m_pWidgetSelectType, 0, Qt::AlignLeft | Qt::AlignTop);
    m_pWidgetSelectType->show();
    orderTabs();
}

void ActivationWizard::createMessageDisplayLayout(QString text)
{
    if (!m_pLabelMessage) {
        if (!m_pWidgetContainer) {
            DEVMGR_TRACE("Failed! One of the items is NULL");
            return;
        }
        m_pLabelMessage = new QLabel(m_pWidgetContainer);
        m_pLabelMessage->setObjectName(QStringLiteral("DeviceMgrUIPlugin_labelMessage"));
        m_pLabelMessage->setWordWrap(true);
        m_pLabelMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pLabelMessage->setMinimumSize(300, 64);
    }
    if (!m_pButtonNext || !m_pButtonBack || !m_pButtonCancel || !m_pLayoutContainer) {
        DEVMGR_TRACE("Failed. One of the items is NULL");
        return;
    }
    m_pButtonBack->setEnabled(false);
    m_pButtonNext->setEnabled(false);
    setCancelText("IDS_BTN_FINISH");
    m_iCurrentPage = PAGE_MESSAGE;
    m_pLabelMessage->setProperty(kTextKey, QVariant());
    m_pLabelMessage->setText(text);
    m_pLabelMessage->setAccessibleName(text);
    m_pLayoutContainer->addWidget(m_pLabelMessage, 0, Qt::AlignTop);
    m_pLabelMessage->show();
    orderTabs();
}

void ActivationWizard::showMessage(const char* key)
{
    createMessageDisplayLayout(tr(QString::fromLatin1(key)));
    showText(m_pLabelMessage, key);
}

void ActivationWizard::showOutcome(const char* key, int page)
{
    showMessage(key);
    m_iCurrentPage = page;
}

void ActivationWizard::showText(QWidget* widget, const char* key, const char* nameKey)
{
    if (!widget)
        return;
    if (key) {
        widget->setProperty(kTextKey, QByteArray(key));
        widget->setProperty(kNameKey, nameKey ? QVariant(QByteArray(nameKey)) : QVariant());
    }
    const QByteArray textKey = widget->property(kTextKey).toByteArray();
    if (textKey.isEmpty())
        return;
    QString text = tr(QString::fromLatin1(textKey));
    const QVariant count = widget->property(kCount);
    if (count.isValid()) {
        // Translations keep "%d" where the count goes; what follows it is
        // not shown. A translation without it shows no count at all.
        const int at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text = text.left(at) + QString::number(count.toInt());
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        // An entry is named by its prompt, without the prompt's colon.
        if (QWidget* buddy = label->buddy())
            buddy->setAccessibleName(DeviceMgr::nameOfText(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    }
    const QByteArray name = widget->property(kNameKey).toByteArray();
    widget->setAccessibleName(name.isEmpty() ? DeviceMgr::spokenText(text) : tr(QString::fromLatin1(name)));
}

void ActivationWizard::showAttempts(int retries)
{
    if (!m_pLabelRetryAttempt)
        return;
    m_pLabelRetryAttempt->setProperty(kCount, retries);
    showText(m_pLabelRetryAttempt, "IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES");
    if (m_pEditOTKBox)
        DeviceMgr::describeByLabel(m_pEditOTKBox, m_pLabelRetryAttempt);
}

void ActivationWizard::setCancelText(const char* key)
{
    showText(m_pButtonCancel, key);
    updateDefaultButton();
}

void ActivationWizard::updateDefaultButton()
{
    if (!m_pButtonNext || !m_pButtonCancel)
        return;
    // Enter goes on (Next) where the page asks for input, and finishes
    // where the run is over; it never cancels a run under way.
    const bool finish = m_pButtonCancel->property(kTextKey).toByteArray() == "IDS_BTN_FINISH";
    QPushButton* const primary = finish ? m_pButtonCancel.data() : m_pButtonNext.data();
    QPushButton* const other = finish ? m_pButtonNext.data() : m_pButtonCancel.data();
    other->setDefault(false);
    // Set anew: a button made the default before it was in the dialog is
    // not yet the dialog's default.
    primary->setDefault(false);
    primary->setDefault(true);
    if (m_pButtonBack)
        m_pButtonBack->setDefault(false);
}

void ActivationWizard::orderTabs()
{
    if (!m_pButtonBack || !m_pButtonNext || !m_pButtonCancel)
        return;
    QList<QWidget*> page;
    if (m_pWidgetSelectType && m_pWidgetSelectType->parent())
        page << m_pRadioAutoActivate << m_pRadioManualActivate;
    else if (m_pWidgetMSL && m_pWidgetMSL->parent())
        page << m_pLineMSL;
    else if (m_pWidgetOTKSL && m_pWidgetOTKSL->parent())
        page << m_pEditOTKBox;
    else if (m_pWidgetMINSID && m_pWidgetMINSID->parent())
        page << m_pLineMIN << m_pLineMDN << m_pLineSID << m_pLinePRL << m_pBtnBrowsePRL;
    page.removeAll(nullptr);

    QWidget* previous = nullptr;
    for (QWidget* widget : page + QList<QWidget*>{m_pButtonBack, m_pButtonNext, m_pButtonCancel}) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    // The focus on the page's first control that takes input (the checked
    // way on the choice page), else on the button Enter presses.
    QWidget* focus = nullptr;
    for (QWidget* widget : qAsConst(page)) {
        if (widget->isEnabled() && widget->isVisibleTo(m_pWidgetParent)) {
            auto* radio = qobject_cast<QRadioButton*>(widget);
            if (!radio || radio->isChecked()) {
                focus = widget;
                break;
            }
        }
    }
    if (!focus)
        focus = m_pButtonNext->isDefault() && m_pButtonNext->isEnabled() ? m_pButtonNext.data()
                                                                         : m_pButtonCancel.data();
    focus->setFocus(Qt::OtherFocusReason);
}

void ActivationWizard::retranslate()
{
    if (!m_pActivationDlg || !m_pWidgetParent)
        return;
    m_pActivationDlg->setWindowTitle(tr(QStringLiteral("IDS_DLG_TITLE")));
    for (QWidget* widget : m_pWidgetParent->findChildren<QWidget*>()) {
        if (widget->property(kTextKey).isValid())
            showText(widget, nullptr);
    }
    fitNumbersPage();
    DeviceMgr::updateDescriptions(m_pWidgetParent);
    DeviceMgr::refitDialog(m_pActivationDlg);
}

void ActivationWizard::showInputPage(QWidget* pageWidget, int page)
{
    m_pButtonNext->setEnabled(false);
    m_pButtonBack->setEnabled(true);
    m_iCurrentPage = page;
    m_pLayoutContainer->addWidget(pageWidget, 1, Qt::AlignTop);
    pageWidget->show();
}

void ActivationWizard::removePage(QWidget* page)
{
    if (!page)
        return;
    if (m_pLayoutContainer) {
        m_pLayoutContainer->removeWidget(page);
        m_pLayoutContainer->update();
    }
    delete page;
}

bool ActivationWizard::pageSurvived(int page, const QWidget* pageWidget) const
{
    return !m_bDestroyPending && m_pActivationDlg && m_pLayoutContainer && pageWidget &&
           m_iCurrentPage == page;
}

void ActivationWizard::onNextButtonClicked()
{
    BusyScope busy(this);
    if (!m_pLayoutContainer) {
        DEVMGR_TRACE("Failed. Component NULL");
        return;
    }
    switch (m_iCurrentPage) {
    case PAGE_MSL:
        verifyMSL();
        break;
    case PAGE_MIN_SID:
        verifyMINSID();
        break;
    case PAGE_OTKSL:
        VerifyOTKSL();
        break;
    case PAGE_SELECT_TYPE: {
        DEVMGR_TRACE("Activation type selected");
        if (!m_pRadioAutoActivate || !m_pRadioManualActivate) {
            DEVMGR_TRACE("Failed. Component NULL");
            return;
        }
        const bool automatic = m_pRadioAutoActivate->isChecked();
        const bool manual = m_pRadioManualActivate->isChecked();
        DEVMGR_TRACE("Remove selection activation widget");
        DEVMGR_TRACE("Delete Selection Widget");
        removePage(m_pWidgetSelectType);
        if (automatic)
            AutoActivate();
        else if (manual)
            ManualActivate();
        break;
    }
    default:
        break;
    }
}

void ActivationWizard::onBackButtonClicked()
{
    if (!m_pLayoutContainer) {
        DEVMGR_TRACE("Failed! One of the items is NULL");
        return;
    }
    switch (m_iCurrentPage) {
    case PAGE_MSL:
        removePage(m_pWidgetMSL);
        break;
    case PAGE_MIN_SID:
        removePage(m_pWidgetMINSID);
        break;
    case PAGE_OTKSL:
        removePage(m_pWidgetOTKSL);
        break;
    default:
        break;
    }
    createSelectTypeLayout();
    // The user came back from the manual path.
    if (m_pRadioManualActivate) {
        m_pRadioManualActivate->setChecked(true);
        m_pRadioManualActivate->setFocus(Qt::OtherFocusReason);
    }
}

void ActivationWizard::onCancelButtonClicked()
{
    closeDialog(true);
}

void ActivationWizard::closeDialog(bool byUser)
{
    // Only the user's own close of the success page restarts the device
    // (so that the new numbers take effect); a close from a removal, a
    // switch or the end of the application never does.
    if (byUser && m_iCurrentPage == PAGE_SUCCEEDED && m_pActivationDlg) {
        if (ORVA_DevSrv_ResetMs() == ORVA_ERROR_SUCCESS)
            DEVMGR_TRACE("ORVA_DevSrv_ResetMs returned SUCCESS");
        else
            DEVMGR_TRACE("ORVA_DevSrv_ResetMs Failed");
    }
    unRegisterCB();
    m_iCurrentPage = PAGE_SELECT_TYPE;

    if (m_pPRLFileDialog)
        m_pPRLFileDialog->reject();
    // The wizard's own boxes (a refused PRL file) go with it at once: the
    // dialog is only hidden now, and would leave them on screen until
    // answered.
    if (m_pActivationDlg) {
        const QList<QMessageBox*> boxes =
            m_pActivationDlg->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
        for (QMessageBox* box : boxes)
            box->close();
    }
    delete m_pDigitValidator.data();

    // Pages not in the frame just now have no parent: delete them here. The
    // rest goes with the dialog.
    QWidget* const pages[] = {m_pWidgetSelectType, m_pWidgetOTKSL, m_pWidgetMINSID, m_pWidgetMSL};
    for (QWidget* page : pages) {
        if (page && !page->parent())
            delete page;
    }

    ActivationDlg* dialog = m_pActivationDlg.data();
    QWidget* frame = m_pWidgetParent.data();
    forgetWidgets();
    if (dialog) {
        // Later: this may run inside a click of one of its buttons.
        dialog->hide();
        dialog->deleteLater();
    } else {
        delete frame;
    }
}

void ActivationWizard::forgetWidgets()
{
    // The dialog is deleted later; until then no handler may reach its
    // widgets, and the next dialog builds its own.
    m_pWidgetParent = nullptr;
    m_pWidgetContainer = nullptr;
    m_pActivationDlg = nullptr;
    m_pLayoutParent = nullptr;
    m_pLayoutContainer = nullptr;
    m_pButtonBack = nullptr;
    m_pButtonNext = nullptr;
    m_pButtonCancel = nullptr;
    m_pButtonLayout = nullptr;

    m_pWidgetSelectType = nullptr;
    m_pLayoutSelectType = nullptr;
    m_pRadioAutoActivate = nullptr;
    m_pRadioManualActivate = nullptr;
    m_pLabelAutoText = nullptr;
    m_pLabelManualText = nullptr;

    m_pWidgetOTKSL = nullptr;
    m_pLayoutOTKSL = nullptr;
    m_pLabelOTKInfo = nullptr;
    m_pLayoutESN = nullptr;
    m_pLabelESNText = nullptr;
    m_pLabelESNNumber = nullptr;
    m_pLabelActivationcodeInfo = nullptr;
    m_pLayoutOTKInput = nullptr;
    m_pLabelOTKString = nullptr;
    m_pEditOTKBox = nullptr;
    m_pLabelRetryAttempt = nullptr;

    m_pWidgetMINSID = nullptr;
    m_pLayoutMINComplete = nullptr;
    m_pWidgetMIN = nullptr;
    m_pWidgetMDN = nullptr;
    m_pWidgetSID = nullptr;
    m_pWidgetPRL = nullptr;
    m_pLayoutMIN = nullptr;
    m_pLayoutMDN = nullptr;
    m_pLayoutSID = nullptr;
    m_pLayoutPRL = nullptr;
    m_pLabelMIN = nullptr;
    m_pLabelMDN = nullptr;
    m_pLabelSID = nullptr;
    m_pLabelPRL = nullptr;
    m_pLineMIN = nullptr;
    m_pLineMDN = nullptr;
    m_pLineSID = nullptr;
    m_pLinePRL = nullptr;
    m_pBtnBrowsePRL = nullptr;

    m_pWidgetMSL = nullptr;
    m_pLayoutMSLComplete = nullptr;
    m_pLayoutMSL = nullptr;
    m_pLabelMSLInfo = nullptr;
    m_pLabelMSLString = nullptr;
    m_pLineMSL = nullptr;

    m_pLabelMessage = nullptr;
}

bool ActivationWizard::copyBounded(const QString& text, char* buffer, std::size_t size)
{
    std::memset(buffer, 0, size);
    if (size == 0)
        return false;
    QByteArray bytes = text.toLatin1();
    const bool fits = std::size_t(bytes.size()) < size;
    if (fits)
        std::memcpy(buffer, bytes.constData(), std::size_t(bytes.size()));
    // The text may be a code: leave no copy of it behind.
    wipe(bytes.data(), std::size_t(bytes.size()));
    return fits;
}

void ActivationWizard::wipe(void* buffer, std::size_t size)
{
    // A plain memset of a buffer about to go out of scope may be dropped by
    // the compiler.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
    while (size--)
        *p++ = 0;
}
