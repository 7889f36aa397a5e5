#include "Modules/Module.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(Pallwick);

namespace Orvia
{
    constinit Module Module::s_instance;

    std::uint32_t Module::GetID() const
    {
        return 11;
    }

    const char* Module::GetName() const
    {
        return "Pallwick";
    }

    const wchar_t* Module::GetNameWide() const
    {
        return L"Pallwick";
    }
}
