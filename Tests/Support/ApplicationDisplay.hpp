#pragma once

#include "Support/TempFolder.hpp"
#include "Support/XServer.hpp"
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Runtime/Application.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace Orvia::Tests
{
    // Each test's own server, and a connection to it that the application object holds: the
    // one the framework's display calls use.
    class ApplicationConnectionTest : public XServerTest
    {
    protected:
        void SetUp() override
        {
            XServerTest::SetUp();
            m_connection = OpenDisplay(Server().GetDisplayName());
            m_handle = m_connection.get();
            System::Runtime::Application::GetInstance().m_display = &m_handle;
        }

        void TearDown() override
        {
            System::Runtime::Application::GetInstance().m_display = nullptr;
            m_connection.reset();
            XServerTest::TearDown();
        }

        ::Display* Connection() { return m_connection.get(); }

        DisplayPointer m_connection;
        ::Display* m_handle = nullptr;
    };

    // A server of each test's own that the test lays out before Initialize runs the framework
    // start, which hands the application the connection `m_display` and creates the display cache.
    class DisplaySystemTest : public ::testing::Test
    {
    protected:
        void Start(const XServerOptions& options = {})
        {
            m_server = std::make_unique<XServer>(options);
            m_server->UseAsDefault();
            m_display = OpenDisplay(m_server->GetDisplayName()).release();
        }

        // Runs the framework start and creates the systems, as the snipping tool does.
        System::Device::Display::DisplayCache& Initialize()
        {
            setenv("HOME", m_home.GetPath().c_str(), 1);
            const System::Runtime::ApplicationParameters parameters{false, false, nullptr, &m_display};
            System::Runtime::Application& application = System::Runtime::Application::GetInstance();
            application.System::Runtime::Application::Main(parameters);
            application.Initialize();
            return System::Runtime::Application::GetDisplaySystem();
        }

        void TearDown() override
        {
            System::Runtime::Application& application = System::Runtime::Application::GetInstance();
            application.m_displaySystem.reset();
            application.m_threadingSystem.reset();
            // The error handler reports through the logger the start gave it; later tests of the
            // same program must not reach the destroyed one.
            System::Error::ErrorHandler::s_instance.m_logger = nullptr;
            application.m_logSystem.reset();
            application.m_configCache.m_configs.clear();
            DisplayCloser{}(m_display);
            m_display = nullptr;
        }

        TempFolder m_home;
        std::unique_ptr<XServer> m_server;
        ::Display* m_display = nullptr;
    };
}
