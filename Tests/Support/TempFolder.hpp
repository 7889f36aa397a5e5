#pragma once

#include <string>

namespace Orvia::Tests
{
    // A fresh folder under the system's temporary folder, removed with everything in it.
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();
        TempFolder(const TempFolder&) = delete;
        TempFolder& operator=(const TempFolder&) = delete;

        const std::string& GetPath() const { return m_path; }

    private:
        std::string m_path;
    };

    std::string ReadFile(const std::string& path);
    void WriteFile(const std::string& path, const std::string& content);
}
