#include "System/Environment/DirectoryCache.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Environment
{
    DirectoryCache DirectoryCache::m_instance;

    bool DirectoryCache::Initialize()
    {
        return Variable::Load("HOME", m_instance.m_homeDirectory);
    }
}
