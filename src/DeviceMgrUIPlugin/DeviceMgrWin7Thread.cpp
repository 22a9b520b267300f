#include "DeviceMgrWin7Thread.h"

#include "CommonUtils.h"

#include <QtCore/QCoreApplication>

DeviceMgrWin7Thread* DeviceMgrWin7Thread::m_pThreadInstance = nullptr;

DeviceMgrWin7Thread* DeviceMgrWin7Thread::Instance()
{
    if (!m_pThreadInstance)
        m_pThreadInstance = new DeviceMgrWin7Thread;
    return m_pThreadInstance;
}

DeviceMgrWin7Thread::DeviceMgrWin7Thread() : QThread(nullptr)
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &DeviceMgrWin7Thread::appQuitStop);
}

DeviceMgrWin7Thread::~DeviceMgrWin7Thread()
{
    if (m_pThreadInstance == this)
        m_pThreadInstance = nullptr;
}

bool DeviceMgrWin7Thread::Stop()
{
    m_bStopThread = true;
    return CommonUtils::WaitForThreadToStop(this, 5);
}

void DeviceMgrWin7Thread::appQuitStop()
{
    m_bAppQuitting = true;
}
