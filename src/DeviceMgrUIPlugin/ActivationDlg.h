// The activation wizard's window. Every way of closing it (the close button,
// Escape) goes to the wizard, which decides what closing means.
#ifndef ACTIVATIONDLG_H
#define ACTIVATIONDLG_H

#include "ExtendDialog.h"

#include <QtCore/QPointer>

class ActivationWizard;

class ActivationDlg : public ExtendDialog
{
    Q_OBJECT

public:
    ActivationDlg(QWidget* parent, Qt::WindowFlags flags);
    ~ActivationDlg() override;

    void Instantiate(ActivationWizard* wizard);

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void reject() override;

private:
    QPointer<ActivationWizard> m_pWizard;
};

#endif // ACTIVATIONDLG_H
