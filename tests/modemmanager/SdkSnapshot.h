// What the SDK's queries answer about the current device, one "key=value"
// line each, as a host would read them: shared by the tests and by the probe
// that reads them in a process of its own. -1 stands for a query that failed.
#ifndef TESTS_SDKSNAPSHOT_H
#define TESTS_SDKSNAPSHOT_H

#include "OrvaSdk.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstring>

// The list is not initialised, so nDevNum is read only after success. That keeps "no device" (0)
// apart from "the query failed" (-1).
inline int sdkDeviceCount()
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    return ORVA_DevSrv_GetAvailableDeviceList(&list) == ORVA_ERROR_SUCCESS ? list.nDevNum : -1;
}

// Asks each query on its own: one that fails puts -1 on its line and the others still run. The
// result therefore has the same ten lines in the same order whatever fails, and two snapshots can
// be compared line by line.
inline QStringList sdkSnapshot()
{
    const QString failed = QStringLiteral("-1");
    QStringList lines;
    lines << QStringLiteral("listed=%1").arg(sdkDeviceCount());

    char name[ORVA_DEVICE_NAME_BUFFER] = {};
    lines << QStringLiteral("name=") +
                 (ORVA_DevSrv_GetDeviceName(name) == ORVA_ERROR_SUCCESS ? QString::fromUtf8(name) : failed);

    int32_t pin = 0;
    unsigned char satisfied = 0, reserved = 0, remaining = 0;
    // Reads status/satisfied/remaining; the reserved byte is left out. The bytes go in as numbers,
    // so three attempts left read "3".
    lines << QStringLiteral("pin=") +
                 (ORVA_DevSrv_GetPinStatus(0, &pin, &satisfied, &reserved, &remaining) == ORVA_ERROR_SUCCESS
                      ? QStringLiteral("%1/%2/%3").arg(pin).arg(satisfied).arg(remaining)
                      : failed);

    int32_t sim = 0;
    lines << QStringLiteral("sim=") +
                 (ORVA_DevSrv_GetSimStatus(&sim) == ORVA_ERROR_SUCCESS ? QString::number(sim) : failed);

    char imsi[ORVA_IMSI_BUFFER] = {};
    lines << QStringLiteral("imsi=") +
                 (ORVA_DevSrv_GetImsiInfo(imsi) == ORVA_ERROR_SUCCESS ? QString::fromLatin1(imsi) : failed);

    ORVA_ST_GID_INFO gid;
    memset(&gid, 0, sizeof gid);
    // A SIM without group identifiers gives "gid=/" when the query succeeds, which differs from
    // the "gid=-1" of a failed one.
    lines << QStringLiteral("gid=") +
                 (ORVA_DevSrv_GetGID(&gid) == ORVA_ERROR_SUCCESS
                      ? QString::fromLatin1(gid.szGID1) + QLatin1Char('/') + QString::fromLatin1(gid.szGID2)
                      : failed);

    ORVA_EN_PRODUCT_TYPE product = PRODUCT_TYPE_UNKNOWN;
    lines << QStringLiteral("product=") + (ORVA_DevSrv_GetProductType(&product) == ORVA_ERROR_SUCCESS
                                               ? QString::number(product)
                                               : failed);

    ORVA_ST_RF_SWITCH_INFO rf;
    memset(&rf, 0, sizeof rf);
    // Reports nRFState alone; the software switch field is not part of the snapshot.
    lines << QStringLiteral("rf=") +
                 (ORVA_DevSrv_GetRFSwitch(&rf) == ORVA_ERROR_SUCCESS ? QString::number(rf.nRFState) : failed);

    int32_t ota = 0;
    lines << QStringLiteral("ota=") +
                 (ORVA_DevSrv_GetOTAActStatus(&ota) == ORVA_ERROR_SUCCESS ? QString::number(ota) : failed);

    ORVA_ST_ESN_INFO esn;
    memset(&esn, 0, sizeof esn);
    // Joined like the GIDs: both parts are present on success, even when one is empty.
    lines << QStringLiteral("esn=") +
                 (ORVA_DevSrv_GetESN(&esn) == ORVA_ERROR_SUCCESS
                      ? QString::fromLatin1(esn.szESN) + QLatin1Char('/') + QString::fromLatin1(esn.szMEID)
                      : failed);
    return lines;
}

#endif // TESTS_SDKSNAPSHOT_H
