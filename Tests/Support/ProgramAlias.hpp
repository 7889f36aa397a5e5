#pragma once

#include <string>

namespace Orvia::Tests
{
    // A program under a name of its own, linked beside the original so that it keeps the same
    // application folder. Both programs end every running copy of their own name: a private
    // name keeps the test runs of other build trees (same user) from ending this test's copy.
    class ProgramAlias
    {
    public:
        explicit ProgramAlias(const std::string& program);
        ~ProgramAlias();
        ProgramAlias(const ProgramAlias&) = delete;
        ProgramAlias& operator=(const ProgramAlias&) = delete;

        const std::string& GetPath() const { return m_path; }

    private:
        std::string m_path;
    };
}
