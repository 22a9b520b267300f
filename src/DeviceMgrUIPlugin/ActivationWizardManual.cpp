// Manual activation: the MSL page and the MIN/MDN/SID/PRL page.
#include "ActivationWizard.h"

#include "ActivationDlg.h"
#include "CodeEntryAccessibility.h"
#include "CommonUtils.h"
#include "DeviceMgrTrace.h"
#include "DialogFit.h"
#include "ExtendLineEdit.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtGui/QRegExpValidator>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// PRL files are a few kilobytes; anything far larger is not a PRL, and the
// device call takes the length as a 32-bit count.
const qint64 kMaxPRLFileSize = 1024 * 1024;
// The cap of 1024 * 1024 is 1048576 bytes. verifyMINSID narrows the size with int(size) for the
// buffer and int32_t(size) for the device call, and both casts keep the value only while this
// assertion holds.
static_assert(kMaxPRLFileSize <= INT32_MAX, "the PRL length is handed on as int32_t");

// Widths of the device's fields without their NUL.
const int kMINMax = int(sizeof(ORVA_ST_MANUAL_ACT_INFO::szMIN)) - 1;
const int kMDNMax = int(sizeof(ORVA_ST_MANUAL_ACT_INFO::szMDN)) - 1;
const int kSIDMax = int(sizeof(ORVA_ST_MANUAL_ACT_INFO::szSID)) - 1;
const std::size_t kMSLSize = 7; // six digits and the NUL

} // namespace

// Asks the device for its subsidy-lock status and lets that choose the first page of the manual
// path. The same call fills m_ucOTKSLRetryTimes, which only the locked case uses, as the attempts
// shown on the key page. When the call fails, m_iOTKSLStatus keeps its earlier value and no input
// page is built.
void ActivationWizard::ManualActivate()
{
    int32_t status = 0;
    if (ORVA_DevSrv_GetOTKSLStatus(&status, &m_ucOTKSLRetryTimes) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("Manual Activation returned failure.{may be not supported)");
        showMessage("IDS_ACTIVE_FAILED");
        return;
    }
    m_iOTKSLStatus = status;
    switch (m_iOTKSLStatus) {
    case OTKSL_STATUS_LOCKED:
        createOTKSLLayout(m_ucOTKSLRetryTimes);
        break;
    case OTKSL_STATUS_MSL_REQUIRED:
        createMSLLayout();
        break;
    case OTKSL_STATUS_PROGRAMMABLE:
        createMINandSIDLayout();
        break;
    default:
        // A status the wizard does not know: nothing can be programmed, and
        // an empty page would leave the user with a Next that does nothing.
        DEVMGR_TRACE("unknown subsidy-lock status %d", m_iOTKSLStatus);
        showOutcome("IDS_ACTIVE_FAILED", PAGE_FAILED);
        break;
    }
}

