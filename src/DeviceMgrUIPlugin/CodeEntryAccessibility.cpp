#include "CodeEntryAccessibility.h"

#include <QtCore/QObject>
#include <QtGui/QAccessible>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>

namespace DeviceMgr {

namespace {

// The handler installed before this one (usually none: the platform's bridge),
// and how many code entries need the mask. GUI thread only, as every
// accessibility update is.
QAccessible::UpdateHandler s_previous = nullptr;
int s_entries = 0;
bool s_installed = false;

void maskingHandler(QAccessibleEvent* event);

bool hidesItsText(const QObject* object)
{
    const auto* entry = qobject_cast<const QLineEdit*>(object);
    return entry && entry->echoMode() != QLineEdit::Normal;
}

QString masked(const QLineEdit* entry, const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar mask(entry->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, entry));
    return QString(text.size(), mask.isNull() ? QChar(0x2022) : mask);
}

// Hands an event on as it would have gone without this handler.
void forward(QAccessibleEvent* event)
{
    if (s_previous) {
        s_previous(event);
        return;
    }
    // Without a handler Qt gives the event to the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&maskingHandler);
}

void maskingHandler(QAccessibleEvent* event)
{
    QObject* object = event->object();
    if (!hidesItsText(object)) {
        forward(event);
        return;
    }
    const auto* entry = static_cast<const QLineEdit*>(object);
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent safe(object, insert->changePosition(), masked(entry, insert->textInserted()));
        safe.setCursorPosition(insert->cursorPosition());
        forward(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(object, remove->changePosition(), masked(entry, remove->textRemoved()));
        safe.setCursorPosition(remove->cursorPosition());
        forward(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent safe(object, update->changePosition(), masked(entry, update->textRemoved()),
                                        masked(entry, update->textInserted()));
        safe.setCursorPosition(update->cursorPosition());
        forward(&safe);
        return;
    }
    case QAccessible::ValueChanged:
        // An entry's value is its text: a hidden one has none to report.
        return;
    default:
        forward(event);
        return;
    }
}

void release()
{
    if (--s_entries > 0 || !s_installed)
        return;
    // Put the earlier handler back, unless another one was installed over
    // this one since (it forwards to this one, which must then stay).
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(s_previous);
    if (current != &maskingHandler) {
        QAccessible::installUpdateHandler(current);
        return;
    }
    s_installed = false;
    s_previous = nullptr;
}

} // namespace

void maskCodeInAccessibilityEvents(QLineEdit* entry)
{
    if (!entry)
        return;
    if (!s_installed) {
        s_previous = QAccessible::installUpdateHandler(&maskingHandler);
        s_installed = true;
    }
    ++s_entries;
    QObject::connect(entry, &QObject::destroyed, [] { release(); });
}

} // namespace DeviceMgr
