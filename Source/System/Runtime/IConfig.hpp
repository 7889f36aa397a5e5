#pragma once

#include "System/GUID.hpp"
#include "System/Types/TypeID.hpp"

namespace Orvia::System::Runtime
{
    // A system's configuration: defaults and loading from a JSON value.
    class IConfig
    {
    public:
        virtual ~IConfig() = default;
        virtual const char* GetConfigName() const = 0;
        virtual GUID GetConfigGUID() const = 0;
        virtual Types::TypeID GetTypeID() const = 0;
        virtual void SetDefaults() = 0;
        // `json` points at a JSON value of the configuration document.
        virtual bool Load(const void* json) = 0;
    };
}