void ActivationWizard::createMSLLayout()
{
    if (!m_pWidgetMSL) {
        m_pWidgetMSL = new QWidget(nullptr);
        m_pLayoutMSLComplete = new QVBoxLayout(m_pWidgetMSL);
        m_pLayoutMSL = new QHBoxLayout;
        m_pLabelMSLInfo = new QLabel(m_pWidgetMSL);
        m_pLabelMSLString = new QLabel(m_pWidgetMSL);
        m_pLineMSL = new ExtendLineEdit(m_pWidgetMSL);
        m_pWidgetMSL->setObjectName(QStringLiteral("DeviceMgrUIPlugin_WidgetMSL"));
        m_pLayoutMSLComplete->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LayoutMSLComplete"));
        m_pLayoutMSL->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LayoutMSL"));
        m_pLabelMSLInfo->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelMSLInfo"));
        m_pLabelMSLString->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelMSLString"));
        m_pLineMSL->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LineMSL"));

        m_pLabelMSLInfo->setWordWrap(true);
        m_pLabelMSLInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pLabelMSLInfo->setMinimumSize(300, 64);
        m_pLabelMSLString->setMinimumWidth(60);
        m_pLineMSL->setEchoMode(QLineEdit::Password);
        DeviceMgr::maskCodeInAccessibilityEvents(m_pLineMSL);
        m_pLineMSL->setMaxLength(int(kMSLSize) - 1);
        DeviceMgr::fitFixed(m_pLineMSL, QSize(150, 20));
        m_pLineMSL->setValidator(m_pDigitValidator);

        m_pLayoutMSL->addWidget(m_pLabelMSLString, 0, Qt::AlignCenter);
        m_pLayoutMSL->addWidget(m_pLineMSL, 0, Qt::AlignLeft);
        m_pLayoutMSL->addSpacing(20);
        m_pLayoutMSLComplete->addWidget(m_pLabelMSLInfo);
        m_pLayoutMSLComplete->addSpacing(20);
        m_pLayoutMSLComplete->addLayout(m_pLayoutMSL);
        m_pLayoutMSLComplete->addSpacing(40);

        // The prompt names the entry for a screen reader.
        m_pLabelMSLString->setBuddy(m_pLineMSL);
        connect(m_pLineMSL, &QLineEdit::textEdited, this, &ActivationWizard::onTextEdited);
    }
    updateMSLLayout();
}

// Runs for a new page and for one that still exists, so the texts are set again each time the page
// is shown. With a widget missing it returns before anything in the frame has changed.
void ActivationWizard::updateMSLLayout()
{
    if (!m_pButtonNext || !m_pButtonBack || !m_pLabelMSLInfo || !m_pLabelMSLString || !m_pLayoutContainer ||
        !m_pWidgetMSL) {
        DEVMGR_TRACE("Failed! One of the items is NULL");
        return;
    }
    showText(m_pLabelMSLInfo, "IDS_MSL_MSG");
    showText(m_pLabelMSLString, "IDS_MSL_PROMPT_MSL");
    showInputPage(m_pWidgetMSL, PAGE_MSL);
    // Comes after showInputPage, because the tab order covers the page's controls together with
    // the frame's buttons.
    orderTabs();
}

// Checks the entered MSL with the device and goes on to the numbers page, or ends on the failure
// message. The MSL page is gone in both cases, so a wrong code cannot be corrected in place.
void ActivationWizard::verifyMSL()
{
    if (!m_pLayoutContainer) {
        DEVMGR_TRACE("Failed. Item NULL");
        return;
    }
    char msl[kMSLSize];
    // The text has to be copied before removePage deletes the entry. If the entry is already gone,
    // copyBounded is not called and msl stays unset; fits is then false, so the buffer is not sent
    // and only wipe touches it.
    const bool fits = m_pLineMSL && copyBounded(m_pLineMSL->text(), msl, sizeof msl);
    removePage(m_pWidgetMSL);

    // A code that does not fit is not sent cut: the device would count a
    // wrong MSL.
    const bool accepted = fits && ORVA_DevSrv_VerifyMSL(msl) == ORVA_ERROR_SUCCESS;
    // Wiped before the result is acted on, so that neither branch can leave with the code still in
    // the buffer.
    wipe(msl, sizeof msl);
    if (accepted) {
        DEVMGR_TRACE("Verify MSL success");
        createMINandSIDLayout();
    } else {
        DEVMGR_TRACE("Verify MSL failed");
        showMessage("IDS_MSL_FAILED");
    }
}

