/*
 * Checks the log stream enumeration against its names and the one-bit rule, and the message type
 * names against their values. The first test walks bits 0 to 20. Each single-bit value must print
 * its name, and together the bits must equal All. The second test forks a child for each value
 * that is not exactly one named bit and expects ToString to abort there. The third ties each
 * message type to its index in messageTypeIDNames.
 */
#include "Support/TempFolder.hpp"
#include "System/Log/MessageType.hpp"
#include "System/Log/StreamID.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace
{
    using Orvia::System::Log::StreamID;

    TEST(StreamID, EveryBitHasItsName)
    {
        // The index in this list is the bit position: bit 2, value 4, must print "Graphics".
        const char* const names[] = {"Default",
                                     "System",
                                     "Graphics",
                                     "Network",
                                     "CoreService",
                                     "Vantrel",
                                     "Strunell",
                                     "Brisling",
                                     "Corrinth",
                                     "Feldane",
                                     "Pallwick",
                                     "Tessaly",
                                     "Quarlen",
                                     "AutomationSystem",
                                     "AutomationTargetSystem",
                                     "ChangeDetectionSystem",
                                     "ChangeReporterSystem",
                                     "ExecutionPipeline",
                                     "OverlaySystem",
                                     "DisplayCache",
                                     "ThreadingSystem"};
        std::uint32_t all = 0;
        for (std::uint32_t bit = 0; bit < std::size(names); ++bit)
        {
            EXPECT_STREQ(ToString(static_cast<StreamID>(1U << bit)), names[bit]) << "bit " << bit;
            all |= 1U << bit;
        }
        EXPECT_EQ(static_cast<std::uint32_t>(StreamID::All), all);
        // The 21 names fill the low 21 bits, so a new stream needs a name here and a wider mask.
        EXPECT_EQ(all, 0x1fffffU);
    }

    TEST(StreamID, AnythingButOneStreamIsABrokenInvariant)
    {
        // Forked at the statement, so the child writes its dump file into this folder and
        // the folder goes away with this test.
        GTEST_FLAG_SET(death_test_style, "fast");
        const Orvia::Tests::TempFolder folder;
        // No bit, two bits, every bit (All), and bit 21, one past the last named bit; each must
        // hit the missing-case assertion.
        for (std::uint32_t value : {0x0U, 0x3U, 0x1fffffU, 0x200000U})
        {
            SCOPED_TRACE(value);
            // The assertion leaves a dump file in the working directory.
            EXPECT_EXIT(
                {
                    if (chdir(folder.GetPath().c_str()) == 0)
                    {
                        ToString(static_cast<StreamID>(value));
                    }
                },
                testing::KilledBySignal(SIGABRT),
                "Assertion: false\n\tMessage: Implementation of case directive is missing\\.\n");
        }
    }

    TEST(MessageType, NamesInValueOrder)
    {
        using namespace Orvia::System::Log::MessageType;
        const std::pair<ID, std::string> types[] = {{Debug, "Debug"}, {Verbose, "Verbose"},   {Info, "Info"},
                                                    {Warning, "Warning"}, {Error, "Error"}, {Critical, "Critical"},
                                                    {Always, "Always"}};
        for (std::size_t i = 0; i < std::size(types); ++i)
        {
            // Each type's value must equal its position, since the name table is indexed by that
            // value.
            EXPECT_EQ(static_cast<std::size_t>(types[i].first), i);
            EXPECT_EQ(messageTypeIDNames[i], types[i].second);
        }
        // The whole ID must fit in one byte.
        static_assert(sizeof(ID) == 1);
    }
}
