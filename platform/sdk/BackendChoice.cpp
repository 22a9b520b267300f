/*
 * Reads the environment on the first call and keeps the outcome for the life of the process. Both
 * forwarding() and symbol() go through choice(), so whichever runs first settles the backend and
 * loads its library, and later changes to the variables have no effect. A backend that was asked
 * for but is unknown or cannot be loaded still counts as forwarding, with a null library, so
 * symbol() then answers null for each name.
 */
#include "BackendChoice.h"

#include "Simulator.h"

#include <QtCore/QByteArray>
#include <QtCore/QFileInfo>

#include <dlfcn.h>
#include <mutex>

namespace OrvaSim {
namespace BackendChoice {

namespace {

struct Choice
{
    bool forwarding = false;
    void* library = nullptr;
};

QByteArray libraryPath()
{
    const QByteArray given = qgetenv("ORVA_SDK_BACKEND_LIBRARY");
    if (!given.isEmpty())
        return given;
    Dl_info info{};
    // dladdr names the file this code was loaded from, and the backend is looked for in that
    // directory; without an answer the bare file name is left to the loader's search path.
    if (dladdr(reinterpret_cast<void*>(&forwarding), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath().toLocal8Bit() +
               "/liborvasdk-modemmanager.so";
    return QByteArrayLiteral("liborvasdk-modemmanager.so");
}

const Choice& choice()
{
    static Choice chosen;
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray name = qgetenv("ORVA_SDK_BACKEND");
        if (name.isEmpty() || name == "simulator")
            return;
        chosen.forwarding = true;
        if (name != "modemmanager") {
            qCWarning(lcOrvaSim) << "unknown SDK backend" << name << "(expected simulator or modemmanager):"
                                 << "every SDK call fails";
            return;
        }
        const QByteArray path = libraryPath();
        chosen.library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!chosen.library)
            qCWarning(lcOrvaSim) << "cannot load the ModemManager backend:" << dlerror()
                                 << "- every SDK call fails";
        else
            qCInfo(lcOrvaSim) << "SDK calls go to the ModemManager backend" << path;
    });
    return chosen;
}

} // namespace

bool forwarding()
{
    return choice().forwarding;
}

void* symbol(const char* name)
{
    void* library = choice().library;
    return library ? dlsym(library, name) : nullptr;
}

} // namespace BackendChoice
} // namespace OrvaSim