// Builds the numbers page once and then refreshes it, as createMSLLayout does for its page. The
// layouts have no parent when created; AddMINSIDItemsToLayout attaches them and must run before
// the page is shown.
void ActivationWizard::createMINandSIDLayout()
{
    if (!m_pWidgetMINSID) {
        m_pWidgetMINSID = new QWidget(nullptr);
        m_pLayoutMINComplete = new QVBoxLayout;
        m_pWidgetMIN = new QWidget(m_pWidgetMINSID);
        m_pWidgetMDN = new QWidget(m_pWidgetMINSID);
        m_pWidgetSID = new QWidget(m_pWidgetMINSID);
        m_pWidgetPRL = new QWidget(m_pWidgetMINSID);
        m_pLayoutMIN = new QHBoxLayout;
        m_pLayoutMDN = new QHBoxLayout;
        m_pLayoutSID = new QHBoxLayout;
        m_pLayoutPRL = new QHBoxLayout;
        m_pLabelMIN = new QLabel(m_pWidgetMINSID);
        m_pLabelMDN = new QLabel(m_pWidgetMINSID);
        m_pLabelSID = new QLabel(m_pWidgetMINSID);
        m_pLabelPRL = new QLabel(m_pWidgetMINSID);
        m_pLineMIN = new ExtendLineEdit(m_pWidgetMINSID);
        m_pLineMDN = new ExtendLineEdit(m_pWidgetMINSID);
        m_pLineSID = new ExtendLineEdit(m_pWidgetMINSID);
        m_pLinePRL = new ExtendLineEdit(m_pWidgetMINSID);
        m_pBtnBrowsePRL = new QPushButton(m_pWidgetMINSID);
        m_pWidgetMINSID->setObjectName(QStringLiteral("DeviceMgrUIPlugin_WidgetMINSID"));
        m_pLayoutMINComplete->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LayoutMINComplete"));
        m_pWidgetMIN->setObjectName(QStringLiteral("DeviceMgrUIPlugin_pWidgetMIN"));
        m_pWidgetMDN->setObjectName(QStringLiteral("DeviceMgrUIPlugin_WidgetMDN"));
        m_pWidgetSID->setObjectName(QStringLiteral("DeviceMgrUIPlugin_WidgetSID"));
        m_pLayoutMIN->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LayoutMIN"));
        m_pLayoutSID->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LayoutSID"));
        m_pLabelMIN->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelMIN-"));
        m_pLabelMDN->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelMDN"));
        m_pLabelSID->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelSID"));
        m_pLineMIN->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LineMIN"));
        m_pLineMDN->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LineMDN"));
        m_pLineSID->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LineSID"));
        m_pBtnBrowsePRL->setObjectName(QStringLiteral("DeviceMgrUIPlugin_BtnBrowsePRL"));
        AddMINSIDItemsToLayout();
    }
    updateMINandSIDLayout();
}

