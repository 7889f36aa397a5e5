#pragma once

#include "System/FileSystem/FileDescriptor.hpp"
#include "System/Log/LoggerConfig.hpp"
#include "System/Log/MessageType.hpp"
#include "System/Log/StreamID.hpp"
#include "System/Runtime/System.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <locale>
#include <ostream>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvia::System::Log
{
    // Which file a path named when it was opened; a path that names another file later
    // means the log file was replaced behind the logger's back.
    struct LogFileIdentity
    {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;

        bool operator==(const LogFileIdentity&) const = default;
    };

    // The logging system: writes every line to standard output and appends it to the current
    // dated log file, which it rotates at the size limit. Expired log files are deleted at start.
    class Logger : public Runtime::System<Logger, "LogSystem", GUID{0x4392DED52813410EULL, 0xA3BB393A4153F1F9ULL},
                                          LoggerConfig, 0x5FC2C68D>
    {
    public:
        using Clock = std::chrono::system_clock;
        using ClockFunction = Clock::time_point (*)();

        // Size and retention below these floors are raised to them.
        static constexpr std::uint64_t s_minFileSize = 10485760;
        static constexpr std::int64_t s_minRetentionDays = 10;

        Logger() = default;
        ~Logger() override;

        bool Initialize(const Runtime::IConfig* config) override;
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override {}
        void OnShutdown() override;

        bool Open();
        // Deletes expired log files, then reuses the newest one below the size limit or starts a new one.
        bool OpenLogFile(std::ofstream& file);
        // Starts a log file named after the local time; never empties an existing file.
        bool OpenNewLogFile(std::ofstream& file);
        bool IsLogFile(const std::filesystem::directory_entry& entry) const;
        // Deletes the log file when it was last written at or before `cutoff` and answers the zero
        // time point then; otherwise answers its last-write time.
        std::filesystem::file_time_type ClearLog(const std::filesystem::directory_entry& entry,
                                                 std::filesystem::file_time_type cutoff);
        const std::filesystem::path& GetLogFilePath() const { return m_filePath; }
        // Closes the log file; later lines go to standard output only.
        void CloseLogFile();

        // Writes one line: to standard output, then to the log file, rotating it at the size limit.
        template <StreamID Stream, MessageType::ID Type, typename... Args>
        void Write(Args&&... args)
        {
            if ((m_streamMask & static_cast<std::uint32_t>(Stream)) == 0)
            {
                return;
            }
            std::ostringstream line;
            line.imbue(std::locale::classic());
            WriteLinePrefix(line, ToString(Stream),
                            Type == MessageType::Always ? nullptr : MessageType::messageTypeIDNames[Type]);
            (WriteArgument(line, std::forward<Args>(args)), ...);
            // A null character pointer fails the stream and cuts the line short; the line
            // still ends, so that the next one does not run on from it.
            line.clear();
            line << '\n';
            Emit(line.view(), ModuleIDOfCaller(Stream));
        }

        // Writes one line of `type` on `stream` from a signal handler: formatted into a fixed
        // buffer and written with write(2), so that nothing is allocated and no time zone is
        // loaded, whatever the interrupted code holds. The log file gets the line only when
        // its lock can be taken at once; a handler that interrupted the lock's holder, on its
        // own thread or another, neither waits for it nor fails on it.
        void WriteFromSignal(StreamID stream, MessageType::ID type, const char* text) noexcept;

        // Guards m_file, m_filePath, m_fileOpen, m_fileIdentity and m_fileDescriptor; writers
        // take the exclusive side.
        std::shared_mutex m_fileMutex;
        std::atomic<std::uint64_t> m_rotationCount{0};
        std::wstring m_prefix;
        // Empty: no log file, lines go to standard output only.
        std::filesystem::path m_folder;
        std::filesystem::path m_filePath;
        std::ofstream m_file;
        std::uint32_t m_streamMask = 0;
        std::uint64_t m_maxFileSize = 104857600;
        std::int64_t m_retentionDays = 10;
        // Mask i holds the streams whose lowest written message type is i.
        std::vector<std::uint32_t> m_streamSeverities;
        bool m_fileOpen = false;
        LogFileIdentity m_fileIdentity;
        // The open log file again, in append mode, for lines written from signal handlers.
        FileSystem::FileDescriptor m_fileDescriptor;
        // The wall clock for line times, file names and the retention cutoff; tests set their own.
        ClockFunction m_clock = &Clock::now;

    private:
        enum class NewFileResult
        {
            Created,
            Exists,
            Failed,
        };

        // Creates an empty file at `path` unless something of that name exists, a dangling
        // link included, and opens it for appending.
        static NewFileResult CreateNewFilePlatform(const std::filesystem::path& path,
                                                   FileSystem::FileDescriptor& descriptor);
        // Opens the regular file at `path` for appending; a symbolic link is refused.
        static FileSystem::FileDescriptor OpenExistingFilePlatform(const std::filesystem::path& path);
        // Identity and size of the regular file at `path` itself, not of a link's target;
        // false when there is none.
        static bool QueryFilePlatform(const std::filesystem::path& path, LogFileIdentity& identity,
                                      std::uint64_t& size);
        static bool QueryDescriptorPlatform(const FileSystem::FileDescriptor& descriptor, LogFileIdentity& identity);

        // The module ID of the sources that log on `stream`, carried by Write's error codes.
        static constexpr std::uint16_t ModuleIDOfCaller(StreamID stream)
        {
            switch (stream)
            {
            case StreamID::Graphics: return 3;
            case StreamID::Pallwick: return 11;
            default: return 2;
            }
        }

        template <typename T>
        static void WriteArgument(std::ostream& line, T&& value)
        {
            line << std::forward<T>(value);
        }

        template <typename Rep>
        static void WriteArgument(std::ostream& line, std::chrono::duration<Rep, std::nano> value)
        {
            line << value.count() << "ns";
        }

        // Time, stream name and, unless `typeName` is null, the message type's name.
        void WriteLinePrefix(std::ostream& line, const char* streamName, const char* typeName) const;
        // Hands a finished line to standard output and the log file.
        void Emit(std::string_view line, std::uint16_t moduleID);
        void Rotate(std::uint64_t observedRotationCount, std::uint16_t moduleID);
        // Lets go of a log file that can no longer be written; lines go to standard output only.
        void AbandonLogFile();
        // Opens `file` on `path`, which `descriptor` has open, and records it; false when the
        // stream cannot be opened or `path` no longer names the same file.
        bool AdoptLogFile(std::ofstream& file, const std::filesystem::path& path,
                          FileSystem::FileDescriptor descriptor);
        // Closes the log file and its descriptor. The caller holds the lock.
        void CloseFile();
        void ApplyStreamSeverities() const;
    };
}
