/*
 * Shared entry steps of the programs: opening the X display, running the application, and printing
 * help, the return-code table or one return-code document. OpenDefaultDisplay comes before
 * RunApplication, and the printing functions read the application and return-code singletons that
 * the running application fills.
 */
#include "Kelstow/Tools/Entry/ProgramEntry.hpp"

#include "Kelstow/Tools/Entry/XioErrorHandler.hpp"
#include "System/Desktop/ReturnCodes.hpp"
#include "System/Processes/Parameters.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Runtime/ApplicationParameters.hpp"

#include <X11/Xlib.h>

#include <iostream>
#include <string>

namespace Orvia::Kelstow::Tools::Entry
{
    Display* OpenDefaultDisplay()
    {
        // XInitThreads has to be the first Xlib call of the process, so it comes before the
        // handler and the open.
        XInitThreads();
        XSetIOErrorHandler(XioErrorHandler);
        return XOpenDisplay(nullptr);
    }

    int RunApplication(int argc, char** argv, Display* display)
    {
        System::Processes::Parameters parameters;
        parameters.Add(static_cast<unsigned long>(argc), argv);

        System::Runtime::ApplicationParameters applicationParameters;
        applicationParameters.m_reserved = false;
        applicationParameters.m_terminateOtherInstances = true;
        applicationParameters.m_parameters = &parameters;
        // The address of the local pointer is handed on, so the run may replace it; the close
        // below uses whatever it holds afterwards.
        applicationParameters.m_display = &display;
        System::Runtime::Application::Run(applicationParameters);

        if (display != nullptr)
        {
            XCloseDisplay(display);
        }
        return System::Runtime::Application::GetInstance().m_exitCode;
    }

    void PrintHelp()
    {
        std::cout << System::Runtime::Application::GetInstance().GetHelpString() << '\n' << std::flush;
    }

    void PrintReturnCodeTable()
    {
        std::string table;
        System::Desktop::ReturnCodes::GetInstance().GenerateReturnOptionsJson(0, table);
        std::cout << table << '\n' << std::flush;
    }

    void SetAndPrintReturnCode(std::uint32_t parameterId, std::string_view name)
    {
        // A reference into the application, so the lookup below writes the exit code in place.
        std::int32_t& exitCode = System::Runtime::Application::GetInstance().m_exitCode;
        const System::Desktop::ReturnCodes& returnCodes = System::Desktop::ReturnCodes::GetInstance();
        if (!returnCodes.GetReturnCode(parameterId, name, exitCode))
        {
            return;
        }
        std::string document;
        if (returnCodes.GenerateReturnJson(parameterId, exitCode, document))
        {
            std::cout << document << '\n' << std::flush;
        }
    }
}
