/*
 * Collects option descriptions and raw arguments, then parses the arguments into a map from option
 * id to value. Descriptions and arguments have to be added before Parse. Defaults are filled only
 * after every argument was accepted, and IsValid then checks required options against that map. A
 * switch is stored with an empty value, which IsEnabledInternal reads as on.
 */
#include "System/Processes/Parameters.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Processes
{
    void Parameters::AddDescriptionInternal(ParameterDescription description)
    {
        m_descriptions.push_back(std::move(description));
    }

    void Parameters::Add(unsigned long argc, char** argv)
    {
        // Copies every argv entry, program name included; argv must hold at least argc entries.
        Add(std::vector<std::string>(argv, argv + argc));
    }

    void Parameters::Add(std::vector<std::string> arguments)
    {
        // Appends rather than replaces, so repeated calls concatenate argument lists.
        m_arguments.insert(m_arguments.end(), std::make_move_iterator(arguments.begin()),
                           std::make_move_iterator(arguments.end()));
    }

    void Parameters::Add()
    {
        AddPlatform();
    }

    void Parameters::AddPlatform()
    {
    }

    Parameters::ParseResult Parameters::Parse()
    {
        const ParseResult result = ParseArguments();
        if (result == Success)
        {
            FillDefaults();
        }
        return result;
    }

    // One or two dashes, then a long or short name; a value is always the next argument and
    // never starts with a dash, so a following option is never taken for a value.
    Parameters::ParseResult Parameters::ParseArguments()
    {
        // Starts at 1: the first argument is taken as the program name and is never parsed.
        std::size_t index = 1;
        while (index < m_arguments.size())
        {
            const std::string_view argument = m_arguments[index];
            if (argument.empty())
            {
                return MissingName;
            }
            if (argument.front() != '-')
            {
                return UnknownArgument;
            }
            if (argument.size() == 1)
            {
                return MissingName;
            }
            // "--" strips two dashes and "-" strips one, so "--" alone gives an empty name. Either
            // form is looked up against both long and short names, which means "-verbose" and
            // "--v" are accepted too.
            const std::string_view name = argument[1] == '-' ? argument.substr(2) : argument.substr(1);
            if (name.empty())
            {
                return MissingName;
            }
            const ParameterDescription* description = GetParameterDescription(name);
            if (description == nullptr)
            {
                return UnknownArgument;
            }
            if (!description->m_takesValue)
            {
                // try_emplace keeps the first occurrence, so a repeated option never changes what
                // was recorded first.
                m_values.try_emplace(description->m_id);
                index += 1;
                continue;
            }
            if (index + 1 >= m_arguments.size())
            {
                return MissingValue;
            }
            const std::string& value = m_arguments[index + 1];
            // A negative number such as "--level -1" counts as an option here and is refused as a
            // missing value.
            if (value.empty() || value.front() == '-')
            {
                return MissingValue;
            }
            m_values.try_emplace(description->m_id, value);
            index += 2;
        }
        return Success;
    }

    void Parameters::FillDefaults()
    {
        for (const ParameterDescription& description : m_descriptions)
        {
            if (!description.m_defaultValue.empty())
            {
                // try_emplace leaves options given on the command line untouched; an empty default
                // means none, so such an option stays absent.
                m_values.try_emplace(description.m_id, description.m_defaultValue);
            }
        }
    }

    bool Parameters::IsValid() const
    {
        for (const ParameterDescription& description : m_descriptions)
        {
            // A filled default counts as a value, so after a successful Parse a required option
            // with a default is always satisfied.
            if (description.m_required && !HasInternal(description.m_id))
            {
                return false;
            }
        }
        return true;
    }

    bool Parameters::HasInternal(std::uint64_t id) const
    {
        return m_values.contains(id);
    }

    bool Parameters::IsEnabledInternal(std::uint64_t id) const
    {
        const auto entry = m_values.find(id);
        if (entry == m_values.end())
        {
            return false;
        }
        const std::string& value = entry->second;
        // Only the first character counts: "true", "Tuesday" and "t" enable, "yes" and "1" do not.
        // An empty value only comes from a switch given on the command line.
        return value.empty() || value.front() == 't' || value.front() == 'T';
    }

    const std::string& Parameters::GetValueInternal(std::uint64_t id) const
    {
        // A function-level static, so the returned reference stays valid after the call even for
        // an absent id.
        static const std::string s_empty;
        const auto entry = m_values.find(id);
        return entry == m_values.end() ? s_empty : entry->second;
    }

    const ParameterDescription* Parameters::GetParameterDescription(std::string_view name) const
    {
        // Linear search in insertion order; when names repeat, the earliest description wins.
        for (const ParameterDescription& description : m_descriptions)
        {
            if (description.m_longName == name || description.m_shortName == name)
            {
                return &description;
            }
        }
        return nullptr;
    }
}
