// active.xml, the activation settings, read by the plugin's own reader as
// the wizard and the automatic launch read it: a fresh parser each time.
#include "FuzzInput.h"

#include "ActivationConfigParse.h"
#include "HostControl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::silenceLog();
    HostStub::setPluginLibraryPath(FuzzInput::scratch().path());
    FuzzInput::scratchFile(QStringLiteral("plugins/DeviceMgrUIPlugin/active.xml"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = ActivationConfigParse::filePath();
    FuzzInput::writeFile(path, data, size);
    ActivationConfigParse* parser = ActivationConfigParse::GetInstance();
    bool ok = false;
    const ActivationInfo info = *parser->GetActivationInfo(ok);
    volatile qint64 seen = info.strActiveType + info.strAutoNum.size() + info.iMINLength + info.iMDNLength +
                           info.iSIDLength + parser->activeTypeLine() + (ok ? 1 : 0);
    (void)seen;
    parser->Release();
    return 0;
}
