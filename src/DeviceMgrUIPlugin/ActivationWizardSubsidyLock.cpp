// The one-time subsidy-lock key page of manual activation: a subsidy-locked
// device takes its numbers only after the 6-digit key the operator gives
// for the device's ESN or MEID.
#include "ActivationWizard.h"

#include "CodeEntryAccessibility.h"
#include "DeviceMgrTrace.h"
#include "DialogFit.h"
#include "ExtendLineEdit.h"

#include <QtCore/QByteArray>
#include <QtGui/QRegExpValidator>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

namespace {

// A text field of the device's ESN record: the device may fill all of it
// and leave out the NUL, so it is read no further than its width.
QString fieldText(const char* field, std::size_t width)
{
    return QString::fromLatin1(field, int(qstrnlen(field, uint(width))));
}

// Hexadecimal digits as an unsigned 32-bit number; anything that is not
// one to eight hexadecimal digits counts as 0.
quint32 hexValue(const QString& digits)
{
    if (digits.isEmpty() || digits.size() > 8)
        return 0;
    quint32 value = 0;
    for (const QChar c : digits) {
        const ushort u = c.unicode();
        quint32 digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else
            return 0;
        value = (value << 4) | digit;
    }
    return value;
}

// The 18-digit decimal form of an MEID: its first 8 hexadecimal digits, then
// the next 6.
QString meidDecimal(const QString& meid)
{
    return QString::asprintf("%010u%08u", uint(hexValue(meid.left(8))), uint(hexValue(meid.mid(8, 6))));
}

// The 11-digit decimal form of an ESN: the manufacturer code (top 8 bits),
// then the serial number (low 24 bits).
QString esnDecimal(const QString& esn)
{
    const quint32 value = hexValue(esn);
    return QString::asprintf("%03u%08u", uint(value >> 24), uint(value & 0xFFFFFFu));
}

} // namespace

void ActivationWizard::createOTKSLLayout(int retries)
{
    if (!m_pWidgetOTKSL) {
        m_pWidgetOTKSL = new QWidget(nullptr);
        m_pLayoutOTKSL = new QVBoxLayout(m_pWidgetOTKSL);
        m_pLabelOTKInfo = new QLabel(m_pWidgetOTKSL);
        m_pLayoutESN = new QHBoxLayout;
        m_pLabelESNText = new QLabel(m_pWidgetOTKSL);
        m_pLabelESNNumber = new QLabel(m_pWidgetOTKSL);
        m_pLabelActivationcodeInfo = new QLabel(m_pWidgetOTKSL);
        m_pLayoutOTKInput = new QHBoxLayout;
        m_pLabelOTKString = new QLabel(m_pWidgetOTKSL);
        m_pEditOTKBox = new ExtendLineEdit(m_pWidgetOTKSL);
        m_pLabelRetryAttempt = new QLabel(m_pWidgetOTKSL);
        m_pWidgetOTKSL->setObjectName(QStringLiteral("DeviceMgrUIPlugin_WidgetOTKSL"));
        m_pLayoutOTKSL->setObjectName(QStringLiteral("DeviceMgrUIPlugin_layoutOTKSL"));
        m_pLabelOTKInfo->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelOTKInfo"));
        m_pLayoutESN->setObjectName(QStringLiteral("DeviceMgrUIPlugin_layoutESN"));
        m_pLabelESNText->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelESNText"));
        m_pLabelESNNumber->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelESNNumber"));
        m_pLabelActivationcodeInfo->setObjectName(
            QStringLiteral("DeviceMgrUIPlugin_LabelActivationcodeInfo"));
        m_pLayoutOTKInput->setObjectName(QStringLiteral("DeviceMgrUIPlugin_layoutOTKInput"));
        m_pLabelOTKString->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelOTKString"));
        m_pEditOTKBox->setObjectName(QStringLiteral("DeviceMgrUIPlugin_EditOTKBox"));
        m_pLabelRetryAttempt->setObjectName(QStringLiteral("DeviceMgrUIPlugin_LabelRetryAttempt"));

        m_pWidgetOTKSL->setContentsMargins(5, 0, 20, 10);
        m_pLabelOTKInfo->setWordWrap(true);
        m_pLabelOTKInfo->setAlignment(Qt::AlignTop);
        m_pLabelOTKInfo->setMinimumSize(290, 64);
        m_pLabelESNNumber->setMinimumWidth(220);
        m_pLabelActivationcodeInfo->setWordWrap(true);
        m_pLabelActivationcodeInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pLabelActivationcodeInfo->setMinimumSize(290, 64);
        m_pEditOTKBox->setEchoMode(QLineEdit::Password);
        DeviceMgr::maskCodeInAccessibilityEvents(m_pEditOTKBox);
        m_pEditOTKBox->setMaxLength(6);
        DeviceMgr::fitFixed(m_pEditOTKBox, QSize(150, 20));
        m_pEditOTKBox->setValidator(m_pDigitValidator);

        m_pLayoutESN->addWidget(m_pLabelESNText, 0, Qt::AlignLeft);
        m_pLayoutESN->addWidget(m_pLabelESNNumber, 0, Qt::AlignLeft);
        m_pLayoutOTKInput->addWidget(m_pLabelOTKString, 0, Qt::AlignLeft);
        m_pLayoutOTKInput->addSpacing(20);
        m_pLayoutOTKInput->addWidget(m_pEditOTKBox, 0, Qt::AlignLeft);

        m_pLayoutOTKSL->addWidget(m_pLabelOTKInfo);
        m_pLayoutOTKSL->addLayout(m_pLayoutESN);
        m_pLayoutOTKSL->addWidget(m_pLabelActivationcodeInfo);
        m_pLayoutOTKSL->addSpacing(20);
        m_pLayoutOTKSL->addLayout(m_pLayoutOTKInput);
        m_pLayoutOTKSL->addSpacing(5);
        m_pLayoutOTKSL->addWidget(m_pLabelRetryAttempt);

        // The prompt names the entry, the attempts describe it.
        m_pLabelOTKString->setBuddy(m_pEditOTKBox);
        connect(m_pEditOTKBox, &QLineEdit::textEdited, this, &ActivationWizard::onTextEdited);
    }
    updateOTKSLLayout(retries);
}

