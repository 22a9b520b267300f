#include "ActivationDlg.h"

#include "ActivationWizard.h"

#include <QtGui/QCloseEvent>

ActivationDlg::ActivationDlg(QWidget* parent, Qt::WindowFlags flags)
    : ExtendDialog(parent, flags, 1)
{
}

ActivationDlg::~ActivationDlg() = default;

void ActivationDlg::Instantiate(ActivationWizard* wizard)
{
    m_pWizard = wizard;
}

void ActivationDlg::closeEvent(QCloseEvent* event)
{
    // The wizard closes the window itself, after it has ended what runs.
    event->ignore();
    if (m_pWizard)
        m_pWizard->onCancelButtonClicked();
}

void ActivationDlg::reject()
{
    if (m_pWizard)
        m_pWizard->onCancelButtonClicked();
}
