/*
 * Supplies the tour's parts with label texts, the simulator's card and event counts, and with
 * tasks made out of other tasks. Label texts go from pluginText() through attemptsPrefix() to
 * attemptsText(). Composed tasks come from run(), whose result follows the same
 * empty-means-success rule as its operands, so they can be nested.
 */
#include "DemoTourSteps.h"

#include "Change.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace DemoTourSteps {

const char kPluginContext[] = "DeviceMgrUIPlugin";
const char kInfoDialog[] = "DeviceMgrUI_dialogInfoDlg";
const char kChooser[] = "ChooseDevice_ExtendedDlg";
const char kMessageBox[] = "QMessageBox";

const char kPinRemain[] = "IDS_MAINFRM_PIN_REMAIN_PROMPT";
const CodeDialog kVerifyPin = {"DeviceMgrUI_VerifyPINDlg",   "DeviceMgrUI_VerifyeditPINText",
                               "DeviceMgrUI_VerifyPINO",     nullptr,
                               "DeviceMgrUI_VerifyPINTimes", kPinRemain};
const char kPin[] = "1234";

QString pluginText(const char* key)
{
    return Change::tr(QLatin1String(key), QLatin1String(kPluginContext));
}

// A text without "%d" gives an empty prefix, and attemptsText() is then the bare number. "Left:
// %d" with 3 gives "Left: 3".
QString attemptsPrefix(const char* key)
{
    const QString text = pluginText(key);
    const int at = text.indexOf(QLatin1String("%d"));
    return at < 0 ? QString() : text.left(at);
}

QString attemptsText(const char* key, int count)
{
    return attemptsPrefix(key) + QString::number(count);
}

OrvaSim::DeviceModel card()
{
    return OrvaSim::hasCurrentDevice() ? OrvaSim::currentDevice() : OrvaSim::DeviceModel();
}

int deliveredCount(int code)
{
    int count = 0;
    for (const auto& event : OrvaSim::deliveredEvents()) {
        if (event.second == code)
            ++count;
    }
    return count;
}

namespace {

Task run(std::initializer_list<Task> tasks, bool stopAtFailure)
{
    // The tasks are copied into the closure because the initializer list's array ends with the
    // caller's expression, while the returned task runs later.
    return [tasks = QList<Task>(tasks), stopAtFailure]() -> QString {
        QStringList problems;
        for (const Task& task : tasks) {
            const QString problem = task();
            if (problem.isEmpty())
                continue;
            problems << problem;
            if (stopAtFailure)
                break;
        }
        return problems.join(QStringLiteral("; "));
    };
}

} // namespace

Task all(std::initializer_list<Task> tasks)
{
    return run(tasks, false);
}

Task untilFailure(std::initializer_list<Task> tasks)
{
    return run(tasks, true);
}

Task nothingMore()
{
    return [] { return QString(); };
}

} // namespace DemoTourSteps
