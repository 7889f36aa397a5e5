#pragma once

#include <cstddef>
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

    // A path of `length` bytes: `base`, then folder names of at most 255 bytes each, the most a
    // file system takes. Near PATH_MAX (4096 bytes with the NUL) the folder can still be named
    // whole, but a file in it only relative to the folder.
    std::string NestedFolderPath(const std::string& base, std::size_t length);

    // A folder held open, whose files a test reaches through GetPath(), a short path of its own
    // in /proc, whatever the length of the folder's path.
    class HeldFolder
    {
    public:
        // `path` is taken from the folder `base` holds, if any, else from the current folder.
        explicit HeldFolder(const std::string& path, const HeldFolder* base = nullptr);
        ~HeldFolder();
        HeldFolder(const HeldFolder&) = delete;
        HeldFolder& operator=(const HeldFolder&) = delete;

        bool IsOpen() const { return m_descriptor >= 0; }
        // For the calls relative to the folder; -1 when it could not be opened.
        int GetDescriptor() const { return m_descriptor; }
        // "/proc/self/fd/N", the folder while it is held.
        const std::string& GetPath() const { return m_path; }

    private:
        int m_descriptor = -1;
        std::string m_path;
    };
}