// Arranges the new page as four rows of label and field, hides those the settings leave out, then
// sets input limits and connections. It expects every widget and layout from createMINandSIDLayout
// to exist and does not check them.
void ActivationWizard::AddMINSIDItemsToLayout()
{
    const bool mini = CommonUtils::IsMiniMode();

    // The designed sizes; fitNumbersPage widens them where the texts set
    // later need more.
    ExtendLineEdit* const lines[] = {m_pLineMIN, m_pLineMDN, m_pLineSID, m_pLinePRL};
    for (ExtendLineEdit* line : lines)
        line->setFixedSize(150, 20);
    QLabel* const labels[] = {m_pLabelMIN, m_pLabelMDN, m_pLabelSID, m_pLabelPRL};
    for (QLabel* label : labels)
        label->setFixedSize(60, 20);
    m_pBtnBrowsePRL->setFixedSize(mini ? 20 : 22, 20);

    QWidget* const rows[] = {m_pWidgetMIN, m_pWidgetMDN, m_pWidgetSID, m_pWidgetPRL};
    QHBoxLayout* const rowLayouts[] = {m_pLayoutMIN, m_pLayoutMDN, m_pLayoutSID, m_pLayoutPRL};
    // lines, labels, rows and rowLayouts are parallel arrays in the order MIN, MDN, SID, PRL. A
    // new row needs an entry at the same index in each of them and a higher loop bound.
    for (int i = 0; i < 4; ++i) {
        // Each prompt names its field for a screen reader.
        labels[i]->setBuddy(lines[i]);
        rowLayouts[i]->addWidget(labels[i]);
        rowLayouts[i]->addWidget(lines[i]);
        // The PRL row ends in the browse button; the other rows leave a blank of 40 pixels (35 in
        // mini mode) at that place.
        if (rows[i] == m_pWidgetPRL)
            rowLayouts[i]->addWidget(m_pBtnBrowsePRL);
        else
            rowLayouts[i]->addSpacing(mini ? 35 : 40);
        if (mini)
            rowLayouts[i]->setContentsMargins(0, 8, 0, 8);
        // Setting the layout makes the row widget the parent of its label and field, so hiding the
        // row later hides them with it.
        rows[i]->setLayout(rowLayouts[i]);
        m_pLayoutMINComplete->addWidget(rows[i]);
    }
    if (!mini)
        m_pLayoutMINComplete->addSpacing(18);

    // All rows are shown first because SetMINandSIDConfig only hides; in the opposite order this
    // loop would bring hidden rows back. The page itself is not on screen yet, so nothing
    // flickers.
    for (QWidget* row : rows)
        row->show();
    SetMINandSIDConfig();

    // The device's fields hold no more than this: a longer number would be
    // programmed cut.
    m_pLineMIN->setMaxLength(minLength());
    m_pLineMDN->setMaxLength(mdnLength());
    m_pLineSID->setMaxLength(sidLength());
    // The PRL field gets neither the digit validator nor a length limit, since it holds a file
    // path.
    m_pLineMIN->setValidator(m_pDigitValidator);
    m_pLineMDN->setValidator(m_pDigitValidator);
    m_pLineSID->setValidator(m_pDigitValidator);

    // textChanged, not textEdited: a path the browse button sets counts too.
    for (ExtendLineEdit* line : lines)
        connect(line, &QLineEdit::textChanged, this, &ActivationWizard::onTextEdited);
    connect(m_pBtnBrowsePRL, &QPushButton::clicked, this, &ActivationWizard::onBtnBrowserPRLClicked);
    m_pWidgetMINSID->setLayout(m_pLayoutMINComplete);
}

// Hides the rows the settings switch off and leaves the others as they are. The same bShow flags
// are tested in onTextEdited and verifyMINSID, so a hidden row neither holds Next back nor sends
// anything.
void ActivationWizard::SetMINandSIDConfig()
{
    if (!m_pWidgetMIN || !m_pWidgetMDN || !m_pWidgetSID || !m_pWidgetPRL) {
        DEVMGR_TRACE("Failed. One of the items is NULL");
        return;
    }
    const struct
    {
        bool shown;
        QWidget* row;
        const char* name;
    } rows[] = {
        {m_stActivationInfo.bShowMIN, m_pWidgetMIN, "MIN"},
        {m_stActivationInfo.bShowMDN, m_pWidgetMDN, "MDN"},
        {m_stActivationInfo.bShowSID, m_pWidgetSID, "SID"},
        {m_stActivationInfo.bShowPRL, m_pWidgetPRL, "PRL"},
    };
    for (const auto& row : rows) {
        if (!row.shown) {
            DEVMGR_TRACE("Hide %s layout", row.name);
            row.row->hide();
        }
    }
}

// Sets the texts, sizes the page to them, puts it into the frame and then orders the tabs.
void ActivationWizard::updateMINandSIDLayout()
{
    if (!m_pLayoutContainer || !m_pLabelMIN || !m_pLabelMDN || !m_pLabelSID || !m_pLabelPRL ||
        !m_pButtonBack || !m_pButtonNext || !m_pBtnBrowsePRL || !m_pWidgetMINSID) {
        DEVMGR_TRACE("Failed. One of the items is NULL");
        return;
    }
    showText(m_pLabelMIN, "IDS_ACTIVE_OTKSL_MIN_PROMPT");
    showText(m_pLabelMDN, "IDS_ACTIVE_OTKSL_MDN_PROMPT");
    showText(m_pLabelSID, "IDS_ACTIVE_OTKSL_SID_PROMPT");
    showText(m_pLabelPRL, "IDS_PRL_LABEL");
    // "..." says nothing to a screen reader: the button is named by what
    // it opens.
    showText(m_pBtnBrowsePRL, "IDS_PRL_BTN_BROWSER", "IDS_OPEN_PRL_FILE");
    // Has to follow the showText calls, because the widths are measured from the texts the widgets
    // hold now.
    fitNumbersPage();
    showInputPage(m_pWidgetMINSID, PAGE_MIN_SID);
    orderTabs();
}