void ActivationWizard::updateOTKSLLayout(int retries)
{
    if (!m_pButtonNext || !m_pButtonBack || !m_pLabelOTKInfo || !m_pLayoutContainer || !m_pLabelESNText ||
        !m_pLabelESNNumber || !m_pLabelActivationcodeInfo || !m_pLabelOTKString || !m_pWidgetOTKSL ||
        !m_pLabelRetryAttempt) {
        DEVMGR_TRACE("Failed! One of the items is NULL");
        return;
    }
    SetESNandMEID();

    showText(m_pLabelActivationcodeInfo, "IDS_SPC_MSG");
    showText(m_pLabelOTKString, "IDS_OTKSL_PROMPT_PWD");
    showAttempts(retries);

    m_pWidgetOTKSL->setContentsMargins(5, 0, 20, 10);
    showInputPage(m_pWidgetOTKSL, PAGE_OTKSL);
    orderTabs();
}

void ActivationWizard::SetESNandMEID()
{
    if (!m_pLabelOTKInfo || !m_pLabelESNText || !m_pLabelESNNumber)
        return;
    std::memset(&m_stESNInfo, 0, sizeof m_stESNInfo);
    if (!m_stActivationInfo.bDisplayCode) {
        m_pLabelESNNumber->hide();
        m_pLabelESNText->hide();
        m_pLabelOTKInfo->hide();
        return;
    }
    if (ORVA_DevSrv_GetESN(&m_stESNInfo) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetESN failed");
        // Whatever a failed call left in the record is not the device's.
        std::memset(&m_stESNInfo, 0, sizeof m_stESNInfo);
        return;
    }
    const QString esn = fieldText(m_stESNInfo.szESN, sizeof m_stESNInfo.szESN);
    const bool decimal = m_stActivationInfo.iShowType == 0;
    showText(m_pLabelOTKInfo, "IDS_ESN_MSG");
    // A pseudo-ESN: the device is known by its MEID.
    if (esn.startsWith(QLatin1String("80"))) {
        const QString meid = fieldText(m_stESNInfo.szMEID, sizeof m_stESNInfo.szMEID);
        showText(m_pLabelESNText, "IDS_MEID_PROMPT");
        m_pLabelESNNumber->setText(decimal ? meidDecimal(meid) : meid);
    } else {
        showText(m_pLabelESNText, "IDS_ESN_PROMPT");
        m_pLabelESNNumber->setText(decimal ? esnDecimal(esn) : esn);
    }
    m_pLabelESNNumber->setAccessibleName(m_pLabelESNNumber->text());
}

void ActivationWizard::VerifyOTKSL()
{
    if (!m_pLayoutContainer || !m_pEditOTKBox) {
        DEVMGR_TRACE("Failed! Component NULL");
        return;
    }
    char key[7];
    const bool copied = copyBounded(m_pEditOTKBox->text(), key, sizeof key);
    if (!copied || key[0] == '\0') {
        // The field holds at most six digits; an empty or longer key is not
        // sent, so that it costs no attempt.
        DEVMGR_TRACE("no key to send");
        wipe(key, sizeof key);
        return;
    }

    DEVMGR_TRACE("Remove OTKSL widget");
    DEVMGR_TRACE("Delete OTKSL widget");
    removePage(m_pWidgetOTKSL);

    const int result = ORVA_DevSrv_VerifyOTKSL(key, &m_ucOTKSLRetryTimes);
    wipe(key, sizeof key);
    if (result == ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_VerifyOTKSL  returned SUCCESS");
        createMINandSIDLayout();
    } else {
        DEVMGR_TRACE("ORVA_DevSrv_VerifyOTKSL  returned Failure");
        showMessage("IDS_SPC_FAILED");
    }
}
