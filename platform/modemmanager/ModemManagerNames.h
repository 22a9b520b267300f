// ModemManager's D-Bus names and the values of its enumerations that the
// backend reads (ModemManager 1.x API, stable since 1.0).
#ifndef ORVAMM_MODEMMANAGERNAMES_H
#define ORVAMM_MODEMMANAGERNAMES_H

#include <QtCore/QString>

namespace OrvaMm {

inline const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
inline const QString kManagerPath = QStringLiteral("/org/freedesktop/ModemManager1");
inline const QString kModemIface = QStringLiteral("org.freedesktop.ModemManager1.Modem");
inline const QString kModem3gppIface = QStringLiteral("org.freedesktop.ModemManager1.Modem.Modem3gpp");
inline const QString kModemCdmaIface = QStringLiteral("org.freedesktop.ModemManager1.Modem.ModemCdma");
inline const QString kSimIface = QStringLiteral("org.freedesktop.ModemManager1.Sim");
inline const QString kPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kObjectManagerIface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
// The start of a full error name: with "Core.Unsupported" appended it is what SetOffline compares
// a reply's errorName with.
inline const QString kErrorPrefix = QStringLiteral("org.freedesktop.ModemManager1.Error.");

// MMModemState
enum ModemState {
    // The one negative value, which is why Modem::state is a signed int.
    StateFailed = -1,
    StateUnknown = 0,
    StateInitializing = 1,
    StateLocked = 2,
    StateDisabled = 3,
    StateDisabling = 4,
    StateEnabling = 5,
    StateEnabled = 6,
};

// MMModemStateFailedReason
enum FailedReason { FailedNone = 0, FailedUnknown = 1, FailedSimMissing = 2, FailedSimError = 3 };

// MMModemLock
enum Lock {
    // Compared with Modem::unlockRequired and passed to Modem::retry to pick a lock's attempt
    // count. The numbers are ModemManager's own and must not be renumbered. Unknown and none
    // differ: with LockUnknown GetPinStatus fails, with LockNone it can report a ready SIM.
    LockUnknown = 0,
    LockNone = 1,
    LockSimPin = 2,
    LockSimPin2 = 3,
    LockSimPuk = 4,
    LockSimPuk2 = 5,
    LockPhSpPin = 6,
    LockPhSpPuk = 7,
    LockPhNetPin = 8,
    LockPhNetPuk = 9,
    LockPhSimPin = 10,
    LockPhCorpPin = 11,
    LockPhCorpPuk = 12,
    LockPhFsimPin = 13,
    LockPhFsimPuk = 14,
    LockPhNetSubPin = 15,
    LockPhNetSubPuk = 16,
};

// MMModem3gppFacility
enum Facility : unsigned {
    // Bits of one mask, tested with &: facilityLocks of 17 (1 + 16) means that both the SIM PIN
    // protection and the network personalisation are on.
    FacilitySim = 1u << 0,
    FacilityNetworkPersonalisation = 1u << 4,
    FacilityNetworkSubsetPersonalisation = 1u << 5,
    FacilityProviderPersonalisation = 1u << 6,
    FacilityCorporatePersonalisation = 1u << 7,
};

// MMModemCapability
enum Capability : unsigned {
    // Bits as well: a modem with both GsmUmts and Lte reports 4 + 8 = 12, so a test for equality
    // with one of them would miss it.
    CapabilityCdmaEvdo = 1u << 1,
    CapabilityGsmUmts = 1u << 2,
    CapabilityLte = 1u << 3
};

// MMModemPowerState
enum PowerState { PowerOff = 1, PowerLow = 2, PowerOn = 3 };

// MMModem3gppPacketServiceState
enum PacketServiceState { PacketDetached = 1, PacketAttached = 2 };

// MMModemCdmaActivationState
enum CdmaActivation { CdmaActivated = 4 };

} // namespace OrvaMm

#endif // ORVAMM_MODEMMANAGERNAMES_H
