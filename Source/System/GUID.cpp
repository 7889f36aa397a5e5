#include "System/GUID.hpp"

#include "System/Log/Log.hpp"

#include <cstdio>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System
{
    std::string GUID::ToString() const
    {
        char text[39];
        std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%04X-%012llX}",
                      static_cast<unsigned>(m_high >> 32),
                      static_cast<unsigned>((m_high >> 16) & 0xFFFF),
                      static_cast<unsigned>(m_high & 0xFFFF),
                      static_cast<unsigned>(m_low >> 48),
                      static_cast<unsigned long long>(m_low & 0xFFFFFFFFFFFFULL));
        return text;
    }
}
