#pragma once

#include "System/Processes/ParameterDescription.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvia::System::Processes
{
    // The command line: option descriptions, raw arguments and the parsed values.
    class Parameters
    {
    public:
        // What `Parse` found; anything but Success is a command line to refuse.
        enum ParseResult : std::uint8_t
        {
            Success = 1,
            // An empty argument, or one or two dashes without a name.
            MissingName = 2,
            // An option that takes a value is last, or is followed by an empty argument or another option.
            MissingValue = 3,
            // A bare word, or a name that no description has.
            UnknownArgument = 4,
        };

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

        // Records the options given on the command line, then the defaults of the others.
        // Stops at the first offending argument; values recorded before it stay, no default is filled.
        ParseResult Parse();

        // Every required option has a value.
        bool IsValid() const;

        bool HasInternal(std::uint64_t id) const;
        // A switch that was given, or a value starting with 't' or 'T'.
        bool IsEnabledInternal(std::uint64_t id) const;
        // The recorded value; an absent option gives an empty string.
        const std::string& GetValueInternal(std::uint64_t id) const;

        template <typename Enum>
        bool Has(Enum id) const
        {
            return HasInternal(static_cast<std::uint64_t>(id));
        }
        template <typename Enum>
        bool IsEnabled(Enum id) const
        {
            return IsEnabledInternal(static_cast<std::uint64_t>(id));
        }
        template <typename Enum>
        const std::string& GetValue(Enum id) const
        {
            return GetValueInternal(static_cast<std::uint64_t>(id));
        }

        // The first description whose long name, then short name, equals `name`; null when none does.
        const ParameterDescription* GetParameterDescription(std::string_view name) const;

        const std::vector<std::string>& GetArguments() const { return m_arguments; }
        const std::vector<ParameterDescription>& GetDescriptions() const { return m_descriptions; }
        // The number of recorded values, defaults included.
        std::size_t GetCount() const { return m_values.size(); }

    private:
        void AddPlatform();
        ParseResult ParseArguments();
        void FillDefaults();

        std::vector<ParameterDescription> m_descriptions;
        std::vector<std::string> m_arguments;
        std::unordered_map<std::uint64_t, std::string> m_values;
    };
}
