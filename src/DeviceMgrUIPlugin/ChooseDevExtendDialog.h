// The window of the choose-device dialog: the host's dialog under a type of
// its own, so that style sheets and tests can tell it apart.
#ifndef CHOOSEDEVEXTENDDIALOG_H
#define CHOOSEDEVEXTENDDIALOG_H

#include "ExtendDialog.h"

class ChooseDevExtendDialog : public ExtendDialog
{
    Q_OBJECT

public:
    using ExtendDialog::ExtendDialog;
};

#endif // CHOOSEDEVEXTENDDIALOG_H