// Can be run again whenever the texts change: each size is worked out from the designed one and
// not from the current one, so a field or label can also become narrower again.
void ActivationWizard::fitNumbersPage()
{
    if (!m_pLineMIN || !m_pLineMDN || !m_pLineSID || !m_pLinePRL || !m_pBtnBrowsePRL)
        return;
    // A number field shows its longest number whole; the PRL path scrolls.
    ExtendLineEdit* const numbers[] = {m_pLineMIN, m_pLineMDN, m_pLineSID};
    // expandedTo takes the larger value in each direction: a need of 170 by 18 against 150 by 20
    // gives 170 by 20.
    for (ExtendLineEdit* line : numbers)
        line->setFixedSize(QSize(150, 20).expandedTo(DeviceMgr::entryTextNeed(line)));
    DeviceMgr::fitFixed(m_pLinePRL, QSize(150, 20));
    // The labels share one width, so that the fields stay in a column.
    QLabel* const labels[] = {m_pLabelMIN, m_pLabelMDN, m_pLabelSID, m_pLabelPRL};
    // The first loop finds the largest label, the second gives that size to all of them. Hints 48,
    // 75, 60 and 52 wide make every label 75 wide. Labels of hidden rows are measured too.
    QSize label(60, 20);
    for (const QLabel* each : labels) {
        if (each)
            label = label.expandedTo(each->minimumSizeHint());
    }
    for (QLabel* each : labels) {
        if (each)
            each->setFixedSize(label);
    }
    // The designed sizes here repeat those in AddMINSIDItemsToLayout; change them in both places.
    DeviceMgr::fitFixed(m_pBtnBrowsePRL, CommonUtils::IsMiniMode() ? QSize(20, 20) : QSize(22, 20));
}

namespace {

// The box runs a nested event loop, so the page may be gone when this returns. A caller has to ask
// pageSurvived before it touches the page again.
void showPRLError(ActivationWizard* wizard, const char* key)
{
    CommonUtils::ShowMessage(QMessageBox::Critical, wizard->m_pActivationDlg,
                             wizard->tr(QStringLiteral("IDS_MAINFRM_ERROR_PROMPT")),
                             wizard->tr(QString::fromLatin1(key)), QStringLiteral("IDS_OK"), QString(),
                             QString(), true, Qt::WindowCloseButtonHint);
}

} // namespace

