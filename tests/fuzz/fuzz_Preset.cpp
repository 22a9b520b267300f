// Device presets of the SDK stand-in, read by its own loader into a card.
#include "FuzzInput.h"

#include "SdkControl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = FuzzInput::scratchFile(QStringLiteral("preset.json"));
    FuzzInput::writeFile(path, data, size);
    OrvaSim::DeviceModel card;
    QString error;
    QStringList warnings;
    const bool loaded = OrvaSim::loadPreset(path, &card, &error, &warnings);
    volatile int seen = card.name.size() + card.gid1.size() + card.cardModes.size() + error.size() +
                        warnings.size() + (loaded ? 1 : 0);
    (void)seen;
    return 0;
}
