#include "Kelstow/Tools/Entry/ProgramEntry.hpp"

#include "Support/XServer.hpp"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace Orvia::Kelstow::Tools::Entry
{
    // The display both programs open: a connection that breaks ends the process at once, with
    // status 0 and one line on standard error, whatever request ran into it.
    TEST(ProgramEntryDeathTest, ALostConnectionEndsTheProcessWithStatusZero)
    {
        EXPECT_EXIT(
            {
                std::optional<Tests::XServer> server(std::in_place);
                server->UseAsDefault();
                Display* display = OpenDefaultDisplay();
                if (display == nullptr)
                {
                    std::_Exit(3);
                }
                server.reset();
                XSync(display, False);
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(0), "^Lost display \\.\\.\\. shutting down\\.\n$");
    }
}
