#pragma once

namespace Orvia::System::Debug
{
    class CallStack
    {
    public:
        // The part of a source path from the separator after its last "Source" folder.
        static const char* ShortenPath(const char* path);
    };
}
