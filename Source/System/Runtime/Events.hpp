/*
 * Plain payloads passed between the application and its systems: hooks around a system's
 * initialisation, a record of who sent an event, and a SystemEvent tagged by a TypeID. The structs
 * only point at data and own none of it.
 */
#pragma once

#include "System/Types/TypeID.hpp"

#include <string>

namespace Orvia::System::Runtime
{
    class ISystem;
    class IConfig;

    struct PreSystemInitializationEvent
    {
        ISystem* m_system = nullptr;
        const IConfig* m_config = nullptr;
        bool m_proceed = true;
    };

    struct PostSystemInitializationEvent
    {
        ISystem* m_system = nullptr;
    };

    struct UserFolderSubDirectoryDefinedEvent
    {
        const std::wstring* m_path = nullptr;
    };

    struct ServiceControlEvent
    {
    };

    // Who sent an event to a system.
    struct Sender
    {
        void* m_object = nullptr;
        Types::TypeID m_typeID = 0;
    };

    struct SystemEvent
    {
        Types::TypeID m_typeID = 0;
    };

    // System::ProcessEvent uses the first to tag the application as sender and treats events
    // tagged with the second as shutdown requests.
    inline constexpr Types::TypeID ApplicationTypeID = 0x6C1D0F86;
    inline constexpr Types::TypeID ShutdownRequestTypeID = 0xAF5F1452;
}
