#pragma once

#include "System/FileSystem/FileDescriptor.hpp"

#include <string>
#include <thread>
#include <unistd.h>

namespace Orvia::Tests
{
    enum class StandardStream
    {
        Output = STDOUT_FILENO,
        Error = STDERR_FILENO,
    };

    // Collects what this process writes to standard output (or error) from construction until
    // Take(). The descriptor goes to a pipe that a thread of its own drains, so that neither a
    // long output nor a file-size limit of the test cuts it. The stream is given back at the
    // latest when the object goes, so a test that stops half-way never leaves it captured; the
    // text nobody took is then passed on if the test failed, since it holds the failure messages.
    class CapturedOutput
    {
    public:
        explicit CapturedOutput(StandardStream stream = StandardStream::Output);
        ~CapturedOutput();
        CapturedOutput(const CapturedOutput&) = delete;
        CapturedOutput& operator=(const CapturedOutput&) = delete;

        // Gives the stream back and answers what was written to it; empty when called again.
        std::string Take();

    private:
        void Drain();

        int m_stream;
        System::FileSystem::FileDescriptor m_saved;
        System::FileSystem::FileDescriptor m_readEnd;
        System::FileSystem::FileDescriptor m_stop;
        std::string m_text;
        std::thread m_reader;
    };
}
