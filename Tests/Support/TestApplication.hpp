#pragma once

#include "System/Runtime/Application.hpp"

namespace Orvia::Tests
{
    // An application object for unit tests: log statements and look-ups need one.
    // One per process: define it once per test file, `TestApplication s_application;`.
    class TestApplication : public System::Runtime::Application
    {
    public:
        TestApplication() : Application(L"OrviaTests") {}
        void Main(const System::Runtime::ApplicationParameters&) override {}
    };
}
