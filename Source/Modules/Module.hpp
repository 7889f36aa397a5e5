#pragma once

#include "Modules/IModule.hpp"

namespace Orvia
{
    // Each program defines its own identity in its Module source.
    class Module : public Modules::IModule
    {
    public:
        constexpr Module() = default;
        std::uint32_t GetID() const override;
        const char* GetName() const override;
        const wchar_t* GetNameWide() const override;

        static Module s_instance;
    };
}
