// localdeviceinfo.xml, the record of the device used last, read by the
// service's own reader from the path the service builds for it.
#include "FuzzInput.h"

#include "DeviceMgrService.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = FuzzInput::scratchFile(QStringLiteral("userdata/localdeviceinfo.xml"));
    FuzzInput::writeFile(path, data, size);
    volatile int length = CDeviceMgrService::readLastUsedDevice(path).size();
    (void)length;
    return 0;
}
