// The host's settings store behind CommonUtils::GetSettings/SetSettings and
// HostStub::flushSettings. Private to the library.
#ifndef HOSTSTUB_SETTINGSSTORE_H
#define HOSTSTUB_SETTINGSSTORE_H

#include <QtCore/QString>

namespace HostStub {
namespace detail {

// The value of a setting as GetSettings answers it.
QString settingValue(const QString& path, const QString& key);
// In the file when it returns, unless the file cannot be written (warned).
void setSettingValue(const QString& path, const QString& key, const QString& value);
// Writes what was refused before and forces every written file to the disk.
bool flushSettingsStore();

} // namespace detail
} // namespace HostStub

#endif // HOSTSTUB_SETTINGSSTORE_H
