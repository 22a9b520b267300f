// Control side of the device SDK stand-in, for the demo host and the tests.
// The stand-in models one or more attached data cards and answers the ORVA_
// functions of include/sdk/OrvaSdk.h as such a card would; events reach the
// registered callbacks from the stand-in's own event thread.
//
// Every function here is thread-safe. Not part of include/sdk: the plugin
// never sees it.
#ifndef ORVASIM_SDKCONTROL_H
#define ORVASIM_SDKCONTROL_H

#include "OrvaSdk.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <initializer_list>

#if defined(ORVA_SDK_BUILD)
#define ORVASIM_EXPORT __attribute__((visibility("default")))
#else
#define ORVASIM_EXPORT
#endif

namespace OrvaSim {

// One data card. Codes are held only here; the stand-in never traces them.
struct DeviceModel
{
    // identity
    QString name = QStringLiteral("Orva E160");
    int port = 3;
    int protocol = 0;
    int productType = PRODUCT_TYPE_WCDMA;
    int deviceStatus = DEVICE_STATUS_AVAILABLE; // while attached and initialised

    // card
    int simStatus = SIM_STATE_VALID;
    int simType = 0;
    QString imsi = QStringLiteral("262019876543210");
    QByteArray gid1;   // raw bytes
    QByteArray gid2;
    bool multiMode = false;
    QList<int> cardModes;
    int currentCardMode = CARD_MODE_AUTO;

    // PIN and PUK
    QString pin = QStringLiteral("1234");
    bool pinEnabled = false;   // protection on
    bool pinVerified = false;  // satisfied since the card was powered
    int pinAttempts = 3;
    QString puk = QStringLiteral("12345678");
    int pukAttempts = 10;      // 0 with the PIN blocked: the SIM is dead for good
    bool unblockNeedsPrivilege = false; // ORVA_DevSrv_UnblockPin answers 6000

    // network (card) lock
    bool cardLocked = false;
    QString cardLockCode = QStringLiteral("87654321");
    int cardLockAttempts = 5;  // 0 while locked: dead-locked

    // radio, offline, packet service
    int rfState = 1;           // 1 on, 0 off
    bool rfSoftwareSwitch = true;
    int rfHardwareSwitch = 1;
    bool offline = false;
    bool psAttached = true;

    // CDMA activation
    int otaActStatus = OTA_ACT_STATUS_ACTIVATED;
    // reported during over-the-air activation; built without an initializer
    // list, which gcc 12 reports as a dangling pointer once inlined
    QList<int> otaStates = QList<int>() << 1 << 3 << 6 << 7;
    // The over-the-air call starts and then waits: the states and the end
    // of call come one by one from sendOtaState and endOtaCall, so that a
    // person or a test can act while the call runs. otaStates is then unused.
    bool otaHoldCall = false;
    int otkslStatus = OTKSL_STATUS_PROGRAMMABLE;
    QString msl = QStringLiteral("123456");
    QString otksl = QStringLiteral("654321");
    int otkslAttempts = 5;
    QString esn = QStringLiteral("80A1B2C3");
    QString meid = QStringLiteral("A0000012345678");
    QByteArray prl;
    QString mdn, min, sid;

