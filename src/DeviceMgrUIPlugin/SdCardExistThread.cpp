#include "SdCardExistThread.h"

#include "CommonUtils.h"

SdCardExistThread::SdCardExistThread() : QThread(nullptr) {}

SdCardExistThread::~SdCardExistThread() = default;

void SdCardExistThread::stop()
{
    m_bStopThread = true;
    CommonUtils::WaitForThreadToStop(this, 5);
}
