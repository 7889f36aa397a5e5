#pragma once

#include "System/Processes/ParameterDescription.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvia::System::Processes
{
    // The command line: option descriptions, raw arguments and the parsed values.
    class Parameters
    {
    public:
        template <typename Enum>
        void AddDescription(Enum id, bool required, bool takesValue, std::string longName, std::string shortName,
                            std::string description, std::string defaultValue)
        {
            ParameterDescription description_{static_cast<std::uint64_t>(id), required,       takesValue,
                                              std::move(longName),            std::move(shortName),
                                              std::move(description),         std::move(defaultValue)};
            AddDescriptionInternal(std::move(description_));
        }

        void AddDescriptionInternal(ParameterDescription description);

        void Add(unsigned long argc, char** argv);
        void Add(std::vector<std::string> arguments);
        void Add();

        const std::vector<std::string>& GetArguments() const { return m_arguments; }
        const std::vector<ParameterDescription>& GetDescriptions() const { return m_descriptions; }

    private:
        void AddPlatform();

        std::vector<ParameterDescription> m_descriptions;
        std::vector<std::string> m_arguments;
        std::unordered_map<std::uint64_t, std::string> m_values;
    };
}