    // fingerprint lock
    bool fpLocked = false;
};

// Reads a device preset (a small JSON object whose keys are the field names
// of DeviceModel; gid1 and gid2 as hexadecimal text). On failure returns
// false and sets *error to a message that names the file and what is wrong;
// *device is then unchanged.
ORVASIM_EXPORT bool loadPreset(const QString& file, DeviceModel* device, QString* error);
// The same, and *warnings (when given) receives one line for each value
// that loads but lies outside what a card reports (a port, an attempt count
// or a SIM state out of range), naming the file, the key and the value.
ORVASIM_EXPORT bool loadPreset(const QString& file, DeviceModel* device, QString* error,
                               QStringList* warnings);

// Puts the stand-in back to no devices, no scripted answers, zero call
// counts, default platform; registered callbacks stay registered.
ORVASIM_EXPORT void reset();

// Devices. plugDevice attaches a card and plays the events a real card
// sends while it starts (see the README of the stand-in); the first card
// plugged becomes the current one. unplugDevice removes a card; when it was
// the current one and others remain, the SDK switches to the first of them.
ORVASIM_EXPORT void plugDevice(const DeviceModel& device);
ORVASIM_EXPORT void unplugDevice(const QString& name);
ORVASIM_EXPORT bool switchToDevice(const QString& name);
ORVASIM_EXPORT QList<DeviceModel> devices();
ORVASIM_EXPORT bool hasCurrentDevice();
ORVASIM_EXPORT DeviceModel currentDevice();
// Changes the model of a card (the current one when name is empty) without
// any event. The change runs under the stand-in's lock, so that SDK calls of
// other threads are not lost; it must not call the stand-in itself.
ORVASIM_EXPORT void updateDevice(const std::function<void(DeviceModel&)>& change,
                                 const QString& name = QString());

// The data of a list event (ORVA_ST_MULTI_DEVICE_INFO): of the given cards
// in order, or of the attached ones.
ORVASIM_EXPORT QByteArray deviceListData(const QList<DeviceModel>& devices);
ORVASIM_EXPORT QByteArray deviceListData();
// The SDK refuses an attached card (see the README for the events); false
// when there is no such card.
ORVASIM_EXPORT bool rejectDevice(const QString& name);
// The current card changes its system mode and reports the SIM state it
// finds then (the model's simStatus becomes `simStatus`), then initialises
// again (see the README for the events).
ORVASIM_EXPORT void changeSystemMode(int simStatus);
// A power-management report of the current card.
ORVASIM_EXPORT void powerReport(int status);

// Fingerprint: a sensor report for the current card. 0 verifies the finger,
// lifts the lock and lets the held start-up events go.
ORVASIM_EXPORT void fingerprintReport(int indication);
// The current card locks itself again (fpLocked set): its start-up begins
// again and holds at the fingerprint lock until fingerprintReport(0); a PIN
// given before must be given again (see the README). A card already held
// sends nothing. False, and nothing sent, without a card.
ORVASIM_EXPORT bool lockFingerprint();

// A held over-the-air call (DeviceModel::otaHoldCall) of the current card.
// otaCallRunning: such a call was started and has not ended. sendOtaState
// sends one DevMgr 6617 with `state` (any number, also one outside 0..9);
// endOtaCall sends the Call 6618 and ends the call, and the card counts as
// activated from that delivery on when the last state sent was 7 or 8. Both
// return false, and send nothing, without a running call. A call also ends,
// without any event, when its card is removed, restarted (ORVA_DevSrv_ResetMs,
// a switch to it, lockFingerprint) or switched away from.
ORVASIM_EXPORT bool otaCallRunning();
ORVASIM_EXPORT bool sendOtaState(int state);
ORVASIM_EXPORT bool endOtaCall();

// Events. Channels are the four callback registrations.
enum class Channel { DevInit, DevMgr, MultiDevice, Call };
// Queues an event with its data; it is delivered on the event thread, after
// every event queued before it. data is copied; the callback sees a pointer
// to the copy, valid during the call only (null when data is empty).
ORVASIM_EXPORT void emitEvent(Channel channel, int code, const QByteArray& data = QByteArray());
// The data of an event made of 32-bit words (the SIM state of 6619, the
// radio switches of 6615, the status of 6616 ...), laid out as the card
// sends them: each word in native byte order, one after another. Empty for
// no words.
ORVASIM_EXPORT QByteArray eventWords(std::initializer_list<quint32> words);
// The next successful registration of a callback on `channel` delivers
// this event before it returns, as an SDK that already has a device to
// report does: the registration queues it, and returns once the event
// thread has handed it to the channel's callbacks. Several calls queue
// several events for that one registration; reset() drops what is left.
ORVASIM_EXPORT void deliverOnRegistration(Channel channel, int code, const QByteArray& data = QByteArray());
// Blocks until every queued event has been delivered. Must not be called
// from a callback.
ORVASIM_EXPORT void waitForEvents();
// Pause between queued events (0 by default); the demo slows events down
// so that a person can follow them.
ORVASIM_EXPORT void setEventSpacing(int milliseconds);
// Events delivered so far, as "channel:code", oldest first.
ORVASIM_EXPORT QList<QPair<Channel, int>> deliveredEvents();
// The same from index `from` on (0: the first since reset()), and how many
// there are: a long run reads only what is new, without copying the rest.
ORVASIM_EXPORT QList<QPair<Channel, int>> deliveredEventsFrom(int from);
ORVASIM_EXPORT int deliveredEventCount();
ORVASIM_EXPORT int registeredCallbacks(Channel channel);

// Scripted answers. The next `times` calls of `function` (its ORVA_ name)
// return `status`; `outputs` sets out-values by name (see the README of the
// stand-in for each function's names); with status 0 the other out-values
// come from the model. A negative `times` keeps the script until reset.
ORVASIM_EXPORT void scriptCall(const char* function, int status, int times = 1,
                               const QVariantMap& outputs = QVariantMap());
ORVASIM_EXPORT void clearScripts();
// Calls of `function` since the last reset or resetCallCounts.
ORVASIM_EXPORT int callCount(const char* function);
ORVASIM_EXPORT void resetCallCounts();

// Platform WWAN service (ORVA_DevSrv_IsWin7 and friends).
ORVASIM_EXPORT void setPlatformWwan(bool present, bool ready, bool serviceActive);
ORVASIM_EXPORT void setUserDataDirectory(const QString& directory);

} // namespace OrvaSim

#endif // ORVASIM_SDKCONTROL_H
