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
    ~SimDlg() override;

    bool m_bShowErrPopup = true;
    bool m_bErrPopupShown = false;
    bool m_bOkCancelPopup = false;
    // The close question while it is open; the host's ShowMessage sets it
    // and clears it again.
    QDialog* m_pErrPopup = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    void reject() override;
    // Code closes the dialog on its own account: no question, and its open
    // question goes too. Off the screen at once also while the dialog's own
    // close waits for that question, when Qt ignores a second close().
    void closeWithoutQuestion();

private:
    // Asks whether to give up the entry; the answer of ShowMessage. Sets
    // *alive to false when this dialog was deleted while the question ran.
    int askCancel(bool* alive);
    // Lets the close through to the host's dialog, which announces it.
    void acceptClose(QCloseEvent* event);
    // A close that code asked for (closeWithoutQuestion) goes through.
    void acceptCloseByCode(QCloseEvent* event);
};

#endif // SIMDLG_H
