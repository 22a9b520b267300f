// The SDK's events as the plugin receives them: any event code, on any of
// the four callback channels, with no data, with the data the SDK documents
// for the code (status words, a device list) filled from the input, or
// with data words the code does not carry. The events come through the SDK
// stand-in's own event thread to the callbacks the service registered, as
// from a card; the service runs in the host's shown main frame, and each
// message box it opens is answered as the input says. Every input starts
// from a fresh service, host and SDK, so that a report replays.
//
// Input: one byte of set-up (the network-lock support setting, whether the
// frame is shown, the card attached first), one byte of message-box answers,
// then events: a byte of channel (bits 0-1), data (bit 2) and a wait for the
// service to handle what came so far (bit 3), a byte naming the code (an
// index into the SDK's codes, or 0xFF and four bytes of any code), then the
// data.
#include "FuzzInput.h"

#include "../support/HostFixture.h"

#include "CommonUtils.h"
#include "DeviceMgrService.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstring>

namespace {

const int kCodes[] = {
    ORVA_EVENT_DEV_INIT_START,      ORVA_EVENT_DEV_SIM_INVALID,     ORVA_EVENT_DEV_UIM_INVALID,
    ORVA_EVENT_DEV_INIT_SUCCESS,    ORVA_EVENT_DEV_DEVICE_CHECK_PIN, ORVA_EVENT_DEV_DEVICE_NO_PIN,
    ORVA_EVENT_DEV_DEVICE_CARDLOCK, ORVA_EVENT_DEV_DEVICE_INIT_FINISH, ORVA_EVENT_DEV_DEVICE_INVALID,
    ORVA_EVENT_DEV_FP_LOCK,         ORVA_EVENT_DEV_LIST_UPDATE,     ORVA_EVENT_DEV_CHANGE_BEGIN,
    ORVA_EVENT_DEV_CHANGE_END,      ORVA_EVENT_DEV_REJECT,          ORVA_EVENT_DEV_SWITCH,
    ORVA_EVENT_DEV_DETECTED,        ORVA_EVENT_DEV_ACTIVE,          ORVA_EVENT_DEV_RF_SWITCH,
    ORVA_EVENT_DEV_POWER_MGR,       ORVA_EVENT_DEV_OTA_STATE,       ORVA_EVENT_DEV_SIM_STATE_CHANGE,
    ORVA_EVENT_DEV_FP_VERIFY_IND,   ORVA_EVENT_DEV_SYSMODE_CHANGE,  ORVA_EVENT_DEV_OTA_CALL_END,
};
constexpr int kCodeCount = int(sizeof kCodes / sizeof kCodes[0]);

// More events than this in one input only repeat what fewer do.
constexpr int kMaxEvents = 64;

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    quint32 word()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= quint32(byte()) << (8 * i);
        return value;
    }
    // Up to `length` bytes into `into`; what the input lacks stays as it is.
    void bytes(void* into, size_t length)
    {
        const size_t take = std::min(length, m_size - std::min(m_pos, m_size));
        if (take > 0)
            std::memcpy(into, m_data + m_pos, take);
        m_pos += take;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The data words the SDK documents for a code; -1: a device list.
int documentedWords(int code)
{
    switch (code) {
    case ORVA_EVENT_DEV_RF_SWITCH:
        return 2;
    case ORVA_EVENT_DEV_POWER_MGR:
    case ORVA_EVENT_DEV_OTA_STATE:
    case ORVA_EVENT_DEV_SIM_STATE_CHANGE:
    case ORVA_EVENT_DEV_FP_VERIFY_IND:
        return 1;
    case ORVA_EVENT_DEV_LIST_UPDATE:
    case ORVA_EVENT_DEV_REJECT:
    case ORVA_EVENT_DEV_DETECTED:
        return -1;
    default:
        return 0;
    }
}

OrvaSim::DeviceModel firstCard(int choice)
{
    OrvaSim::DeviceModel card = HostFixture::card(QStringLiteral("Card A"), 3);
    switch (choice) {
    case 1:
        break;
    case 2:
        card.pinEnabled = true;
        break;
    case 3:
        card.cardLocked = true;
        break;
    case 4:
        card.productType = PRODUCT_TYPE_CDMA;
        card.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
        break;
    case 5:
        card.fpLocked = true;
        break;
    case 6:
        card.simStatus = SIM_STATE_CS_INVALID;
        break;
    default:
        card.multiMode = true;
        card.cardModes = QList<int>() << CARD_MODE_GSM << CARD_MODE_WCDMA;
        break;
    }
    return card;
}

// Answers every message box as it opens: a button by its index or the
// window's close button, in turn as the input's answer byte says.
class BoxAnswerer : public QObject
{
public:
    quint8 answers = 0;
    int given = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                const int answer = (answers >> (2 * (given++ % 4))) & 3;
                QPointer<QMessageBox> open = box;
                QMetaObject::invokeMethod(
                    qApp,
                    [open, answer]() {
                        if (!open || !open->isVisible())
                            return;
                        const QList<QAbstractButton*> buttons = open->buttons();
                        if (answer < buttons.size())
                            buttons.at(answer)->click();
                        else
                            HostStub::closeByUser(open);
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
};

BoxAnswerer* g_answerer = nullptr;

void settle()
{
    OrvaSim::waitForEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FuzzInput::silenceLog();
    new QApplication(*argc, *argv);
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    // No rule file in the plugin folder: every SIM group matches.
    HostFixture::useDirectory(dir);
    {
        // Fonts are looked up once, at the first text drawn; made here, the
        // font library's caches do not count as a leak of the first input.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Fonts"), QStringLiteral("Fonts"));
        box.grab();
    }
    g_answerer = new BoxAnswerer;
    qApp->installEventFilter(g_answerer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader input(data, size);
    const uint8_t setup = input.byte();
    g_answerer->answers = input.byte();
    g_answerer->given = 0;

    HostStub::reset();
    OrvaSim::reset();
    QFile::remove(HostStub::settingsFile());
    if ((setup & 3) != 3)
        CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QString::number(setup & 3));
    HostFixture::RecordingServices host;
    host.create(QSize(640, 480));

    CDeviceMgrService* service = CDeviceMgrService::instance();
    if (service && service->Init()) {
        QRect rect;
        service->ShowWindow(host.frame, rect);
        if (setup & 4)
            service->Notify(258, 0, 0);
        const int card = (setup >> 3) & 7;
        if (card != 0)
            OrvaSim::plugDevice(firstCard(card));
        settle();

        for (int n = 0; n < kMaxEvents && !input.atEnd(); ++n) {
            const uint8_t head = input.byte();
            const auto channel = static_cast<OrvaSim::Channel>(head & 3);
            const bool withData = head & 4;
            const bool settleAfter = head & 8;
            const uint8_t which = input.byte();
            const int code = which == 0xFF ? int(input.word()) : kCodes[which % kCodeCount];
            QByteArray payload;
            const int documented = documentedWords(code);
            if (withData && documented < 0) {
                // A device list is always the whole record; a length says how
                // much of it the input fills.
                payload = QByteArray(int(sizeof(ORVA_ST_MULTI_DEVICE_INFO)), '\0');
                const quint32 length =
                    (quint32(input.byte()) | quint32(input.byte()) << 8) % quint32(payload.size() + 1);
                input.bytes(payload.data(), length);
            } else if (withData && documented > 0) {
                for (int i = 0; i < documented; ++i)
                    payload += OrvaSim::eventWords({input.word()});
            } else if (withData) {
                // Words on an event that carries none: they must not be read.
                const int words = input.byte() % 5;
                for (int i = 0; i < words; ++i)
                    payload += OrvaSim::eventWords({input.word()});
            }
            OrvaSim::emitEvent(channel, code, payload);
            if (settleAfter)
                settle();
        }
        settle();
    }

    CDeviceMgrService::Destroy();
    OrvaSim::reset();
    OrvaSim::waitForEvents();
    host.release();
    HostStub::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // What the service left open must not meet the next input.
    for (QWidget* window : QApplication::topLevelWidgets())
        delete window;
    return 0;
}
