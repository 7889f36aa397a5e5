#pragma once

#include "System/Log/MessageType.hpp"
#include "System/Log/StreamID.hpp"

namespace Orvia::System::Log
{
    // A source file's stream and the lowest message type the file writes.
    struct Context
    {
        StreamID stream;
        MessageType::ID severity;
    };
}
