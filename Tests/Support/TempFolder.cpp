#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace Orvia::Tests
{
    namespace
    {
        constexpr const char* s_runFolderVariable = "ORVIA_TEST_RUN_FOLDER";

        std::string MakeFolder(const std::filesystem::path& pattern)
        {
            std::string path = pattern.string();
            if (mkdtemp(path.data()) == nullptr)
            {
                throw std::runtime_error("mkdtemp failed in " + pattern.parent_path().string());
            }
            return path;
        }

        // The folder that holds every temporary folder of a test process and of the processes
        // it starts: a death test's child never runs the destructors of the folders it made, and
        // a helper program may be killed, so the process that made this folder removes it, with
        // all in it, when it ends. The others find it in the environment they inherit.
        class RunFolder
        {
        public:
            RunFolder()
            {
                const char* inherited = std::getenv(s_runFolderVariable);
                if (inherited != nullptr && std::filesystem::is_directory(inherited))
                {
                    m_path = inherited;
                    return;
                }
                m_path = MakeFolder(std::filesystem::temp_directory_path() / Name());
                m_owner = getpid();
                // Tests that run a program as another user open a folder of theirs to it: that
                // user passes through this one, without listing it.
                using std::filesystem::perms;
                std::filesystem::permissions(m_path, perms::owner_all | perms::group_exec | perms::others_exec);
                setenv(s_runFolderVariable, m_path.c_str(), 1);
            }

            // A fast death test's child is a copy of this process and ends through exit(): only
            // the process that made the folder removes it.
            ~RunFolder()
            {
                if (m_owner == getpid())
                {
                    std::error_code error;
                    std::filesystem::remove_all(m_path, error);
                }
            }

            RunFolder(const RunFolder&) = delete;
            RunFolder& operator=(const RunFolder&) = delete;

            const std::string& GetPath() const { return m_path; }

        private:
            // orvia-test-[RUN-]PID-XXXXXX: a run of the suite names itself through ORVIA_TEST_RUN,
            // and the process id tells a folder still in use from one left behind.
            static std::string Name()
            {
                std::string name = "orvia-test-";
                if (const char* run = std::getenv("ORVIA_TEST_RUN"); run != nullptr && *run != '\0')
                {
                    name += std::string(run) + "-";
                }
                return name + std::to_string(getpid()) + "-XXXXXX";
            }

            std::string m_path;
            pid_t m_owner = -1;
        };

        RunFolder& GetRunFolder()
        {
            static RunFolder folder;
            return folder;
        }

        // The tests work in the run folder, so that what they, or the children of their death
        // tests, write to the current folder (error reports) goes with it. Set up once the test
        // program has noted the folder it started in, from which death tests start their children.
        class WorkInRunFolder : public ::testing::Environment
        {
        public:
            void SetUp() override
            {
                m_previous = std::filesystem::current_path();
                std::filesystem::current_path(GetRunFolder().GetPath());
            }

            void TearDown() override { std::filesystem::current_path(m_previous); }

        private:
            std::filesystem::path m_previous;
        };

        // Made before main, so that a death test's child, started from any test, inherits it.
        [[maybe_unused]] const RunFolder& s_runFolder = GetRunFolder();
        [[maybe_unused]] const ::testing::Environment* const s_workInRunFolder =
            ::testing::AddGlobalTestEnvironment(new WorkInRunFolder);
    }

    TempFolder::TempFolder() : m_path(MakeFolder(std::filesystem::path(GetRunFolder().GetPath()) / "XXXXXX"))
    {
    }

    TempFolder::~TempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }

    void WriteFile(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string NestedFolderPath(const std::string& base, std::size_t length)
    {
        constexpr std::size_t s_maxName = 255;
        if (length < base.size() || length == base.size() + 1)
        {
            throw std::invalid_argument("no folder path of " + std::to_string(length) + " bytes in " + base);
        }
        std::string path = base;
        for (char letter = 'a'; path.size() < length; letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1))
        {
            // Each name comes after a separator of its own, and leaves at least one byte for the
            // next name when it does not end the path.
            const std::size_t left = length - path.size() - 1;
            std::size_t name = std::min(left, s_maxName);
            if (left - name == 1)
            {
                --name;
            }
            path += '/' + std::string(name, letter);
        }
        return path;
    }

    HeldFolder::HeldFolder(const std::string& path, const HeldFolder* base)
        : m_descriptor(::openat(base != nullptr ? base->GetDescriptor() : AT_FDCWD, path.c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC)),
          m_path("/proc/self/fd/" + std::to_string(m_descriptor))
    {
    }

    HeldFolder::~HeldFolder()
    {
        if (m_descriptor >= 0)
        {
            ::close(m_descriptor);
        }
    }
}
