#pragma once

#include "System/Constexpr/CharacterArray.hpp"
#include "System/Runtime/IConfig.hpp"

namespace Orvia::System::Runtime
{
    // The TypeID of each configuration is a fixed constant, given as the last argument.
    template <typename Impl, Constexpr::CharacterArray<128> Name, GUID Guid, Types::TypeID TypeId>
    class Config : public IConfig
    {
    public:
        static constexpr Types::TypeID s_typeID = TypeId;

        const char* GetConfigName() const override { return s_name.GetData(); }
        GUID GetConfigGUID() const override { return Guid; }
        Types::TypeID GetTypeID() const override { return s_typeID; }
        void SetDefaults() override {}
        bool Load(const void*) override { return false; }

    private:
        static constexpr Constexpr::CharacterArray<128> s_name = Name;
    };

    // The configuration type of systems that have none; they receive null.
    class EmptyConfig
    {
    };
}
