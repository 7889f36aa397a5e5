/*
 * Supplies the test build's enumeration seam from file-scope state. ScopedEnumerationHook sets the
 * gate and retry delay on construction and restores them on destruction. With no hook, every
 * enumeration is allowed and attempts are 500 ms apart.
 */
#include "System/Device/Display/DisplayEnumerationHook.hpp"

#include "System/Device/Display/DisplayEnumeration.hpp"

#include <utility>

namespace Orvia
{
    namespace
    {
        // The programs' enumeration: always ask the server, half a second between attempts.
        constexpr double s_defaultRetryDelay = 500.0;

        std::function<bool()> s_hook;
        double s_retryDelay = s_defaultRetryDelay;
    }

    namespace System::Device::Display::Enumeration
    {
        bool MayEnumerate()
        {
            return !s_hook || s_hook();
        }

        double RetryDelay()
        {
            return s_retryDelay;
        }
    }

    namespace Tests
    {
        ScopedEnumerationHook::ScopedEnumerationHook(std::function<bool()> hook, double retryDelay)
        {
            // Hooks do not nest: a second live hook overwrites the first, and either destructor
            // clears both.
            s_hook = std::move(hook);
            s_retryDelay = retryDelay;
        }

        ScopedEnumerationHook::~ScopedEnumerationHook()
        {
            s_hook = nullptr;
            s_retryDelay = s_defaultRetryDelay;
        }
    }
}