// Sends the entries of the numbers page: first the PRL file, if its row is shown, then the record
// with the numbers. Trouble with the file itself is refused with a box and keeps the page; a
// number that does not fit or an error from the device removes the page and ends in an outcome. If
// the last call fails, the PRL has already been handed to the device.
void ActivationWizard::verifyMINSID()
{
    if (!m_pLayoutContainer) {
        DEVMGR_TRACE("Failed! Item NULL");
        return;
    }

    // A row the settings hide sends nothing, whatever its field holds.
    const auto fieldText = [](bool shown, const ExtendLineEdit* line) {
        // A hidden row or a missing field yields an empty string, which copyBounded stores as an
        // empty field.
        return shown && line ? line->text() : QString();
    };
    ORVA_ST_MANUAL_ACT_INFO record;
    // Clears the whole record, so that whatever the three copies below do not write reaches the
    // device as zero.
    std::memset(&record, 0, sizeof record);
    // The chain stops at the first number that does not fit; the fields after it stay empty, and
    // the record is then not sent at all.
    const bool fits =
        copyBounded(fieldText(m_stActivationInfo.bShowMIN, m_pLineMIN), record.szMIN, sizeof record.szMIN) &&
        copyBounded(fieldText(m_stActivationInfo.bShowSID, m_pLineSID), record.szSID, sizeof record.szSID) &&
        copyBounded(fieldText(m_stActivationInfo.bShowMDN, m_pLineMDN), record.szMDN, sizeof record.szMDN);

    // Deletes the page with its fields, so it may only run once everything needed from them has
    // been read.
    const auto leavePage = [this] {
        DEVMGR_TRACE("Remove MIN Sid widget");
        DEVMGR_TRACE("Delete MIN SID widget");
        removePage(m_pWidgetMINSID);
    };
    const auto fail = [this, &leavePage] {
        leavePage();
        showOutcome("IDS_ACTIVE_FAILED", PAGE_FAILED);
    };
    if (!fits) {
        // A cut number would be programmed and reported as a success.
        DEVMGR_WARN("a number does not fit the device's field; nothing sent");
        fail();
        return;
    }

    if (m_stActivationInfo.bShowPRL && m_pLinePRL) {
        // After a box: the page and its inputs stay, the user picks another
        // file.
        const auto refuse = [this](const char* key) {
            showPRLError(this, key);
            // The box may have outlived the page, so this check comes before any use of the field.
            // Each caller returns right after refuse, and neither the file nor the numbers are
            // sent.
            if (!pageSurvived(PAGE_MIN_SID, m_pWidgetMINSID))
                return;
            if (m_pLinePRL)
                m_pLinePRL->setFocus();
        };

        QFile file(m_pLinePRL->text());
        if (!file.open(QIODevice::ReadOnly)) {
            DEVMGR_TRACE("PRL file is not existed");
            refuse("IDS_PRL_FILE_NOT_EXIST");
            return;
        }
        const qint64 size = file.size();
        QByteArray data;
        // An empty file, one above the limit and a failed allocation all leave data empty and end
        // in the same refusal below. A file of 1048576 bytes is still taken, one of 1048577 is
        // not.
        if (size > 0 && size <= kMaxPRLFileSize) {
            try {
                data.resize(int(size));
            } catch (const std::bad_alloc&) {
                data.clear();
            }
        }
        if (data.isEmpty()) {
            DEVMGR_TRACE("No enough memory to read PRL");
            refuse("IDS_PRL_NO_MEMORY");
            return;
        }
        // resize leaves the new bytes uninitialised, so a short read, for instance of a file that
        // has shrunk since size() was asked, must not be sent. An error returns -1 and is caught
        // by the same comparison.
        if (file.read(data.data(), size) != size) {
            DEVMGR_TRACE("PRL file could not be read whole");
            refuse("IDS_PRL_READ_ERROR");
            return;
        }
        file.close();
        // The PRL goes out before the numbers: if the device rejects it, the run ends here and the
        // numbers are not programmed.
        if (ORVA_DevSrv_UpdatePRL(data.constData(), int32_t(size)) != ORVA_ERROR_SUCCESS) {
            DEVMGR_TRACE("ORVA_DevSrv_UpdatePRL Failed");
            fail();
            return;
        }
    }

    // The numbers are in record and the PRL has been sent, so the page can be removed before the
    // device call and the outcome takes its place.
    leavePage();
    if (ORVA_DevSrv_ManualCHKOTKSLActive(&record) == ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_ManualCHKOTKSLActive returned SUCCESS");
        showOutcome("IDS_ACTIVE_SUCCESS", PAGE_SUCCEEDED);
    } else {
        DEVMGR_TRACE("ORVA_DevSrv_ManualCHKOTKSLActive Failed");
        showOutcome("IDS_ACTIVE_FAILED", PAGE_FAILED);
    }
}

