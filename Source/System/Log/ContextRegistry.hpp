#pragma once

#include "System/Log/Context.hpp"

#include <functional>
#include <vector>

namespace Orvia::System::Log
{
    class ContextRegistry
    {
    public:
        static void AddContext(Context& context);
        // Recomputes the context's severity from the running logger's stream masks.
        static void UpdateContext(Context& context);
        static void ForEachContext(std::function<void(Context&)> function);
        static std::vector<Context*>& GetContainer();
    };
}
