#include "ExtendDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QVBoxLayout>

namespace {

// Close events being delivered right now for a close the user started at
// the dialog's window. GUI thread only.
QList<QCloseEvent*>& userCloses()
{
    static QList<QCloseEvent*> events;
    return events;
}

// Takes over the close request of an ExtendDialog's window (its close button,
// or HostStub::closeByUser) and hands it to the dialog as a close event of
// its own, outside QWidget::close(). Inside QWidget::close() a further
// close() of the same widget is swallowed without an event, yet the plugin
// closes its dialogs by code from the nested loop of a close question that
// the user's close opened, and that close must go through. Created by each
// ExtendDialog for itself.
class UserCloseFilter : public QObject
{
public:
    static constexpr const char* kName = "ExtendDialog_UserCloseFilter";

    explicit UserCloseFilter(ExtendDialog* dialog) : QObject(dialog), m_dialog(dialog)
    {
        setObjectName(QLatin1String(kName));
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog) {
            if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
                watchWindow();
            return false;
        }
        if (watched == m_window && event->type() == QEvent::Close) {
            closeForUser(static_cast<QCloseEvent*>(event));
            return true;
        }
        return false;
    }

private:
    void watchWindow()
    {
        QWindow* window = m_dialog->windowHandle();
        if (window == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window)
            window->installEventFilter(this);
    }

    void closeForUser(QCloseEvent* windowEvent)
    {
        // A second click on the close button while the first one is still
        // being answered (a question is open) adds nothing.
        if (m_busy) {
            windowEvent->ignore();
            return;
        }
        QPointer<UserCloseFilter> self = this;
        QPointer<ExtendDialog> dialog = m_dialog;
        m_busy = true;

        QCloseEvent close;
        userCloses().append(&close);
        QCoreApplication::sendEvent(dialog, &close);
        userCloses().removeOne(&close);

        windowEvent->setAccepted(close.isAccepted());
        if (!self || !dialog)
            return;
        m_busy = false;
        if (!close.isAccepted())
            return;
        // What QWidget::close() does once its event is accepted.
        dialog->hide();
        if (dialog->testAttribute(Qt::WA_DeleteOnClose)) {
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            dialog->deleteLater();
        }
    }

    ExtendDialog* m_dialog;
    QPointer<QWindow> m_window;
    bool m_busy = false;
};

} // namespace

ExtendDialog::ExtendDialog(QWidget* parent, Qt::WindowFlags flags, int widgetType)
    : ExtendDialogBase(parent, flags), m_pFrameLayout(new QVBoxLayout(this)), m_iWidgetType(widgetType)
{
    m_pFrameLayout->setObjectName(QStringLiteral("ExtendDialog_FrameLayout"));
    m_pFrameLayout->setContentsMargins(4, 4, 4, 4);
    m_pFrameLayout->setSpacing(0);
    new UserCloseFilter(this);
}

ExtendDialog::~ExtendDialog()
{
    // The filter looks at this dialog as an ExtendDialog; it must not see the
    // events of the QWidget part being torn down.
    delete findChild<QObject*>(QLatin1String(UserCloseFilter::kName), Qt::FindDirectChildrenOnly);
    // The content is deleted with the QWidget part, after this object's own
    // members are gone: it must not report back here any more.
    if (m_pMainWidget)
        disconnect(m_pMainWidget, nullptr, this, nullptr);
}

void ExtendDialog::AddMainWidget(QWidget* widget)
{
    if (!widget || widget == m_pMainWidget)
        return;
    if (m_pMainWidget) {
        m_pFrameLayout->removeWidget(m_pMainWidget);
        delete m_pMainWidget;
    }
    m_pMainWidget = widget;
    m_pFrameLayout->addWidget(widget);
    // The plugin may delete its content itself; a later AddMainWidget must
    // not delete it a second time.
    connect(widget, &QObject::destroyed, this, [this, widget]() {
        if (m_pMainWidget == widget)
            m_pMainWidget = nullptr;
    });
    // A widget handed over while the dialog is already on screen must show
    // up without a further show() of the dialog.
    if (isVisible())
        widget->show();
}

QWidget* ExtendDialog::mainWidget() const
{
    return m_pMainWidget;
}

int ExtendDialog::widgetType() const
{
    return m_iWidgetType;
}

void ExtendDialog::setWindowTitle(const QString& title)
{
    QDialog::setWindowTitle(title);
}

void ExtendDialog::setWindowFlags(Qt::WindowFlags flags)
{
    QDialog::setWindowFlags(flags);
}

void ExtendDialog::closeEvent(QCloseEvent* event)
{
    // A subclass that refused the close before handing the event on has the
    // last word; the receivers are not asked to overturn it.
    if (!event->isAccepted())
        return;

    ExtendDialogBase::closeEvent(event);

    // Receivers may only keep the dialog against the user's close button:
    // code that closes the dialog means it.
    const bool byUser = event->spontaneous() || userCloses().contains(event);
    if (!byUser)
        event->accept();

    if (event->isAccepted())
        emit dlgCloseEvent();
}
