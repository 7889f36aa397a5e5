#pragma once

#include "Support/XServerProcess.hpp"

#include <gtest/gtest.h>

#include <memory>

// The gtest fixtures over the private X server.
namespace Orvia::Tests
{
    // A fixture that gives each test its own server, set as DISPLAY.
    class XServerTest : public ::testing::Test
    {
    protected:
        virtual XServerOptions GetServerOptions() const { return {}; }

        void SetUp() override
        {
            m_server = std::make_unique<XServer>(GetServerOptions());
            m_server->UseAsDefault();
        }

        void TearDown() override { m_server.reset(); }

        XServer& Server() { return *m_server; }

        std::unique_ptr<XServer> m_server;
    };

    // A server of each test's own, as XServerTest, and a second connection to it that stands
    // for the user: it sends XTest input and asks the server what is on the screen.
    class XServerUserTest : public XServerTest
    {
    protected:
        void SetUp() override
        {
            XServerTest::SetUp();
            m_user = OpenDisplay(Server().GetDisplayName());
        }

        void TearDown() override
        {
            m_user.reset();
            XServerTest::TearDown();
        }

        DisplayPointer m_user;
    };
}
