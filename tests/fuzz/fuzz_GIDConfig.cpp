// GIDConfig.xml, the SIM group rules, read by the plugin's own reader: the
// input is the file in the plugin directory that a new rule set loads.
#include "FuzzInput.h"

#include "GIDConfigParse.h"
#include "HostControl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::silenceLog();
    FuzzInput::scratchFile(QStringLiteral("plugins/DeviceMgrUIPlugin/GIDConfig.xml"));
    HostStub::setPluginLibraryPath(FuzzInput::scratch().path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path =
        FuzzInput::scratchFile(QStringLiteral("plugins/DeviceMgrUIPlugin/GIDConfig.xml"));
    FuzzInput::writeFile(path, data, size);
    GIDConfigParse* rules = GIDConfigParse::GetInstance();
    // Walk what was kept, so that a record left half-made is touched.
    for (const GIDGroup& group : rules->GetGIDGroups()) {
        for (const GIDItem& item : group.lstGID1Items + group.lstGID2Items) {
            volatile quint32 mask = item.uValue + item.uByte + quint32(item.strMethod.size());
            (void)mask;
        }
    }
    GIDConfigParse::DestroyConfigInstance();
    return 0;
}
