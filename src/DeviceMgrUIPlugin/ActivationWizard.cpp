#include "ActivationWizard.h"

static ActivationWizard* g_pActivationInstance = nullptr;

ActivationWizard* ActivationWizard::Instance()
{
    if (!g_pActivationInstance)
        g_pActivationInstance = new ActivationWizard;
    return g_pActivationInstance;
}

void ActivationWizard::Destroy(ActivationWizard* wizard)
{
    if (!wizard)
        return;
    if (g_pActivationInstance == wizard)
        g_pActivationInstance = nullptr;
    delete wizard;
}

ActivationWizard::ActivationWizard() : QObject(nullptr) {}

ActivationWizard::~ActivationWizard()
{
    if (g_pActivationInstance == this)
        g_pActivationInstance = nullptr;
}
