#pragma once

#include "Kelstow/Tools/Snipping/Application.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/LogMessages.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestBitmap.hpp"
#include "Support/TestLogger.hpp"
#include "System/GUID.hpp"
#include "System/Log/StreamID.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    // 2024-03-09T13:04:05 UTC and 5 microseconds.
    inline constexpr std::chrono::system_clock::time_point s_creationTime =
        std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours(13) + std::chrono::minutes(4) +
        std::chrono::seconds(5) + std::chrono::microseconds(5);
    inline constexpr const char* s_creationText = "2024-03-09T13:04:05.0000050Z";

    // An output folder whose path is just under PATH_MAX (4096 bytes with the NUL), so that the
    // whole path of a file in it is not: given whole, or from the current folder.
    struct LongFolderCase
    {
        const char* name;
        bool relative;
        std::size_t length;
    };

    inline void PrintTo(const LongFolderCase& value, std::ostream* stream)
    {
        *stream << value.name;
    }

    inline const LongFolderCase s_longFolderCases[] = {
        {"WholePath", false, 4095},
        {"FromTheCurrentFolder", true, 4070},
    };

    // The snipping program's application object at the start of a run, saving into a folder of
    // the test's own with the defaults of the options, and its log lines of the program's stream
    // on standard output. The current folder is a fresh one too.
    class SnipFilesTest : public ::testing::Test
    {
    protected:
        using Application = Kelstow::Tools::Application;
        using Result = Graphics::Tools::SnippingTool::Result;

        SnipFilesTest() : m_previousFolder(std::filesystem::current_path())
        {
            std::filesystem::current_path(m_workingFolder.GetPath());
            // The object is the process's one: what an earlier case saved or lost is not this one's.
            m_application.ResetRunState();
            m_application.m_outDirectory = m_output.GetPath();
            SetFileType("png");
            m_application.m_keepMask = false;
            AttachLogger(m_application).m_streamMask = static_cast<std::uint32_t>(System::Log::StreamID::Pallwick);
        }

        ~SnipFilesTest() override
        {
            m_application.m_popupText.Stop(m_application.m_renderer);
            m_application.m_logSystem.reset();
            std::filesystem::current_path(m_previousFolder);
        }

        // `type` has three letters, as the option's values do.
        void SetFileType(const char* type)
        {
            std::memcpy(m_application.m_fileType, type, sizeof(m_application.m_fileType));
        }

        // Runs `action` and answers the messages of the log lines it wrote: "Error: ...".
        template <typename Action>
        static std::vector<std::string> CaptureLog(Action action)
        {
            CapturedOutput output;
            action();
            return Tests::LogMessages(output.Take());
        }

        // Every name in `folder`, sorted.
        static std::vector<std::string> List(const std::filesystem::path& folder)
        {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
            {
                names.push_back(entry.path().filename().string());
            }
            std::sort(names.begin(), names.end());
            return names;
        }

        // Makes the output folder one whose path has the case's length, inside the test's own
        // output folder or the current one, and looks at it through a short path of its own.
        void UseLongOutputFolder(const LongFolderCase& folderCase)
        {
            m_application.m_outDirectory =
                NestedFolderPath(folderCase.relative ? "long" : m_output.GetPath(), folderCase.length);
            ASSERT_TRUE(std::filesystem::create_directories(m_application.m_outDirectory));
            m_longOutput = std::make_unique<HeldFolder>(m_application.m_outDirectory.string());
            ASSERT_TRUE(m_longOutput->IsOpen());
        }

        // Where the test reads the output folder.
        std::string OutputView() const { return m_longOutput ? m_longOutput->GetPath() : m_output.GetPath(); }

        std::vector<std::string> ListOutput() const { return List(OutputView()); }

        // The GUID texts that name the files of `extension` in the output folder, sorted.
        std::vector<std::string> NamesWith(const std::string& extension) const
        {
            std::vector<std::string> names;
            for (const std::string& name : ListOutput())
            {
                if (name.size() == 38 + extension.size() && name.ends_with(extension))
                {
                    names.push_back(name.substr(0, 38));
                }
            }
            return names;
        }

        static bool IsGuidText(const std::string& text)
        {
            return text.size() == 38 && text.front() == '{' &&
                   System::GUID::IsValidGuidFormat(text.c_str(), text.size()) &&
                   std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        }

        std::string OutputFile(const std::string& name) const
        {
            return (std::filesystem::path(OutputView()) / name).string();
        }

        TempFolder m_workingFolder;
        TempFolder m_output;
        std::unique_ptr<HeldFolder> m_longOutput;
        std::filesystem::path m_previousFolder;
        Application& m_application = Application::s_instance;
    };
}
