// Dialog of the verify-PIN and PUK entry: it asks the user before it lets
// itself be closed, unless code closes it on its own account.
#ifndef SIMDLG_H
#define SIMDLG_H

#include "ExtendDialog.h"

#include <QtCore/QPointer>

class SimDlg : public ExtendDialog
{
    Q_OBJECT

public:
    using ExtendDialog::ExtendDialog;

    bool m_bShowErrPopup = true;
    bool m_bErrPopupShown = false;
    bool m_bOkCancelPopup = false;
    QDialog* m_pErrPopup = nullptr;
};

#endif // SIMDLG_H
