#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Orvia::Tests
{
    // A FIFO (named pipe), removed with the object. Opening it for reading waits for a writer,
    // so code under test that might open it runs through `ReturnsWithin`.
    class Fifo
    {
    public:
        explicit Fifo(std::string path);
        ~Fifo();
        Fifo(const Fifo&) = delete;
        Fifo& operator=(const Fifo&) = delete;

        const std::string& GetPath() const { return m_path; }

        // Runs `action` on a thread of its own; false when it has not returned within `limit`.
        // An action stuck in opening the FIFO is then released by a writer that opens it and
        // goes at once, so that the test fails instead of hanging.
        bool ReturnsWithin(const std::function<void()>& action,
                           std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

    private:
        std::string m_path;
    };
}
