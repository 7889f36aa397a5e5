/*
 * Makes a named pipe that only its owner can use and unlinks it when the object goes.
 * ReturnsWithin runs an action on its own thread and judges it against a time limit. After that it
 * keeps opening the FIFO for writing without blocking, so that any open for reading that is stuck
 * is released and the thread can be joined.
 */
#include "Support/Fifo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace Orvia::Tests
{
    Fifo::Fifo(std::string path) : m_path(std::move(path))
    {
        // mkfifo fails when the path already exists, so each Fifo needs a fresh path.
        if (mkfifo(m_path.c_str(), 0600) != 0)
        {
            throw std::runtime_error("cannot make the FIFO " + m_path);
        }
    }

    Fifo::~Fifo()
    {
        unlink(m_path.c_str());
    }

    bool Fifo::ReturnsWithin(const std::function<void()>& action, std::chrono::milliseconds limit) const
    {
        std::packaged_task<void()> task(action);
        std::future<void> done = task.get_future();
        std::thread thread(std::move(task));
        // The answer is settled here at the limit; the loop below only lets the thread finish.
        const bool returned = done.wait_for(limit) == std::future_status::ready;
        // A non-blocking open for writing succeeds only while a reader waits in its open.
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        {
            const int writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
            {
                close(writer);
            }
        }
        thread.join();
        // Called after the join; rethrows any exception the action threw.
        done.get();
        return returned;
    }
}