// Decides whether Next is enabled, by the rule of the current page. The code pages look only at
// the text passed in; the numbers page ignores it and reads all its fields again, since a change
// in one field says nothing about the others.
void ActivationWizard::onTextEdited(QString text)
{
    if (!m_pButtonNext) {
        DEVMGR_TRACE("Arg is NULL");
        return;
    }
    if (m_iCurrentPage == PAGE_MSL || m_iCurrentPage == PAGE_OTKSL) {
        // Five characters keep Next disabled, six enable it.
        m_pButtonNext->setEnabled(text.length() >= 6);
        return;
    }

    // The settings decide which rows count, not whether a row is on screen
    // this moment. Each field holds at most its length, so MIN and MDN are
    // complete at exactly their length and a SID at 1 to its length; a row
    // whose length is 0 takes no input and holds nothing back.
    const auto length = [](const ExtendLineEdit* line) { return line ? line->text().length() : 0; };
    const ActivationInfo& info = m_stActivationInfo;
    bool complete = true;
    // With minLength() at 10, nine digits hold Next back and ten do not; at 0 the test 0 < 0 is
    // false and the row is passed over. The SID test compares with 0 instead, so it needs its own
    // sidLength() > 0, or a field that takes no input would block Next for good.
    if (info.bShowMIN && length(m_pLineMIN) < minLength())
        complete = false;
    else if (info.bShowMDN && length(m_pLineMDN) < mdnLength())
        complete = false;
    else if (info.bShowSID && sidLength() > 0 && length(m_pLineSID) == 0)
        complete = false;
    else if (info.bShowPRL && length(m_pLinePRL) == 0)
        complete = false;
    m_pButtonNext->setEnabled(complete);
}

// Lets the user pick a PRL file and puts its path into the field. The dialog's loop can run for a
// long time, so everything used after it is checked again.
void ActivationWizard::onBtnBrowserPRLClicked()
{
    // Declared first so that it is released last: a Destroy during exec() is deferred, and the
    // members read after the loop are still valid.
    BusyScope busy(this);
    // A browser that is already open makes a second click do nothing. The pointer clears itself
    // when the dialog is deleted, so it needs no reset at the end.
    if (!m_pActivationDlg || m_pPRLFileDialog)
        return;
    // Noted before the loop, so that pageSurvived can tell afterwards whether the wizard has moved
    // to another page.
    const int page = m_iCurrentPage;

    // On the heap and watched: a removal of the device inside the dialog's
    // loop deletes the wizard's window, and with it this dialog.
    QPointer<QFileDialog> dialog = new QFileDialog(m_pActivationDlg, tr(QStringLiteral("IDS_OPEN_PRL_FILE")),
                                                   QString(), tr(QStringLiteral("IDS_PRL_FILE_FILTER")));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_pPRLFileDialog = dialog;
    const int result = dialog->exec();
    // Stays null after a cancel or when the dialog was deleted from outside, which is what keeps
    // the field's earlier path below.
    QString path;
    if (dialog) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().constFirst();
        delete dialog.data();
    }
    if (!pageSurvived(page, m_pWidgetMINSID))
        return;
    // setText raises textChanged when the path differs, and through onTextEdited that updates Next
    // without a call from here.
    if (!path.isNull() && m_pLinePRL)
        m_pLinePRL->setText(path);
}

// Clamps the configured length to 0 through kMINMax: -3 becomes 0, and anything above kMINMax
// becomes kMINMax. The result is both the field's maximum length and the length onTextEdited
// demands; if the two differed, the field could be full while Next stayed disabled.
int ActivationWizard::minLength() const
{
    return qBound(0, m_stActivationInfo.iMINLength, kMINMax);
}

int ActivationWizard::mdnLength() const
{
    return qBound(0, m_stActivationInfo.iMDNLength, kMDNMax);
}

// Clamped like the other two, but for the SID this is only an upper limit; onTextEdited accepts
// any entry that is not empty.
int ActivationWizard::sidLength() const
{
    return qBound(0, m_stActivationInfo.iSIDLength, kSIDMax);
}
