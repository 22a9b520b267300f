#include "SimDlg.h"

#include "Change.h"
#include "CommonUtils.h"
#include "DeviceMgrTrace.h"

#include <QtGui/QCloseEvent>

namespace {

QString trKey(const char* key)
{
    return Change::tr(QLatin1String(key), QStringLiteral("DeviceMgrUIPlugin"));
}

} // namespace

SimDlg::~SimDlg() = default;

int SimDlg::askCancel(bool* alive)
{
    const QString title = trKey("IDS_MAINFRM_PROMPT");
    const QString text = trKey("IDS_MAINFRM_PIN_CANCELPROMPT");
    QPointer<SimDlg> self = this;
    m_bErrPopupShown = true;
    const int answer =
        CommonUtils::ShowMessage(QMessageBox::Question, this, title, text,
                                 m_bOkCancelPopup ? QStringLiteral("IDS_OK") : QStringLiteral("IDS_YES"),
                                 m_bOkCancelPopup ? QStringLiteral("IDS_CANCEL") : QStringLiteral("IDS_NO"),
                                 QString(), true, Qt::WindowCloseButtonHint, &m_pErrPopup);
    *alive = !self.isNull();
    if (*alive)
        m_bErrPopupShown = false;
    return answer;
}

void SimDlg::acceptClose(QCloseEvent* event)
{
    event->accept();
    ExtendDialog::closeEvent(event);
}

void SimDlg::acceptCloseByCode(QCloseEvent* event)
{
    // This one close goes through without a question; the next asks again.
    m_bShowErrPopup = true;
    acceptClose(event);
}

void SimDlg::closeEvent(QCloseEvent* event)
{
    if (!m_bShowErrPopup) {
        acceptCloseByCode(event);
        return;
    }
    if (m_bErrPopupShown) {
        // The question is already on screen; it alone decides.
        event->ignore();
        return;
    }

    bool alive = true;
    const int answer = askCancel(&alive);
    if (!alive) {
        DEVMGR_TRACE("dialog deleted while its close question was open");
        return;
    }
    if (answer == QMessageBox::Ok) {
        setVisible(false);
        acceptClose(event);
        return;
    }
    if (m_bShowErrPopup) {
        event->ignore();
        return;
    }
    // Code closed the dialog while the question was open.
    acceptCloseByCode(event);
}

void SimDlg::closeWithoutQuestion()
{
    if (m_pErrPopup) {
        m_pErrPopup->close();
        m_bErrPopupShown = false;
    }
    m_bShowErrPopup = false;
    close();
    // The close that waits for the question finishes once it returns; the
    // flag stays cleared for it.
    if (isVisible())
        hide();
}

void SimDlg::reject()
{
    if (m_bErrPopupShown)
        return;
    bool alive = true;
    const int answer = askCancel(&alive);
    if (!alive || answer != QMessageBox::Ok)
        return;
    m_bShowErrPopup = false;
    close();
}
