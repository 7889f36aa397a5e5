/*
 * Tests the log context registry: contexts that register themselves during static initialisation,
 * severities derived from the logger's per-type stream masks, and the walk over registered
 * contexts. UpdateContext needs an application with a logger that has masks. It sets a context's
 * severity to the first type whose mask shares a bit with the context's stream. The registry keeps
 * raw pointers and never removes them, so the contexts added here are static. All tests share one
 * registry, so its state before main is recorded once at startup, before any case changes it.
 */
#include "Support/TestLogger.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

// Declares this file's context on the Graphics stream, the macro_logContext that the first test
// looks for.
ORVIA_LOG_CONTEXT(Graphics);

namespace
{
    using namespace Orvia::System;
    using Log::Context;
    using Log::ContextRegistry;
    using Log::StreamID;
    using Log::MessageType::ID;

    // The stream's bit pattern, used to build masks.
    constexpr std::uint32_t Bits(StreamID stream)
    {
        return static_cast<std::uint32_t>(stream);
    }

    struct Registration
    {
        const Context* context;
        ID severity;
    };

    // Copies each registered pointer together with its current severity, so later changes to the
    // contexts leave the record as it was.
    std::vector<Registration> RecordRegistry()
    {
        std::vector<Registration> registrations;
        for (const Context* context : ContextRegistry::GetContainer())
        {
            registrations.push_back({context, context->severity});
        }
        return registrations;
    }

    // The registry as it stood during this file's static initialisation, after the file's own
    // context registered itself: the cases below add contexts and start loggers, which change
    // every registered context's severity for the rest of the process.
    const std::vector<Registration> s_registryBeforeMain = RecordRegistry();

    TEST(ContextRegistry, EveryFileRegistersItsContextBeforeMain)
    {
        EXPECT_TRUE(std::any_of(s_registryBeforeMain.begin(), s_registryBeforeMain.end(),
                                [](const Registration& each) { return each.context == &macro_logContext; }));
        // No logger existed then, so every context kept its initial severity.
        for (const Registration& registration : s_registryBeforeMain)
        {
            EXPECT_EQ(registration.severity, ID::Info);
        }
        EXPECT_EQ(macro_logContext.stream, StreamID::Graphics);
    }

    // masks holds one stream mask per message type. The cases place Debug at index 0, Verbose at
    // 1, Info at 2, Warning at 3 and Always at 6; an empty vector stands for a logger with no
    // masks.
    struct UpdateCase
    {
        const char* what;
        std::vector<std::uint32_t> masks;
        StreamID stream;
        ID expected;

        friend void PrintTo(const UpdateCase& value, std::ostream* os) { *os << value.what; }
    };

    class UpdateContextTest : public testing::TestWithParam<UpdateCase>
    {
    };

    TEST_P(UpdateContextTest, TakesTheMostVerboseTypeThatEnablesTheStream)
    {
        const UpdateCase& update = GetParam();
        Runtime::Application application(L"ContextRegistryTest");
        Orvia::Tests::AttachLogger(application).m_streamSeverities = update.masks;
        // Starts at Info, so the cases that match no mask show that the severity is left
        // unchanged.
        Context context{update.stream, ID::Info};
        ContextRegistry::UpdateContext(context);
        EXPECT_EQ(context.severity, update.expected);
        EXPECT_EQ(context.stream, update.stream);
    }

    const std::uint32_t system = Bits(StreamID::System);
    const std::uint32_t everyStream = Bits(StreamID::All);
    const std::uint32_t allButSystem = everyStream & ~system;

