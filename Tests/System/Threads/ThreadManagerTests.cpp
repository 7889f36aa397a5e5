/*
 * Exercises ThreadManager's pool of fifteen thread records beside the main thread's record. It
 * covers slot claiming, ids, refusal when the pool is full, reuse after a worker finishes,
 * concurrent claims and destruction. GatedWork blocks on a shared Gate until the test opens its
 * ticket, so each test decides when a slot frees; InstantWork ends at once, so slots are handed
 * back while others claim them. The fixture's destructor opens the gate and waits for the count to
 * drop to the main thread alone before the manager goes. Destroying the manager with a worker
 * still running is an assertion.
 */
#include "Support/BuildTree.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/TestLogger.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
    using namespace Orvia::System;
    using Orvia::Tests::LiteralPattern;
    using Orvia::Tests::WaitFor;
    using Threads::Thread;
    using Threads::ThreadManager;
    using Status = Thread::Status;

    // A gate that holds workers until it is opened, one worker or all.
    class Gate
    {
    public:
        // Releases a waiter once its ticket is the one last opened, or once the gate is open to
        // all.
        void Wait(int ticket)
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_openAll || m_opened == ticket; });
        }
        // Only one ticket is open at a time. A second Open replaces the first, so a worker that
        // has not yet woken for the earlier ticket stays held. notify_all wakes every waiter so
        // each can recheck its own ticket.
        void Open(int ticket)
        {
            std::lock_guard lock(m_mutex);
            m_opened = ticket;
            m_changed.notify_all();
        }
        void OpenAll()
        {
            std::lock_guard lock(m_mutex);
            m_openAll = true;
            m_changed.notify_all();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        // -1 matches no ticket the tests use; theirs start at 0.
        int m_opened = -1;
        bool m_openAll = false;
    };

    // A pooled thread's work: it returns only when its ticket, or the whole gate, is opened.
    class GatedWork : public Threads::ThreadEntryPointCallback
    {
    public:
        GatedWork(Gate& gate, int ticket) : m_gate(gate), m_ticket(ticket) {}
        void Run() override { m_gate.Wait(m_ticket); }

    private:
        Gate& m_gate;
        int m_ticket;
    };

    class ThreadManagerTest : public Orvia::Tests::FrameworkTest
    {
    protected:
        ~ThreadManagerTest() override
        {
            m_gate.OpenAll();
            // A count of 1 is the main thread alone, meaning every pooled worker has returned from
            // its work.
            WaitFor([&] { return m_manager.GetThreadCount() == 1; });
        }

        // Asks for a thread whose work waits for `ticket` to be opened.
        bool Create(int ticket, Thread*& thread)
        {
            std::unique_ptr<Threads::ThreadEntryPointCallback> work = std::make_unique<GatedWork>(m_gate, ticket);
            return m_manager.TryCreateThread(std::move(work), thread);
        }

        // Limits the address space to little more than is in use, asks for a thread and answers
        // a bit for each expectation that failed.
        int CreateWithoutAddressSpace()
        {
            // The first field of statm is the process's total virtual size, in pages.
            std::ifstream statm("/proc/self/statm");
            std::uint64_t pages = 0;
            statm >> pages;
            // One mebibyte beyond what is mapped now, which leaves too little room for a new
            // thread's stack.
            const rlim_t allowed = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + 1024 * 1024;
            const rlimit limit{allowed, allowed};
            setrlimit(RLIMIT_AS, &limit);

            // A non-null value Create has no reason to write, used only to see whether it touched
            // the out-parameter; it is never dereferenced.
            Thread* const sentinel = reinterpret_cast<Thread*>(&m_gate);
            Thread* thread = sentinel;
            int failures = 0;
            try
            {
                Create(0, thread);
                // Reached only if Create returned instead of throwing.
                failures |= 1;
            }
            catch (const std::system_error&)
            {
            }
            // Bit 2 means the out-parameter was written, 4 that slot 0 is not Initialized, 8 that
            // its id is not 2, and 16 that the count is not 2. A result of 0 means every
            // expectation held.
            failures |= thread == sentinel ? 0 : 2;
            failures |= m_manager.GetPooledThread(0).GetStatus() == Status::Initialized ? 0 : 4;
            failures |= m_manager.GetPooledThread(0).GetId() == 2 ? 0 : 8;
            failures |= m_manager.GetThreadCount() == 2 ? 0 : 16;
            return failures;
        }

        // The gate outlives the manager, whose destruction waits for the workers.
        Gate m_gate;
        ThreadManager m_manager;
    };

    TEST_F(ThreadManagerTest, FreshManagerHasOnlyTheMainThread)
    {
        EXPECT_EQ(m_manager.GetThreadCount(), 1);
        // Each of the fifteen slots starts Free with id 0 and index 0xFFFF, the values of a record
        // nobody has claimed.
        for (Threads::ThreadIndex slot = 0; slot < 15; ++slot)
        {
            EXPECT_EQ(m_manager.GetPooledThread(slot).GetStatus(), Status::Free);
            EXPECT_EQ(m_manager.GetPooledThread(slot).GetId(), 0U);
            EXPECT_EQ(m_manager.GetPooledThread(slot).GetIndex(), 0xFFFF);
        }
        // The main thread's record sits outside the pool. It has id 1, no slot index and status
        // Main, and it is the current record of this test thread.
        Thread* mainThread = ThreadManager::GetMainThread();
        EXPECT_EQ(mainThread, ThreadManager::GetMainThread());
        EXPECT_EQ(mainThread->GetId(), 1U);
        EXPECT_EQ(mainThread->GetIndex(), 0xFFFF);
        EXPECT_EQ(mainThread->GetStatus(), Status::Main);
        EXPECT_EQ(&Thread::GetCurrent(), mainThread);
        EXPECT_TRUE(m_manager.Initialize(nullptr));

        Runtime::SystemExecutionParameters parameters;
        m_manager.GetExecutionParameters(parameters);
        EXPECT_EQ(parameters.m_executionType, Runtime::SystemExecutionParameters::ThreadModel::Unspecified);
        EXPECT_EQ(parameters.m_entryPointCallback, nullptr);
    }

    TEST_F(ThreadManagerTest, FifteenPooledThreadsThenRefusal)
    {
        // Slots fill in order: ticket n lands in slot n with id n + 2, since id 1 belongs to the
        // main thread.
        for (int ticket = 0; ticket < 15; ++ticket)
        {
            Thread* thread = nullptr;
            ASSERT_TRUE(Create(ticket, thread));
            ASSERT_NE(thread, nullptr);
            EXPECT_EQ(thread, &m_manager.GetPooledThread(static_cast<Threads::ThreadIndex>(ticket)));
            EXPECT_EQ(thread->GetIndex(), ticket);
            EXPECT_EQ(thread->GetId(), static_cast<Threads::ThreadID>(ticket + 2));
        }
        // Fifteen workers plus the main thread.
        EXPECT_EQ(m_manager.GetThreadCount(), 16);

        // Sends System log lines to the captured output so the refusal warning can be read back.
        Orvia::Tests::AttachLogger(m_application).m_streamMask = static_cast<std::uint32_t>(Log::StreamID::System);
        // Non-null beforehand, so the check below shows that a refusal writes nullptr.
        Thread* refused = reinterpret_cast<Thread*>(&m_gate);
        std::unique_ptr<Threads::ThreadEntryPointCallback> work = std::make_unique<GatedWork>(m_gate, 99);
        Orvia::Tests::CapturedOutput captured;
        EXPECT_FALSE(m_manager.TryCreateThread(std::move(work), refused));
        const std::string output = captured.Take();
        EXPECT_NE(output.find("Warning: Failed to create thread. Maximum thread count reached.\n"), std::string::npos)
            << output;
        EXPECT_EQ(refused, nullptr);
        EXPECT_NE(work, nullptr) << "a refused callback stays with the caller";
        EXPECT_EQ(m_manager.GetThreadCount(), 16);
    }

    TEST_F(ThreadManagerTest, FinishedSlotIsReusedWithANewId)
    {
        for (int ticket = 0; ticket < 15; ++ticket)
        {
            Thread* thread = nullptr;
            ASSERT_TRUE(Create(ticket, thread));
        }
        // Only worker 3 returns; its slot goes back to Free and the count drops from 16 to 15.
        m_gate.Open(3);
        ASSERT_TRUE(WaitFor([&] { return m_manager.GetThreadCount() == 15; }));
        EXPECT_EQ(m_manager.GetPooledThread(3).GetStatus(), Status::Free);

        Thread* thread = nullptr;
        ASSERT_TRUE(Create(100, thread));
        EXPECT_EQ(thread, &m_manager.GetPooledThread(3));
        EXPECT_EQ(thread->GetIndex(), 3);
        // The slot is reused, but the id carries on after 16, the last one handed out, rather than
        // taking back the 5 that slot 3 had.
        EXPECT_EQ(thread->GetId(), 17U);
    }

    TEST_F(ThreadManagerTest, ConcurrentClaimsGetSlotsAndIdsOfTheirOwn)
    {
        std::vector<Thread*> threads(15, nullptr);
        std::vector<std::thread> claimers;
        for (int ticket = 0; ticket < 15; ++ticket)
        {
            // Fifteen claimers race for fifteen slots. Each writes only its own element of
            // threads, so the vector needs no lock.
            claimers.emplace_back([&, ticket] { Create(ticket, threads[ticket]); });
        }
        for (auto& claimer : claimers)
        {
            claimer.join();
        }
        // Indexed by id, 0 to 16; pooled ids must lie between 2 and 16 and none may repeat.
        std::vector<bool> idSeen(17, false);
        for (Thread* thread : threads)
        {
            ASSERT_NE(thread, nullptr);
            ASSERT_GE(thread->GetId(), 2U);
            ASSERT_LE(thread->GetId(), 16U);
            EXPECT_FALSE(idSeen[thread->GetId()]);
            idSeen[thread->GetId()] = true;
        }
    }

    class InstantWork : public Threads::ThreadEntryPointCallback
    {
    public:
        void Run() override {}
    };

    // Work that ends at once hands its record back while the claimer may still be starting it,
    // and another claimer may take that record straight away.
    TEST_F(ThreadManagerTest, InstantWorkOnConcurrentClaimersReleasesEverySlot)
    {
        // 1000 claims against fifteen slots, so every slot must be handed back and claimed again
        // many times over.
        constexpr int claimers = 4;
        constexpr int claimsEach = 250;
        std::atomic<int> created{0};
        std::vector<std::thread> threads;
        for (int claimer = 0; claimer < claimers; ++claimer)
        {
            threads.emplace_back([&] {
                // A full pool refuses the claim until finishing workers give their slots back.
                for (int claim = 0; claim < claimsEach;)
                {
                    Thread* thread = nullptr;
                    if (m_manager.TryCreateThread(std::make_unique<InstantWork>(), thread))
                    {
                        EXPECT_NE(thread, nullptr);
                        ++created;
                        ++claim;
                    }
                    else
                    {
                        std::this_thread::yield();
                    }
                }
            });
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        EXPECT_EQ(created, claimers * claimsEach);
        // Workers may still be finishing after their claimers return, so the count is polled until
        // only the main thread is left.
        ASSERT_TRUE(WaitFor([&] { return m_manager.GetThreadCount() == 1; }));
        for (Threads::ThreadIndex slot = 0; slot < 15; ++slot)
        {
            EXPECT_EQ(m_manager.GetPooledThread(slot).GetStatus(), Status::Free) << slot;
        }
    }

    // Without address space for a new thread's stack the platform refuses the thread. The
    // error reaches the caller; the claimed record stays Initialized and counted.
    TEST_F(ThreadManagerTest, RefusedLaunchKeepsTheClaim)
    {
        if (Orvia::Tests::RunsUnderSanitizers())
        {
            GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
        }
        // Runs in a child process of its own: the limit and the claim die with it.
        EXPECT_EXIT(std::_Exit(CreateWithoutAddressSpace()), ::testing::ExitedWithCode(0), "");
    }

    TEST_F(ThreadManagerTest, InitializeOnlyOnTheMainThread)
    {
        // Each death-test statement runs in a child process, so overwriting the current record
        // there leaves this process as it was. The first makes a non-main record current on a new
        // thread; the second leaves the main thread with no current record at all.
        EXPECT_DEATH(std::thread([&] {
                         Thread stranger;
                         Thread::s_currentThread = &stranger;
                         m_manager.Initialize(nullptr);
                     }).join(),
                     LiteralPattern("Initialization must be executes on the main thread."));
        EXPECT_DEATH(
            {
                Thread::s_currentThread = nullptr;
                m_manager.Initialize(nullptr);
            },
            LiteralPattern("Invalid null-pointer dereferenciation."));
    }

    TEST_F(ThreadManagerTest, DestroyingWithARunningThreadIsAnAssertion)
    {
        // The gate is never opened, so the worker is still blocked when the manager is destroyed.
        EXPECT_DEATH(
            {
                Gate gate;
                auto manager = std::make_unique<ThreadManager>();
                Thread* thread = nullptr;
                manager->TryCreateThread(std::make_unique<GatedWork>(gate, 0), thread);
                manager.reset();
            },
            LiteralPattern("Thread is not finished."));
    }

    // Destruction waits only for workers still finishing, so a manager with none running
    // returns at once: one that never ran a thread, and one whose threads have all ended.
    TEST_F(ThreadManagerTest, DestroyingAnIdleManagerReturnsAtOnce)
    {
        // 0 covers a manager that never launched a thread; 15 fills every slot with work that ends
        // at once.
        for (const int finishedWorkers : {0, 15})
        {
            SCOPED_TRACE(finishedWorkers);
            auto manager = std::make_unique<ThreadManager>();
            for (int worker = 0; worker < finishedWorkers; ++worker)
            {
                Thread* thread = nullptr;
                ASSERT_TRUE(manager->TryCreateThread(std::make_unique<InstantWork>(), thread));
            }
            // Every worker must have handed its slot back before the destruction is timed.
            ASSERT_TRUE(WaitFor([&] { return manager->GetThreadCount() == 1; }));

            // On a thread of its own, so that a destruction that never returns fails the test
            // instead of holding it.
            auto destroyed = std::make_shared<std::promise<void>>();
            std::future<void> done = destroyed->get_future();
            const auto start = std::chrono::steady_clock::now();
            // The manager and the promise move into the detached thread. If destruction hangs,
            // both stay alive with that thread, and the test gives up after ten seconds.
            std::thread([manager = std::move(manager), destroyed]() mutable {
                manager.reset();
                destroyed->set_value();
            }).detach();
            ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "destruction hangs";
            // Ten seconds tells a hang from a return; one second is the bound for returning at
            // once.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        }
    }
}
