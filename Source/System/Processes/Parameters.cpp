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
        Add(std::vector<std::string>(argv, argv + argc));
    }

    void Parameters::Add(std::vector<std::string> arguments)
    {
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
}
