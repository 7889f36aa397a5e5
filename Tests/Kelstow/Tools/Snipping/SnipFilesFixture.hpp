#pragma once

#include "Kelstow/Tools/Snipping/Application.hpp"
#include "Support/LogMessages.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestLogger.hpp"
#include "System/GUID.hpp"
#include "System/Log/StreamID.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace Orvia::Tests
{
    // 2024-03-09T13:04:05 UTC and 5 microseconds.
    inline constexpr std::chrono::system_clock::time_point s_creationTime =
        std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours(13) + std::chrono::minutes(4) +
        std::chrono::seconds(5) + std::chrono::microseconds(5);
    inline constexpr const char* s_creationText = "2024-03-09T13:04:05.0000050Z";

    // A bitmap whose every byte tells where it lies, so that a copy can be told from a shifted one.
    inline Multimedia::Bitmap MakeBitmap(std::uint16_t width, std::uint16_t height, std::uint8_t seed = 0)
    {
        Multimedia::Bitmap bitmap(width, height, 32);
        for (std::uint64_t index = 0; index < bitmap.GetSize(); ++index)
        {
            // Opaque, so that the PNG round trip keeps the colour bytes as they are.
            bitmap.GetData()[index] = index % 4 == 3 ? 0xFF : static_cast<std::uint8_t>(index * 7 + seed + 1);
        }
        return bitmap;
    }

    inline std::vector<std::uint8_t> Pixels(const Multimedia::Bitmap& bitmap)
    {
        return {bitmap.GetData(), bitmap.GetData() + bitmap.GetSize()};
    }

    // The snipping program's application object, saving into a folder of the test's own with the
    // defaults of the options, and its log lines of the program's stream on standard output.
    // The current folder is a fresh one too.
    class SnipFilesTest : public ::testing::Test
    {
    protected:
        using Application = Kelstow::Tools::Application;
        using Result = Graphics::Tools::SnippingTool::Result;

        SnipFilesTest() : m_previousFolder(std::filesystem::current_path())
        {
            std::filesystem::current_path(m_workingFolder.GetPath());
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

        // Runs `action` and answers the messages of the log lines it wrote: "Error: ...". Standard
        // output goes through a pipe meanwhile, which a file-size limit of the test does not cut.
        template <typename Action>
        static std::vector<std::string> CaptureLog(Action action)
        {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0)
            {
                ADD_FAILURE() << "pipe failed";
                return {};
            }
            std::cout.flush();
            const int standardOutput = dup(STDOUT_FILENO);
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[1]);
            action();
            std::cout.flush();
            dup2(standardOutput, STDOUT_FILENO);
            close(standardOutput);
            std::string output;
            char buffer[4096];
            for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
            {
                output.append(buffer, static_cast<std::size_t>(count));
            }
            close(pipeEnds[0]);

            return Tests::LogMessages(output);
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

        std::vector<std::string> ListOutput() const { return List(m_output.GetPath()); }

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
            return (std::filesystem::path(m_output.GetPath()) / name).string();
        }

        TempFolder m_workingFolder;
        TempFolder m_output;
        std::filesystem::path m_previousFolder;
        Application& m_application = Application::s_instance;
    };
}
