// Dialog with the host's frame. Content goes in through AddMainWidget.
//
// Closing: ExtendDialog::closeEvent announces every close through the signal
// closeEvent(QCloseEvent*), whose receivers may ignore the event to refuse
// the close. Only a close the user started at the window (its close button)
// can be refused by a receiver; a close started by code
// (QWidget::close()) that reaches ExtendDialog::closeEvent always goes
// through. Subclasses that override closeEvent may still ignore the event
// themselves before handing it on. After an accepted close, dlgCloseEvent()
// is emitted. QDialog's own closeEvent (which would call reject()) is not
// used.
#ifndef HOST_EXTENDDIALOG_H
#define HOST_EXTENDDIALOG_H

#include "HostExport.h"

#include <QtWidgets/QDialog>

class QCloseEvent;
class QVBoxLayout;

// Carries the signal closeEvent(QCloseEvent*), which receivers connect to by
// name. The signal shares its name with QWidget's virtual close handler;
// ExtendDialog overrides that handler and emits the signal from it.
class HOSTFW_EXPORT ExtendDialogBase : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

signals:
    void closeEvent(QCloseEvent* event);
    void dlgCloseEvent();
};

class HOSTFW_EXPORT ExtendDialog : public ExtendDialogBase
{
    Q_OBJECT

public:
    explicit ExtendDialog(QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::Dialog | Qt::WindowCloseButtonHint,
                          int widgetType = 0);
    ~ExtendDialog() override;

    // The dialog takes ownership of the widget.
    void AddMainWidget(QWidget* widget);
    QWidget* mainWidget() const;
    int widgetType() const;

    void setWindowTitle(const QString& title);
    void setWindowFlags(Qt::WindowFlags flags);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QVBoxLayout* m_pFrameLayout = nullptr;
    QWidget* m_pMainWidget = nullptr;
    int m_iWidgetType = 0;
};

#endif // HOST_EXTENDDIALOG_H
