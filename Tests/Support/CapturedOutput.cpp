/*
 * Redirects a standard descriptor into a pipe whose read end a reader thread drains into m_text,
 * while an eventfd tells that thread when to stop reading. The constructor saves a duplicate of
 * the stream, starts the reader, flushes, and only then points the stream at the pipe. Take
 * reverses these steps, signals the eventfd and joins the thread before handing over the text. The
 * destructor calls Take if nobody did, and writes the text to the restored stream when the running
 * test has failed.
 */
#include "Support/CapturedOutput.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>

namespace Orvia::Tests
{
    namespace
    {
        // Whatever the streams of this process still buffer goes out before the descriptor changes.
        void FlushStreams()
        {
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
        }

        // Wraps a descriptor that a system call returned in an owning FileDescriptor, turning a
        // negative result into a system_error built from errno with `what` as its message.
        System::FileSystem::FileDescriptor Checked(int descriptor, const char* what)
        {
            if (descriptor < 0)
            {
                throw std::system_error(errno, std::generic_category(), what);
            }
            return System::FileSystem::FileDescriptor(descriptor);
        }

        // Loops because write may take only part of the text; an interrupted call is retried,
        // while any other error or a zero count gives up on the rest without reporting it.
        void WriteAll(int descriptor, const std::string& text)
        {
            for (std::size_t done = 0; done < text.size();)
            {
                const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
                if (written < 0 && errno == EINTR)
                {
                    continue;
                }
                if (written <= 0)
                {
                    return;
                }
                done += static_cast<std::size_t>(written);
            }
        }
    }

    CapturedOutput::CapturedOutput(StandardStream stream) : m_stream(static_cast<int>(stream))
    {
        int ends[2];
        // All descriptors made here are close-on-exec, so a program the test starts does not
        // inherit the read end, the eventfd or the saved stream.
        if (pipe2(ends, O_CLOEXEC) != 0)
        {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
        m_readEnd = System::FileSystem::FileDescriptor(ends[0]);
        // The write end closes when the constructor returns, so after dup2 the redirected stream
        // is this process's only write end of the pipe.
        const System::FileSystem::FileDescriptor writeEnd(ends[1]);
        m_stop = Checked(eventfd(0, EFD_CLOEXEC), "eventfd");
        // This duplicate is what Take puts back, so a capture nested inside another restores the
        // outer pipe rather than the terminal.
        m_saved = Checked(fcntl(m_stream, F_DUPFD_CLOEXEC, 0), "dup");
        // The reader runs before the redirection, so the pipe is drained from the first byte and a
        // long output never blocks the writer on a full pipe.
        m_reader = std::thread([this] { Drain(); });
        FlushStreams();
        if (dup2(writeEnd.Get(), m_stream) < 0)
        {
            const int error = errno;
            // On failure the stream was never moved; Take still stops and joins the reader,
            // because a joinable std::thread destroyed during the throw would end the program.
            Take();
            throw std::system_error(error, std::generic_category(), "dup2");
        }
    }

    CapturedOutput::~CapturedOutput()
    {
        // After Take the reader has been joined, so there is nothing left to restore or report.
        if (!m_reader.joinable())
        {
            return;
        }
        const std::string text = Take();
        // HasFailure covers the current test up to now; the text is passed on to the restored
        // stream only then.
        if (::testing::Test::HasFailure())
        {
            WriteAll(m_stream, text);
        }
    }

    std::string CapturedOutput::Take()
    {
        if (!m_reader.joinable())
        {
            return {};
        }
        // Flushing first pushes what the C and C++ streams still buffer into the pipe while it is
        // still the target.
        FlushStreams();
        dup2(m_saved.Get(), m_stream);
        m_saved.Reset();
        // Every byte this process wrote is in the pipe now; a child that inherited the stream may
        // still hold it open, so the reader stops at what is there instead of waiting for the end.
        const std::uint64_t stop = 1;
        [[maybe_unused]] const ssize_t signalled = ::write(m_stop.Get(), &stop, sizeof(stop));
        // After the join nothing appends to m_text any more, so it can be moved out; a later call
        // returns early before reaching it.
        m_reader.join();
        m_readEnd.Reset();
        m_stop.Reset();
        return std::move(m_text);
    }

    void CapturedOutput::Drain()
    {
        // Waits on the pipe and the eventfd together with no timeout; once the eventfd fires, the
        // read end becomes non-blocking, so the loop reads until the pipe is empty or closed and
        // then returns.
        pollfd watched[2] = {{m_readEnd.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        bool stopping = false;
        char buffer[4096];
        for (;;)
        {
            if (!stopping)
            {
                if (poll(watched, 2, -1) < 0)
                {
                    if (errno == EINTR)
                    {
                        continue;
                    }
                    // Any other poll error ends the reader with whatever was collected so far.
                    return;
                }
                if ((watched[1].revents & POLLIN) != 0)
                {
                    // From here on read only what is there.
                    stopping = true;
                    fcntl(m_readEnd.Get(), F_SETFL, O_NONBLOCK);
                }
                else if (watched[0].revents == 0)
                {
                    continue;
                }
            }
            // A read of 0 means no write end is open any more; in the stopping phase a -1 with
            // EAGAIN means the pipe is empty. Either way the loop ends.
            const ssize_t count = ::read(m_readEnd.Get(), buffer, sizeof(buffer));
            if (count > 0)
            {
                m_text.append(buffer, static_cast<std::size_t>(count));
            }
            else if (count < 0 && errno == EINTR)
            {
                continue;
            }
            else
            {
                return;
            }
        }
    }
}
