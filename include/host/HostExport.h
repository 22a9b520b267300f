/*
 * Exports the host framework's classes when HOSTFW_BUILD is defined, and imports them otherwise.
 */
#ifndef HOST_HOSTEXPORT_H
#define HOST_HOSTEXPORT_H

#include <QtCore/QtGlobal>

#if defined(HOSTFW_BUILD)
#define HOSTFW_EXPORT Q_DECL_EXPORT
#else
#define HOSTFW_EXPORT Q_DECL_IMPORT
#endif

#endif // HOST_HOSTEXPORT_H
