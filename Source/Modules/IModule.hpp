/*
 * Interface through which code reads the running program's numeric ID and its name, in narrow and
 * wide characters.
 */
#pragma once

#include <cstdint>

namespace Orvia::Modules
{
    // The program's identity.
    class IModule
    {
    public:
        virtual ~IModule() = default;
        virtual std::uint32_t GetID() const = 0;
        virtual const char* GetName() const = 0;
        virtual const wchar_t* GetNameWide() const = 0;
    };
}
