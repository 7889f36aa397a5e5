#include "System/Log/Logger.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"
#include "System/Log/Timestamp.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Utilities/WideString.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Log
{
    namespace
    {
        using std::filesystem::file_time_type;

        // The last suffix tried when log files of the same second already exist.
        constexpr unsigned s_maxNameSuffix = 999999;

        // Write's own failures carry the module ID of the sources that made the log call.
        [[noreturn]] void ThrowStateMismatch(std::uint16_t moduleID)
        {
            using Details = Error::ErrorDetails<const Error::LogFileStateError>;
            throw Error::ExceptionWithDetails<Details>(__FILE__, __LINE__, "Write", moduleID,
                                                       Details{"Internal state doesn't match file state."});
        }

        // Now minus the retention period, or the earliest file time when the period reaches
        // further back than file times do.
        file_time_type RetentionCutoff(Logger::Clock::time_point now, std::int64_t retentionDays)
        {
            const file_time_type fileNow = std::chrono::file_clock::from_sys(now);
            const auto reach = std::chrono::duration_cast<std::chrono::days>(fileNow - file_time_type::min());
            if (retentionDays >= reach.count())
            {
                return file_time_type::min();
            }
            return fileNow - std::chrono::days(retentionDays);
        }
    }

    Logger* GetApplicationLogger()
    {
        return Runtime::Application::TryGetSystem<Logger>();
    }

    Logger::~Logger() = default;

    bool Logger::Initialize(const Runtime::IConfig* config)
    {
        ORVIA_ASSERT(config != nullptr, "Function parameter 'config' must be non-null.");
        const auto& loggerConfig = static_cast<const LoggerConfig&>(*config);
        m_streamMask = loggerConfig.m_streamMask;
        m_prefix = loggerConfig.m_prefix;
        m_folder = std::filesystem::path(Utilities::WideToUtf8(loggerConfig.m_folder));
        m_maxFileSize = std::max(loggerConfig.m_maxFileSize, s_minFileSize);
        m_retentionDays = std::max(loggerConfig.m_retentionDays, s_minRetentionDays);
        m_streamSeverities = loggerConfig.m_streamSeverities;
        // Without a log folder lines go to standard output only.
        if (!m_folder.empty() && !OpenLogFile(m_file))
        {
            ORVIA_THROW(Error::LogFileInitializationError, "Failed to initialize log file.");
        }
        ApplyStreamSeverities();
        return true;
    }

    // Each context takes the most verbose message type whose mask holds its stream.
    void Logger::ApplyStreamSeverities() const
    {
        ContextRegistry::ForEachContext([this](Context& context) {
            for (std::size_t type = 0; type < m_streamSeverities.size(); ++type)
            {
                if ((static_cast<std::uint32_t>(context.stream) & m_streamSeverities[type]) != 0)
                {
                    context.severity = static_cast<MessageType::ID>(type);
                    return;
                }
            }
        });
    }

    bool Logger::Open()
    {
        return OpenLogFile(m_file);
    }

    bool Logger::OpenLogFile(std::ofstream& file)
    {
        if (m_file.is_open())
        {
            ORVIA_THROW(Error::LogFileOpenError, "Log file is expected to be closed.");
        }
        if (m_fileOpen)
        {
            ORVIA_THROW(Error::LogFileStateError, "Internal state doesn't match file state.");
        }
        if (m_folder.empty())
        {
            return false;
        }
        const Clock::time_point now = m_clock();
        if (!std::filesystem::exists(m_folder) && !std::filesystem::create_directories(m_folder))
        {
            ORVIA_THROW(Error::LogDirectoryError, "Failed to create directory for the log file.");
        }
        const file_time_type cutoff = RetentionCutoff(now, m_retentionDays);

        std::filesystem::path candidate;
        file_time_type candidateTime = file_time_type::min();
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_folder))
        {
            if (!IsLogFile(entry))
            {
                continue;
            }
            const file_time_type time = ClearLog(entry, cutoff);
            if (time > candidateTime && time != file_time_type{})
            {
                candidate = entry.path();
                candidateTime = time;
            }
        }

        if (!candidate.empty() && std::filesystem::file_size(candidate) < m_maxFileSize)
        {
            return AdoptLogFile(file, candidate, OpenExistingFilePlatform(candidate));
        }
        return OpenNewLogFile(file);
    }

    bool Logger::OpenNewLogFile(std::ofstream& file)
    {
        if (m_file.is_open())
        {
            ORVIA_THROW(Error::LogFileOpenError, "Log file is expected to be closed.");
        }
        if (m_fileOpen)
        {
            ORVIA_THROW(Error::LogFileStateError, "Internal state doesn't match file state.");
        }
        const std::time_t seconds = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(m_clock()));
        std::tm local{};
        localtime_r(&seconds, &local);
        char time[64];
        std::strftime(time, sizeof(time), "_%FT%H-%M-%S", &local);
        const std::string stem = Utilities::WideToUtf8(m_prefix) + time;

        // Rotations within one second would otherwise reuse, and empty, the previous file.
        for (unsigned suffix = 0; suffix <= s_maxNameSuffix; ++suffix)
        {
            const std::filesystem::path path =
                m_folder / (suffix == 0 ? stem + ".log" : stem + "_" + std::to_string(suffix) + ".log");
            FileSystem::FileDescriptor descriptor;
            switch (CreateNewFilePlatform(path, descriptor))
            {
            case NewFileResult::Exists:
                continue;
            case NewFileResult::Failed:
                return false;
            case NewFileResult::Created:
                return AdoptLogFile(file, path, std::move(descriptor));
            }
        }
        return false;
    }

    // Both the stream and the descriptor append, so that lines written through either one
    // never overwrite the other's.
    bool Logger::AdoptLogFile(std::ofstream& file, const std::filesystem::path& path,
                              FileSystem::FileDescriptor descriptor)
    {
        if (!descriptor.IsOpen())
        {
            return false;
        }
        file.open(path, std::ios::out | std::ios::app);
        if (!file.is_open())
        {
            return false;
        }
        // The stream opened the path again: it must have found the file the descriptor holds,
        // not a link or another file put there in between.
        LogFileIdentity opened;
        LogFileIdentity named;
        std::uint64_t size = 0;
        if (!QueryDescriptorPlatform(descriptor, opened) || !QueryFilePlatform(path, named, size) || opened != named)
        {
            file.close();
            return false;
        }
        m_fileIdentity = opened;
        m_fileDescriptor = std::move(descriptor);
        m_filePath = path;
        m_fileOpen = true;
        return true;
    }

    void Logger::CloseFile()
    {
        m_file.close();
        m_fileDescriptor.Reset();
        m_fileOpen = false;
    }

    bool Logger::IsLogFile(const std::filesystem::directory_entry& entry) const
    {
        // The entry itself must be a regular file: a symbolic link, wherever it points, is
        // neither reused nor deleted.
        std::error_code error;
        if (entry.is_symlink(error) || !entry.is_regular_file(error) || entry.path().extension().native() != ".log")
        {
            return false;
        }
        // Names are compared as UTF-8 bytes, which orders and matches exactly as their code
        // points would; a name that is not UTF-8 simply fails to match a UTF-8 prefix.
        const std::string name = entry.path().filename().native();
        const std::string prefix = Utilities::WideToUtf8(m_prefix);
        if (name.size() < prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0)
        {
            return false;
        }
        return name[prefix.size()] == '_' && name[prefix.size() + 1] == '2';
    }

    file_time_type Logger::ClearLog(const std::filesystem::directory_entry& entry, file_time_type cutoff)
    {
        if (!IsLogFile(entry))
        {
            ORVIA_THROW(Error::LogFilePrefixError, "File must be a log file that was created by it (same prefix).");
        }
        // A file that is gone already, since the listing or during the deletion, counts as deleted.
        std::error_code error;
        const file_time_type time = std::filesystem::last_write_time(entry.path(), error);
        if (error == std::errc::no_such_file_or_directory)
        {
            return {};
        }
        if (error)
        {
            throw std::filesystem::filesystem_error("Failed to read the time of a log file", entry.path(), error);
        }
        if (time > cutoff)
        {
            return time;
        }
        std::filesystem::remove(entry.path());
        return {};
    }

    void Logger::OnShutdown()
    {
        const std::unique_lock lock(m_fileMutex);
        CloseFile();
    }

    void Logger::CloseLogFile()
    {
        const std::unique_lock lock(m_fileMutex);
        if (m_file.is_open())
        {
            m_file.close();
        }
        m_fileDescriptor.Reset();
        m_fileOpen = false;
    }

    void Logger::WriteLinePrefix(std::ostream& line, const char* streamName, const char* typeName) const
    {
        line << '[' << Timestamp(m_clock()).GetText() << " | " << streamName << "] ";
        if (typeName != nullptr)
        {
            line << typeName << ": ";
        }
    }

    void Logger::Emit(std::string_view line, std::uint16_t moduleID)
    {
        std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::cout.flush();

        std::uint64_t size = 0;
        std::uint64_t rotationCount = 0;
        {
            std::unique_lock lock(m_fileMutex);
            if (!m_file.is_open())
            {
                const bool fileOpen = m_fileOpen;
                lock.unlock();
                if (fileOpen)
                {
                    ThrowStateMismatch(moduleID);
                }
                return;
            }
            m_file.write(line.data(), static_cast<std::streamsize>(line.size()));
            m_file.flush();
            LogFileIdentity identity;
            if (!QueryFilePlatform(m_filePath, identity, size) || identity != m_fileIdentity)
            {
                AbandonLogFile();
                return;
            }
            rotationCount = m_rotationCount.load();
        }
        if (size >= m_maxFileSize)
        {
            Rotate(rotationCount, moduleID);
        }
    }

    // Exactly one of the writers that found the file full rotates it: the others see the
    // count move, while they wait for the lock or once they hold it, and give up.
    void Logger::Rotate(std::uint64_t observedRotationCount, std::uint16_t moduleID)
    {
        std::unique_lock lock(m_fileMutex, std::try_to_lock);
        while (!lock.owns_lock())
        {
            if (m_rotationCount.load() != observedRotationCount)
            {
                return;
            }
            std::this_thread::yield();
            lock.try_lock();
        }
        // A file given up or closed by the shutdown in the meantime stays closed.
        if (m_rotationCount.load() != observedRotationCount || !m_fileOpen)
        {
            return;
        }
        m_rotationCount.fetch_add(1);
        CloseFile();
        const bool opened = OpenNewLogFile(m_file);
        const bool fileOpen = m_file.is_open();
        lock.unlock();
        // A next file that cannot be created leaves the logger on standard output for the
        // rest of the run; a log statement must not end the program over it.
        if (opened && !fileOpen)
        {
            ThrowStateMismatch(moduleID);
        }
    }

    // The file vanished or was replaced while open, so appends no longer reach the log file
    // by that name. The caller holds the lock.
    void Logger::AbandonLogFile()
    {
        CloseFile();
    }

    void Logger::WriteFromSignal(StreamID stream, MessageType::ID type, const char* text) noexcept
    {
        if ((m_streamMask & static_cast<std::uint32_t>(stream)) == 0)
        {
            return;
        }
        char line[1024];
        std::size_t length = 0;
        const auto append = [&](std::string_view part) {
            // The last byte stays free for the line feed: a long text is cut, the line ends.
            for (const char character : part)
            {
                if (length + 1 >= sizeof(line))
                {
                    return;
                }
                line[length++] = character;
            }
        };
        append("[");
        append(Timestamp(m_clock()).GetText());
        append(" | ");
        append(ToString(stream));
        append("] ");
        if (type != MessageType::Always)
        {
            append(MessageType::messageTypeIDNames[type]);
            append(": ");
        }
        append(text != nullptr ? text : "");
        line[length++] = '\n';
        const std::string_view finished(line, length);

        FileSystem::WriteAll(STDOUT_FILENO, finished);
        if (!m_fileMutex.try_lock())
        {
            return;
        }
        if (m_fileOpen && m_fileDescriptor.IsOpen())
        {
            FileSystem::WriteAll(m_fileDescriptor.Get(), finished);
        }
        m_fileMutex.unlock();
    }
}
