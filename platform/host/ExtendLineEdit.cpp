/*
 * Passes the parent to QLineEdit and adds no further behaviour.
 */
#include "ExtendLineEdit.h"

ExtendLineEdit::ExtendLineEdit(QWidget* parent) : QLineEdit(parent) {}

ExtendLineEdit::~ExtendLineEdit() = default;
