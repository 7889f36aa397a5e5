/*
 * Builds the usage text: a "Usage:" line with the application name, followed, when options are
 * described, by one line per option with long and short names padded to the widest of each.
 */
#include "System/Runtime/Application.hpp"

#include "System/Log/Log.hpp"
#include "System/Processes/Parameters.hpp"
#include "System/Utilities/WideString.hpp"

#include <fmt/format.h>

#include <algorithm>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Runtime
{
    std::string Application::GetHelpString() const
    {
        std::string text = fmt::format("Usage: {} [option(s)]", Utilities::WideToUtf8(m_name));
        if (m_parameters == nullptr || m_parameters->GetDescriptions().empty())
        {
            return text;
        }
        const auto& descriptions = m_parameters->GetDescriptions();
        // Both widths are the longest names over all options, so the columns line up.
        std::size_t longWidth = 0;
        std::size_t shortWidth = 0;
        for (const Processes::ParameterDescription& description : descriptions)
        {
            longWidth = std::max(longWidth, description.m_longName.size());
            shortWidth = std::max(shortWidth, description.m_shortName.size());
        }
        text += "\n\nOne or more of the below listed options can be used:\n";
        for (const Processes::ParameterDescription& description : descriptions)
        {
            const bool takesValue = description.m_takesValue;
            std::string_view defaultValue;
            if (takesValue)
            {
                // An option that takes a value but has no default shows "Empty" as its default.
                defaultValue = description.m_defaultValue.empty() ? std::string_view("Empty")
                                                                  : std::string_view(description.m_defaultValue);
            }
            // With a long-name width of 7 and a short-name width of 1, a valueless optional
            // "help"/"h" option described as "Shows help" gives "\t-help    -h  Shows help. \n". A
            // value option with default "3" ends in "[Default: 3]".
            fmt::format_to(std::back_inserter(text), "\t-{:<{}} -{:<{}}  {}. {}{}{}{}\n", description.m_longName,
                           longWidth, description.m_shortName, shortWidth, description.m_description,
                           description.m_required ? "(required) " : "", takesValue ? "[Default: " : "",
                           defaultValue, takesValue ? "]" : "");
        }
        return text;
    }
}
