#include "DevCheckFPThread.h"

#include "CommonUtils.h"

#include <QtCore/QCoreApplication>

DevCheckFPThread::DevCheckFPThread() : QThread(nullptr)
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &DevCheckFPThread::appQuitStop);
    connect(this, &DevCheckFPThread::ThreadFinished, this, &DevCheckFPThread::appQuitStop);
}

DevCheckFPThread::~DevCheckFPThread()
{
    m_bStopThread = true;
}

void DevCheckFPThread::Stop()
{
    m_bStopThread = true;
    msleep(100);
    CommonUtils::WaitForThreadToStop(this, 5);
}

void DevCheckFPThread::appQuitStop()
{
    m_bStopThread = true;
}
