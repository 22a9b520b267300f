// Sizes for the plugin's dialogs and their widgets that follow their text.
// Each dialog was designed with pixel sizes for one font; these helpers keep
// such a size where the text fits in it and give the text what it needs where
// it does not (a longer translation, a larger font), so that nothing is cut.
// Called by the dialogs' builders on the GUI thread, once the texts are set.
#ifndef DIALOGFIT_H
#define DIALOGFIT_H

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QVariant>
#include <QtWidgets/QAbstractButton>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <utility>

namespace DeviceMgr {

// What a line edit needs to show its longest entry: maxLength characters
// (dots where the echo hides them) beside the frame and margins that its own
// size hint adds around 17 'x'.
inline QSize entryTextNeed(const QLineEdit* edit)
{
    const QFontMetrics metrics(edit->font());
    const int chrome = edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    const int length = qBound(1, edit->maxLength(), 64);
    QString sample(length, QLatin1Char('0'));
    if (edit->echoMode() == QLineEdit::Password || edit->echoMode() == QLineEdit::PasswordEchoOnEdit)
        sample.fill(QChar(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit)));
    // One more pixel for the cursor after the last character.
    return {metrics.horizontalAdvance(sample) + chrome + 1, edit->sizeHint().height()};
}

// What a push button needs to show its text: the style's size for it, less
// the floor some styles put under the width of every text button.
inline QSize buttonTextNeed(const QPushButton* button)
{
    QSize need = button->sizeHint();
    const QStyle* style = button->style();
    const int chrome =
        style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) +
        (button->autoDefault() ? 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button)
                               : 0);
    const int text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    need.setWidth(qMin(need.width(), text + chrome));
    return need;
}

// A widget that the design gave a fixed size: that size, or what its text
// needs where that is more. It keeps to it in its layout.
inline void fitFixed(QWidget* widget, const QSize& design)
{
    QSize need = widget->minimumSizeHint();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        need =
            edit->echoMode() == QLineEdit::Normal ? QSize(0, edit->sizeHint().height()) : entryTextNeed(edit);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        need = buttonTextNeed(button);
    widget->setFixedSize(design.expandedTo(need));
}

// A widget that the design gave a minimum size (a text block): at least that,
// and as much more as its text needs; it may grow with its dialog.
inline void fitAtLeast(QWidget* widget, const QSize& design)
{
    widget->setMinimumSize(design.expandedTo(widget->minimumSizeHint()));
}

constexpr const char* kDesignSize = "DeviceMgr_designSize";

// A word-wrapped label with a short text (a prompt of up to 32 characters)
// keeps it on one line, where Qt's own hint would break it into two narrow
// ones. A longer text wraps at the width the design gave the label, or at
// about 40 characters.
inline void keepShortTextOnOneLine(QWidget* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->wordWrap())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        const int line = metrics.horizontalAdvance(label->text()) + 2 * label->margin() + 1;
        if (label->text().length() <= 32) {
            // The width at which the label's own wrapping keeps one line,
            // which for some scripts is a little more than the advance.
            int width = qMax(label->minimumWidth(), line);
            for (int step = 0;
                 step < 8 && metrics.boundingRect(QRect(0, 0, width - 2 * label->margin(), 100000),
                                                  Qt::TextWordWrap, label->text())
                                     .height() >= 2 * metrics.lineSpacing();
                 ++step)
                width += metrics.averageCharWidth();
            label->setMinimumWidth(width);
        } else if (label->minimumWidth() == 0)
            label->setMinimumWidth(qMin(line, 40 * metrics.averageCharWidth()));
    }
}

// A word-wrapped label that its layout gave fewer lines than its text takes
// at the width it got (a layout that sizes it by its hint at another width)
// asks for the height it needs.
inline void keepWrappedLinesVisible(QWidget* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisibleTo(dialog) || label->width() <= 0)
            continue;
        const int need = label->heightForWidth(label->width());
        if (label->height() < need)
            label->setMinimumHeight(need);
    }
}

// Lays out the dialog from its innermost layouts outwards now, so that each
// level sees its content's new sizes (otherwise they reach the outer levels
// only once the posted layout requests are handled).
inline void activateLayouts(QWidget* dialog)
{
    QList<QWidget*> inner;
    for (QWidget* widget : dialog->findChildren<QWidget*>())
        if (widget->layout())
            inner << widget;
    const auto depth = [dialog](const QWidget* widget) {
        int levels = 0;
        for (; widget && widget != dialog; widget = widget->parentWidget())
            ++levels;
        return levels;
    };
    std::stable_sort(inner.begin(), inner.end(),
                     [&depth](const QWidget* a, const QWidget* b) { return depth(a) > depth(b); });
    for (QWidget* widget : qAsConst(inner)) {
        widget->layout()->activate();
        widget->updateGeometry();
    }
    if (QLayout* layout = dialog->layout())
        layout->activate();
}

// The size the dialog's content asks for, and never less than the design's.
inline QSize dialogNeed(QWidget* dialog, const QSize& design)
{
    keepShortTextOnOneLine(dialog);
    activateLayouts(dialog);
    keepWrappedLinesVisible(dialog);
    activateLayouts(dialog);
    QSize size = design.expandedTo(dialog->sizeHint()).expandedTo(dialog->minimumSizeHint());
    if (dialog->hasHeightForWidth())
        size.setHeight(qMax(size.height(), dialog->heightForWidth(size.width())));
    return size;
}

constexpr const char* kDescribedBy = "DeviceMgr_describedBy";

