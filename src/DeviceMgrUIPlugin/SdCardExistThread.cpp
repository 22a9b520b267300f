#include "SdCardExistThread.h"

#include "CommonUtils.h"

SdCardExistThread::SdCardExistThread() : QThread(nullptr) {}

SdCardExistThread::~SdCardExistThread() = default;

bool SdCardExistThread::stop()
{
    m_bStopThread = true;
    return CommonUtils::WaitForThreadToStop(this, 5);
}

void SdCardExistThread::addThreadTime() {}
void SdCardExistThread::slotAddTime() {}
bool SdCardExistThread::sdCardExist() { return false; }
void SdCardExistThread::run() {}
