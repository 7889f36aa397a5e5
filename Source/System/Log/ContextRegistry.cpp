/*
 * Keeps a process-wide list of log contexts and sets each context's severity from the running
 * logger's stream masks. A context added before an application with a Logger exists keeps its
 * severity until UpdateContext runs on it.
 */
#include "System/Log/ContextRegistry.hpp"

#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"

namespace Orvia::System::Log
{
    std::vector<Context*>& ContextRegistry::GetContainer()
    {
        // Built on first use, so it already exists whenever a context is added.
        static std::vector<Context*> container;
        return container;
    }

    void ContextRegistry::AddContext(Context& context)
    {
        GetContainer().push_back(&context);
        UpdateContext(context);
    }

    void ContextRegistry::UpdateContext(Context& context)
    {
        if (Runtime::Application::s_instance == nullptr)
        {
            return;
        }
        const Logger* logger = Runtime::Application::TryGetSystem<Logger>();
        if (logger == nullptr)
        {
            return;
        }
        const auto& masks = logger->m_streamSeverities;
        for (std::size_t i = 0; i < masks.size(); ++i)
        {
            // masks is indexed by MessageType::ID. The first index whose mask shares a bit with
            // the stream wins, and no match leaves the severity as it was.
            if ((static_cast<std::uint32_t>(context.stream) & masks[i]) != 0)
            {
                context.severity = static_cast<MessageType::ID>(i);
                return;
            }
        }
    }

    void ContextRegistry::ForEachContext(std::function<void(Context&)> function)
    {
        // Iterating a copy lets `function` add contexts without invalidating the loop.
        const std::vector<Context*> contexts = GetContainer();
        for (Context* context : contexts)
        {
            function(*context);
        }
    }
}
