// Run-time choice of the SDK's backend. By default the ORVA_ functions
// answer from the simulated cards; with ORVA_SDK_BACKEND=modemmanager every
// one of them is handed to the ModemManager backend library, loaded on first
// use from ORVA_SDK_BACKEND_LIBRARY or from beside this library. The plugin
// is not rebuilt: it keeps calling the same functions.
#ifndef ORVASIM_BACKENDCHOICE_H
#define ORVASIM_BACKENDCHOICE_H

#include "OrvaSdk.h"

namespace OrvaSim {
namespace BackendChoice {

// True when another backend answers the ORVA_ functions.
bool forwarding();
// That backend's function of this name; null when it could not be loaded.
void* symbol(const char* name);

} // namespace BackendChoice
} // namespace OrvaSim

// First line of each ORVA_ function: hands the call on when another backend
// was chosen; a backend that could not be loaded fails every call rather
// than letting the simulated card answer in its place.
#define ORVASIM_FORWARD(function, ...)                                                                       \
    do {                                                                                                     \
        if (OrvaSim::BackendChoice::forwarding()) {                                                          \
            const auto forward =                                                                             \
                reinterpret_cast<decltype(&function)>(OrvaSim::BackendChoice::symbol(#function));            \
            return forward ? forward(__VA_ARGS__) : ORVA_ERROR_FAILED;                                       \
        }                                                                                                    \
    } while (false)

#endif // ORVASIM_BACKENDCHOICE_H
