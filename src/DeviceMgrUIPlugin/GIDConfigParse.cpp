#include "GIDConfigParse.h"

GIDConfigParse* GIDConfigParse::m_pConfigInstance = nullptr;

GIDConfigParse* GIDConfigParse::GetInstance()
{
    if (!m_pConfigInstance)
        m_pConfigInstance = new GIDConfigParse;
    return m_pConfigInstance;
}

void GIDConfigParse::DestroyConfigInstance()
{
    delete m_pConfigInstance;
    m_pConfigInstance = nullptr;
}

GIDConfigParse::GIDConfigParse() = default;

GIDConfigParse::~GIDConfigParse() = default;

QList<GIDGroup> GIDConfigParse::GetGIDGroups() const
{
    return m_lstGIDGroups;
}
