#include "ExtendDialog.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QVBoxLayout>

ExtendDialog::ExtendDialog(QWidget* parent, Qt::WindowFlags flags, int widgetType)
    : ExtendDialogBase(parent, flags)
    , m_pFrameLayout(new QVBoxLayout(this))
    , m_iWidgetType(widgetType)
{
    m_pFrameLayout->setObjectName(QStringLiteral("ExtendDialog_FrameLayout"));
    m_pFrameLayout->setContentsMargins(4, 4, 4, 4);
    m_pFrameLayout->setSpacing(0);
}

ExtendDialog::~ExtendDialog()
{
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
    if (!event->spontaneous())
        event->accept();

    if (event->isAccepted())
        emit dlgCloseEvent();
}