    // The several-bits case shows that any overlap is enough. A stream with both the System and
    // Graphics bits matches the Graphics bit at index 1 and becomes Verbose, although System alone
    // sits at index 2. The Warning case stops at index 3, the first of its two masks.
    INSTANTIATE_TEST_SUITE_P(
        Masks, UpdateContextTest,
        testing::Values(
            UpdateCase{"default configuration", {0, 0, everyStream, 0, 0, 0, 0}, StreamID::System, ID::Info},
            UpdateCase{"System at Debug", {system, 0, allButSystem, 0, 0, 0, 0}, StreamID::System, ID::Debug},
            UpdateCase{"others unaffected", {system, 0, allButSystem, 0, 0, 0, 0}, StreamID::DisplayCache, ID::Info},
            UpdateCase{"in Warning and Error", {0, 0, 0, system, system, 0, 0}, StreamID::System, ID::Warning},
            UpdateCase{"only Always", {0, 0, 0, 0, 0, 0, system}, StreamID::System, ID::Always},
            UpdateCase{"in no mask", {0, 0, allButSystem, 0, 0, 0, 0}, StreamID::System, ID::Info},
            UpdateCase{"several bits take the first mask with any",
                       {0, Bits(StreamID::Graphics), system, 0, 0, 0, 0},
                       static_cast<StreamID>(system | Bits(StreamID::Graphics)),
                       ID::Verbose},
            UpdateCase{"uninitialised logger", {}, StreamID::System, ID::Info}),
        [](const testing::TestParamInfo<UpdateCase>& info) { return "Case" + std::to_string(info.index); });

    // Neither a missing application nor an application without a logger changes the severity; it
    // stays at Error instead of falling back to Info.
    TEST(ContextRegistry, UpdateWithoutApplicationOrLoggerChangesNothing)
    {
        Context context{StreamID::System, ID::Error};
        ContextRegistry::UpdateContext(context);
        EXPECT_EQ(context.severity, ID::Error);

        Runtime::Application application(L"ContextRegistryTest");
        ContextRegistry::UpdateContext(context);
        EXPECT_EQ(context.severity, ID::Error);
    }

    TEST(ContextRegistry, AddingListsTheContextAndDerivesItsSeverity)
    {
        // Registered contexts are never unregistered, so they must outlive the test.
        static Context context{StreamID::Pallwick, ID::Info};
        Runtime::Application application(L"ContextRegistryTest");
        Orvia::Tests::AttachLogger(application).m_streamSeverities = {0, 0, 0, Bits(StreamID::Pallwick), 0, 0, 0};

        // Adding the same context twice lists it twice. Each AddContext also derives the severity
        // at once: Pallwick's bit appears only in the Warning mask.
        const std::size_t before = ContextRegistry::GetContainer().size();
        ContextRegistry::AddContext(context);
        ContextRegistry::AddContext(context);
        const std::vector<Context*>& contexts = ContextRegistry::GetContainer();
        ASSERT_EQ(contexts.size(), before + 2);
        EXPECT_EQ(contexts[before], &context);
        EXPECT_EQ(contexts[before + 1], &context);
        EXPECT_EQ(context.severity, ID::Warning);

        // An update through the walk reaches it twice, with the same result.
        int visits = 0;
        ContextRegistry::ForEachContext([&](Context& each) {
            if (&each == &context)
            {
                ++visits;
                ContextRegistry::UpdateContext(each);
            }
        });
        EXPECT_EQ(visits, 2);
        EXPECT_EQ(context.severity, ID::Warning);
    }

    TEST(ContextRegistry, WalksACopyInRegistrationOrder)
    {
        static Context added{StreamID::Network, ID::Info};
        // Copied before the walk. The walk covers the registry as it stood when the walk began.
        // The context added during the first visit is appended at the end but not visited.
        const std::vector<Context*> expected = ContextRegistry::GetContainer();
        std::vector<Context*> visited;
        ContextRegistry::ForEachContext([&](Context& context) {
            visited.push_back(&context);
            if (visited.size() == 1)
            {
                ContextRegistry::AddContext(added);
            }
        });
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(ContextRegistry::GetContainer().back(), &added);
    }

    TEST(ContextRegistry, EmptyFunctionFailsAtTheFirstContext)
    {
        // Calling an empty std::function throws std::bad_function_call. The registry is never
        // empty here, because this file's own context registered before main.
        EXPECT_THROW(ContextRegistry::ForEachContext({}), std::bad_function_call);
    }
}
