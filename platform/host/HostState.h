// State shared by the pieces of the host-framework stand-in: the call log,
// the message-box records and scripted answers, the settings file and the
// host flags. Private to the library; HostControl.h is the public face.
#ifndef HOSTSTUB_HOSTSTATE_H
#define HOSTSTUB_HOSTSTATE_H

#include "HostControl.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcHost)

namespace HostStub {
namespace detail {

void recordCall(const QString& service, const QString& operation, const QVariantList& args = QVariantList());

struct ScriptedAnswer
{
    int button = -2;
    std::function<void(QMessageBox*)> whileOpen;
};

// Takes the oldest queued answer; false when none is queued.
bool takeMessageBoxAnswer(ScriptedAnswer* answer);

// Returns an id under which the result is filled in later; a record that was
// cleared meanwhile is simply not found again.
quint64 addMessageBoxRecord(const MessageBoxRecord& record);
void setMessageBoxResult(quint64 id, int result);

QString settingsPath();

void resetFlags();
void resetContainer();

} // namespace detail
} // namespace HostStub

#endif // HOSTSTUB_HOSTSTATE_H
