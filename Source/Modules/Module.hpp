/*
 * Declares the concrete Module with a single static instance. The ORVIA_MODULE_IDENTITY macro
 * defines that instance along with its three getters, once per program.
 */
#pragma once

#include "Modules/IModule.hpp"

namespace Orvia
{
    // Each program defines its own identity in its Module source.
    class Module : public Modules::IModule
    {
    public:
        // Being constexpr lets the constinit instance the macro defines be initialised at compile
        // time, before any static constructor can ask for it.
        constexpr Module() = default;
        std::uint32_t GetID() const override;
        const char* GetName() const override;
        const wchar_t* GetNameWide() const override;

        // Defined only inside the macro, so a program that never invokes it leaves this symbol
        // undefined at link time.
        static Module s_instance;
    };
}

// Defines the program's identity in its module source, after the file's log context.
#define ORVIA_MODULE_IDENTITY(moduleID, moduleName)                                                    \
    namespace Orvia                                                                                    \
    {                                                                                                  \
        constinit Module Module::s_instance;                                                           \
        std::uint32_t Module::GetID() const { return moduleID; }                                       \
        const char* Module::GetName() const { return moduleName; }                                     \
        const wchar_t* Module::GetNameWide() const { return L"" moduleName; }                          \
    }                                                                                                  \
    static_assert(true)
