// Line edit with the host's style.
#ifndef HOST_EXTENDLINEEDIT_H
#define HOST_EXTENDLINEEDIT_H

#include "HostExport.h"

#include <QtWidgets/QLineEdit>

class HOSTFW_EXPORT ExtendLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ExtendLineEdit(QWidget* parent = nullptr);
    ~ExtendLineEdit() override;
};

#endif // HOST_EXTENDLINEEDIT_H
