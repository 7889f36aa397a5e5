#pragma once

#include "Support/ChildProcess.hpp"
#include "Support/ProgramAlias.hpp"
#include "Support/TempFolder.hpp"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    // One of the tools, run for real under a name of its own with a fresh HOME.
    class ProgramRunner
    {
    public:
        explicit ProgramRunner(const std::string& program) : m_program(program) {}

        ChildResult Run(const std::vector<std::string>& arguments, ChildOptions options = {}) const
        {
            std::vector<std::string> command{m_program.GetPath()};
            command.insert(command.end(), arguments.begin(), arguments.end());
            options.environment.try_emplace("HOME", m_home.GetPath());
            return RunChild(command, options);
        }

        const std::string& GetPath() const { return m_program.GetPath(); }
        const std::string& GetHome() const { return m_home.GetPath(); }

    private:
        ProgramAlias m_program;
        TempFolder m_home;
    };

    // One row of a command-line table: the arguments, what standard output must hold and the
    // exit status.
    struct CommandLineCase
    {
        const char* name;
        std::vector<std::string> arguments;
        // What standard output must hold; each table says whether whole or its last document.
        std::string out;
        int exitCode;
    };

    inline std::ostream& operator<<(std::ostream& stream, const CommandLineCase& commandLineCase)
    {
        return stream << commandLineCase.name;
    }

    // A result document as both tools print it: "name", "code", then the "data" members, if any.
    inline std::string ResultDocument(const std::string& name, int code, const std::string& dataMembers = "")
    {
        std::string document = "{\n    \"name\": \"" + name + "\",\n    \"code\": " + std::to_string(code);
        if (!dataMembers.empty())
        {
            document += ",\n    \"data\": {\n        " + dataMembers + "\n    }";
        }
        return document + "\n}\n";
    }

    // One parameter of a code-table document with its codes, as the tools print it.
    inline std::string CodeTableParameter(const std::string& name, const std::vector<std::pair<std::string, int>>& codes,
                                          bool last)
    {
        std::string text = "        {\n            \"name\": \"" + name + "\",\n            \"codes\": [\n";
        for (std::size_t index = 0; index < codes.size(); ++index)
        {
            text += "                {\n                    \"name\": \"" + codes[index].first +
                    "\",\n                    \"code\": " + std::to_string(codes[index].second) +
                    "\n                }" + (index + 1 < codes.size() ? ",\n" : "\n");
        }
        return text + "            ]\n        }" + (last ? "\n" : ",\n");
    }

    // The whole code-table document around its parameters.
    inline std::string CodeTable(const std::string& parameters)
    {
        return "{\n    \"parameters\": [\n" + parameters + "    ]\n}\n";
    }
}
