#include "Support/TempFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Orvia::Tests
{
    TempFolder::TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvia-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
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
}
