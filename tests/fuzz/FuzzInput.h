// What every file-reader fuzz target shares: a quiet log, and the input
// written to the file the reader under test opens, so that the reader's own
// code runs from its first step (size check, text mode, XML or JSON).
#ifndef TESTS_FUZZ_FUZZINPUT_H
#define TESTS_FUZZ_FUZZINPUT_H

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzInput {

// The readers trace every step and warn of every malformed file: written
// out, that costs more than the reading.
inline void silenceLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// A folder of this process, removed when it ends.
inline const QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir;
}

// `relative` inside the scratch folder, with its folders made.
inline QString scratchFile(const QString& relative)
{
    const QString path = scratch().filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        std::abort();
    return path;
}

inline void writeFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (size > 0 && file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
}

} // namespace FuzzInput

#endif // TESTS_FUZZ_FUZZINPUT_H
