// Accessible names and keyboard order for the code dialogs. A screen reader
// names a code entry by its prompt ("PIN", "New PIN") and reads the attempts
// as its description; the names follow the texts, so the dialogs set them
// again whenever they set their texts (a new language, a prompt for another
// code). The names come from the widgets' texts only, never from an entry's
// content. GUI thread only.
#ifndef DIALOGACCESSIBILITY_H
#define DIALOGACCESSIBILITY_H

#include "DialogFit.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <initializer_list>

namespace DeviceMgr {

// A widget's text as a name: without its mnemonic marks ("&&" stays one
// '&') and without the colon that ends a prompt.
inline QString nameOfText(const QString& text)
{
    QString name;
    name.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                name.append(text.at(++i));
            continue;
        }
        name.append(text.at(i));
    }
    name = name.trimmed();
    // The ASCII colon and the full-width one of CJK texts.
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name = name.left(name.size() - 1).trimmed();
    return name;
}

// Names every label, the entry a label is the buddy of, and every push
// button of the dialog after their current texts.
inline void nameByTexts(QWidget* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        const QString name = nameOfText(label->text());
        label->setAccessibleName(name);
        if (QWidget* buddy = label->buddy())
            buddy->setAccessibleName(name);
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        button->setAccessibleName(nameOfText(button->text()));
}

// Tab moves through the widgets in the order given (the entries in reading
// order, then OK, then Cancel).
inline void chainTabOrder(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// After a dialog's texts were set again (a new language): its buttons fit
// their new texts at the design's size or more, the names follow the texts,
// and the dialog fits its content.
inline void retextDialog(QWidget* dialog, std::initializer_list<QPushButton*> buttons,
                         const QSize& buttonDesign)
{
    for (QPushButton* button : buttons) {
        if (button)
            fitFixed(button, buttonDesign);
    }
    nameByTexts(dialog);
    refitDialog(dialog);
}

} // namespace DeviceMgr

#endif // DIALOGACCESSIBILITY_H