// A code entry that a screen reader announces with its attempts: the label's
// text is the entry's accessible description, kept current by the dialog's
// DialogGrowth (a label's new text always asks its dialog for a new layout).
inline void describeByLabel(QWidget* entry, QLabel* attempts)
{
    entry->setProperty(kDescribedBy, QVariant::fromValue(static_cast<QObject*>(attempts)));
    entry->setAccessibleDescription(attempts->text());
}

inline void updateDescriptions(QWidget* dialog)
{
    for (QWidget* entry : dialog->findChildren<QWidget*>()) {
        const QVariant by = entry->property(kDescribedBy);
        if (!by.isValid())
            continue;
        if (auto* label = qobject_cast<QLabel*>(by.value<QObject*>())) {
            if (entry->accessibleDescription() != label->text())
                entry->setAccessibleDescription(label->text());
        }
    }
}

// Drops the layout requests posted to the dialog and its laid-out widgets,
// once all their layouts were activated (as QMessageBox does after its fit).
inline void dropLayoutRequests(QWidget* dialog)
{
    QCoreApplication::removePostedEvents(dialog, QEvent::LayoutRequest);
    for (QWidget* widget : dialog->findChildren<QWidget*>())
        if (widget->layout())
            QCoreApplication::removePostedEvents(widget, QEvent::LayoutRequest);
}

// Grows a fitted dialog when a text in it changes and needs more room (the
// attempts, a prompt for another code, a new language), and keeps the code
// entries' descriptions in step with their attempts labels.
class DialogGrowth : public QObject
{
public:
    explicit DialogGrowth(QWidget* dialog) : QObject(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && !m_busy) {
            auto* dialog = static_cast<QWidget*>(watched);
            m_busy = true;
            updateDescriptions(dialog);
            const QSize need = dialogNeed(dialog, dialog->property(kDesignSize).toSize());
            if (!dialog->size().expandedTo(need).isEmpty() &&
                dialog->size() != dialog->size().expandedTo(need))
                dialog->resize(dialog->size().expandedTo(need));
            // The fit laid out every level itself; the requests that its own
            // work posted (each inner layout it activated asks again) would
            // only start the next fit, and that one the next, for ever.
            dropLayoutRequests(dialog);
            m_busy = false;
        }
        return false;
    }

private:
    bool m_busy = false;
};

// A dialog with a layout: the design's size where its content fits, else the
// size its content asks for. The layout keeps the dialog from becoming
// smaller than its texts need, and the dialog grows when a text grows.
inline void fitDialog(QWidget* dialog, const QSize& design)
{
    if (!dialog->property(kDesignSize).isValid())
        new DialogGrowth(dialog);
    dialog->setProperty(kDesignSize, design);
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dialog->resize(dialogNeed(dialog, design));
}

constexpr const char* kFixedDialog = "DeviceMgr_fixedDialog";

// A dialog that the design gave a fixed size: fitted as above and then held
// at that size, so that the user cannot resize it. Its texts' growth does
// not move it: refit it after each new text.
inline void fitFixedDialog(QWidget* dialog, const QSize& design)
{
    dialog->setProperty(kFixedDialog, true);
    if (!dialog->property(kDesignSize).isValid())
        new DialogGrowth(dialog);
    dialog->setProperty(kDesignSize, design);
    // Laid out at the design's size first, so that the wrapped texts ask for
    // the lines they take there, not at an earlier text's width.
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dialog->setFixedSize(design);
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->wordWrap())
            label->setMinimumHeight(0);
    activateLayouts(dialog);
    QSize need = dialogNeed(dialog, design);
    // A wrapped text takes the lines it needs at the width it gets, not the
    // taller shape its own size hint would choose.
    if (dialog->hasHeightForWidth())
        need.setHeight(std::max(
            {design.height(), dialog->minimumSizeHint().height(), dialog->heightForWidth(need.width())}));
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // From the need itself: a shown window may take a new size only later.
    dialog->setFixedSize(need);
}

// The same again after the dialog's texts were reset: it may also shrink.
inline void refitDialog(QWidget* dialog)
{
    const QVariant design = dialog->property(kDesignSize);
    if (!design.isValid())
        return;
    if (dialog->property(kFixedDialog).toBool())
        fitFixedDialog(dialog, design.toSize());
    else
        fitDialog(dialog, design.toSize());
}

// A text as a screen reader should say it: without the '&' that marks a
// mnemonic ("&&" stands for one '&').
inline QString spokenText(const QString& text)
{
    QString spoken;
    spoken.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        spoken += text.at(i);
    }
    return spoken;
}

// Explicit accessible names for a dialog's controls from their texts as
// they are now: each label and button by its text, an entry by the label
// whose buddy it is. Called again after the texts change (a new language).
inline void nameControlsByTexts(QWidget* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        const QString name = spokenText(label->text());
        if (label->accessibleName() != name)
            label->setAccessibleName(name);
        if (QWidget* buddy = label->buddy())
            buddy->setAccessibleName(name);
    }
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        const QString name = spokenText(button->text());
        if (!name.isEmpty() && button->accessibleName() != name)
            button->setAccessibleName(name);
    }
}

// Runs `apply` whenever the application's language changes while `dialog`
// exists (the change reaches each window as a LanguageChange event).
template <typename Apply> class LanguageFollower : public QObject
{
public:
    LanguageFollower(QWidget* dialog, Apply apply) : QObject(dialog), m_apply(std::move(apply))
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            m_apply();
        return false;
    }

private:
    Apply m_apply;
};

template <typename Apply> inline void followLanguage(QWidget* dialog, Apply apply)
{
    new LanguageFollower<Apply>(dialog, std::move(apply));
}

} // namespace DeviceMgr

#endif // DIALOGFIT_H
