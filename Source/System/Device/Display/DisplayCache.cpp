#include "System/Device/Display/DisplayCache.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Display
{
    DisplayCache::~DisplayCache()
    {
        ORVIA_LOG(DisplayCache, Debug, "Display cache destroyed.");
    }

    bool DisplayCache::Initialize(const Runtime::IConfig*)
    {
        macro_logContext.stream = Log::StreamID::DisplayCache;
        Log::ContextRegistry::UpdateContext(macro_logContext);
        return InitializePlatform();
    }

    bool DisplayCache::InitializePlatform()
    {
        return true;
    }
}
