#pragma once

#include <csignal>
#include <sys/resource.h>

namespace Orvia::Tests
{
    // Files of this process cannot grow beyond `bytes` while it lives: writes past it fail with
    // EFBIG, as on a full disk (the signal the kernel sends with it is ignored meanwhile).
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit(rlim_t bytes)
        {
            getrlimit(RLIMIT_FSIZE, &m_previous);
            m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = m_previous;
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &m_previous);
            std::signal(SIGXFSZ, m_previousHandler);
        }
        FileSizeLimit(const FileSizeLimit&) = delete;
        FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    private:
        rlimit m_previous{};
        void (*m_previousHandler)(int) = nullptr;
    };
}
