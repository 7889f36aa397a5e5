#include "System/FileSystem/ReplacementFile.hpp"

#include "System/FileSystem/FileDescriptor.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/FileSizeLimit.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;
        using System::FileSystem::ReplacementFile;

        constexpr long s_fuseMagic = 0x65735546;
        const std::string s_content = "the new file's content\n";

        // The folders the writer works in: an ordinary one, whose file system makes files
        // without a name, and one of a user-space file system (bindfs over a folder, mounted
        // in a mount namespace of this test process) that refuses O_TMPFILE, as network and
        // user-space file systems do: there the writer falls back to a hidden named file.
        enum class Kind
        {
            Unnamed,
            Named,
        };

        std::string KindName(Kind kind)
        {
            return kind == Kind::Unnamed ? "Unnamed" : "Named";
        }

        // Every name in `folder`, sorted.
        std::vector<std::string> List(const fs::path& folder)
        {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder))
            {
                names.push_back(entry.path().filename().string());
            }
            std::sort(names.begin(), names.end());
            return names;
        }

        // What is at `path`, without following a link.
        std::string Describe(const fs::path& path)
        {
            std::error_code error;
            const fs::file_status status = fs::symlink_status(path, error);
            switch (status.type())
            {
            case fs::file_type::not_found: return "nothing";
            case fs::file_type::regular: return "file:" + ReadFile(path.string());
            case fs::file_type::directory: return "folder";
            case fs::file_type::symlink: return "link:" + fs::read_symlink(path).string();
            case fs::file_type::fifo: return "fifo";
            case fs::file_type::character: return "device";
            default: return "other";
            }
        }

        // A folder of either kind per test.
        class ReplacementFolderTest : public ::testing::Test
        {
        protected:
            explicit ReplacementFolderTest(Kind kind) : m_kind(kind) {}

            void SetUp() override
            {
                m_folder = m_root.GetPath() + "/folder";
                fs::create_directory(m_folder);
                if (m_kind == Kind::Named)
                {
                    MountRefusingFileSystem();
                }
            }

            void TearDown() override
            {
                if (m_bindfs)
                {
                    ::umount2(m_folder.c_str(), MNT_DETACH);
                    m_bindfs.reset();
                }
            }

            Kind GetKind() const { return m_kind; }
            const fs::path& Folder() const { return m_folder; }
            fs::path Target() const { return m_folder / "image.png"; }
            const fs::path& Elsewhere() const { return m_elsewhereFolder; }

            // The names in the folder that are not in `before`.
            std::vector<std::string> NewNames(const std::vector<std::string>& before) const
            {
                std::vector<std::string> names = List(m_folder);
                std::erase_if(names, [&](const std::string& name) {
                    return std::find(before.begin(), before.end(), name) != before.end();
                });
                return names;
            }

            static bool IsHiddenTemporary(const std::string& name)
            {
                return std::regex_match(name, std::regex(R"(\.image\.png\.[0-9]+\.tmp)"));
            }

        private:
            // bindfs passes every call through to the folder below, but has no O_TMPFILE.
            void MountRefusingFileSystem()
            {
                if (::geteuid() != 0)
                {
                    GTEST_SKIP() << "mounting a file system needs root";
                }
                const std::string source = m_root.GetPath() + "/source";
                fs::create_directory(source);
                ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
                ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
                m_bindfs = std::make_unique<BackgroundChild>(
                    std::vector<std::string>{"bindfs", "-f", "--no-allow-other", source, m_folder.string()});
                const auto end = std::chrono::steady_clock::now() + 10s;
                struct statfs status{};
                while ((::statfs(m_folder.c_str(), &status) != 0 || status.f_type != s_fuseMagic) &&
                       std::chrono::steady_clock::now() < end && m_bindfs->IsRunning())
                {
                    std::this_thread::sleep_for(10ms);
                }
                ASSERT_EQ(status.f_type, s_fuseMagic) << "bindfs (Debian package bindfs) did not mount: "
                                                      << m_bindfs->GetErrors();
                // What makes this the fallback's test: the file system refuses a file without a name.
                const int unnamed = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
                const int error = errno;
                EXPECT_EQ(unnamed, -1);
                EXPECT_EQ(error, EOPNOTSUPP);
                if (unnamed >= 0)
                {
                    ::close(unnamed);
                }
            }

            Kind m_kind;
            TempFolder m_root;
            TempFolder m_elsewhere;
            fs::path m_folder;
            fs::path m_elsewhereFolder = m_elsewhere.GetPath();
            std::unique_ptr<BackgroundChild> m_bindfs;
        };

        class ReplacementFileTest : public ReplacementFolderTest, public ::testing::WithParamInterface<Kind>
        {
        protected:
            ReplacementFileTest() : ReplacementFolderTest(GetParam()) {}
        };

        // --- What lies at the target ------------------------------------------------------

        struct TargetCase
        {
            const char* name;
            // Puts something at `target`; `elsewhere` is a folder outside the target's.
            std::function<void(const fs::path& target, const fs::path& elsewhere)> plant;
            // Whether the writer may replace it.
            bool replaced;
            // errno of a refused Open.
            int error;
        };

        void PrintTo(const TargetCase& value, std::ostream* stream)
        {
            *stream << value.name;
        }

        void PlantLink(const fs::path& target, const fs::path& elsewhere)
        {
            WriteFile((elsewhere / "victim").string(), "keep me");
            fs::create_symlink(elsewhere / "victim", target);
        }

        const TargetCase s_targetCases[] = {
            {"NewFile", [](const fs::path&, const fs::path&) {}, true, 0},
            {"ReplacedFile",
             [](const fs::path& target, const fs::path&) { WriteFile(target.string(), "older, longer"); }, true, 0},
            {"LinkToAFile", PlantLink, true, 0},
            {"DanglingLink",
             [](const fs::path& target, const fs::path& elsewhere) {
                 fs::create_symlink(elsewhere / "victim", target);
             },
             true, 0},
            {"Folder", [](const fs::path& target, const fs::path&) { fs::create_directory(target); }, false, EISDIR},
            {"Fifo", [](const fs::path& target, const fs::path&) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
             false, EEXIST},
            {"Device",
             [](const fs::path& target, const fs::path&) {
                 // The same device as /dev/null; making one needs root, as the named folder does.
                 if (::mknod(target.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
                 {
                     GTEST_SKIP() << "making a device needs root";
                 }
             },
             false, EEXIST},
        };

        class ReplacementTargetTest : public ReplacementFolderTest,
                                      public ::testing::WithParamInterface<std::tuple<Kind, TargetCase>>
        {
        protected:
            ReplacementTargetTest() : ReplacementFolderTest(std::get<0>(GetParam())) {}
        };

        TEST_P(ReplacementTargetTest, IsReplacedOnlyWhenAFileOrALink)
        {
            const TargetCase& targetCase = std::get<1>(GetParam());
            targetCase.plant(Target(), Elsewhere());
            if (IsSkipped())
            {
                return;
            }
            const std::vector<std::string> before = List(Folder());
            const std::string planted = Describe(Target());

            ReplacementFile file;
            errno = 0;
            const bool opened = file.Open(Target());
            ASSERT_EQ(opened, targetCase.replaced);
            if (!opened)
            {
                EXPECT_EQ(errno, targetCase.error);
                EXPECT_FALSE(file.IsOpen());
                EXPECT_EQ(Describe(Target()), planted);
                EXPECT_EQ(List(Folder()), before);
                return;
            }
            ASSERT_TRUE(file.Write(s_content));
            // Until the commit the target is as it was; where the file system has files without
            // a name the new one has none, elsewhere a hidden one.
            EXPECT_EQ(Describe(Target()), planted);
            const std::vector<std::string> pending = NewNames(before);
            if (GetKind() == Kind::Unnamed)
            {
                EXPECT_EQ(pending, std::vector<std::string>{});
            }
            else
            {
                ASSERT_EQ(pending.size(), 1u);
                EXPECT_TRUE(IsHiddenTemporary(pending.front())) << pending.front();
            }

            ASSERT_TRUE(file.Commit()) << std::strerror(errno);
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(Describe(Target()), "file:" + s_content);
            std::vector<std::string> expected = before;
            if (std::find(expected.begin(), expected.end(), "image.png") == expected.end())
            {
                expected.push_back("image.png");
            }
            EXPECT_EQ(List(Folder()), expected);
            // A link's file is never written through, nor made when the link dangles.
            EXPECT_EQ(Describe(Elsewhere() / "victim"),
                      std::string(targetCase.name) == "LinkToAFile" ? "file:keep me" : "nothing");
        }

        INSTANTIATE_TEST_SUITE_P(, ReplacementTargetTest,
                                 ::testing::Combine(::testing::Values(Kind::Unnamed, Kind::Named),
                                                    ::testing::ValuesIn(s_targetCases)),
                                 [](const auto& info) {
                                     return KindName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                                 });

        // --- Nothing left behind ----------------------------------------------------------

        // Whether by Discard, by the owner going, or by a failed commit, nothing of the new
        // file stays, and the target keeps what it held.
        TEST_P(ReplacementFileTest, FileThatIsNotCommittedLeavesNothing)
        {
            WriteFile(Target().string(), "earlier");
            const std::vector<std::string> before = List(Folder());
            {
                ReplacementFile file;
                ASSERT_TRUE(file.Open(Target()));
                ASSERT_TRUE(file.Write(s_content));
                file.Discard();
                EXPECT_FALSE(file.IsOpen());
                EXPECT_FALSE(file.Commit());
            }
            EXPECT_EQ(List(Folder()), before);
            {
                ReplacementFile file;
                ASSERT_TRUE(file.Open(Target()));
                ASSERT_TRUE(file.Write(s_content));
            }
            EXPECT_EQ(List(Folder()), before);
            EXPECT_EQ(ReadFile(Target().string()), "earlier");

            // Something that may not be replaced took the target's place meanwhile.
            ReplacementFile file;
            ASSERT_TRUE(file.Open(Target()));
            ASSERT_TRUE(file.Write(s_content));
            fs::remove(Target());
            ASSERT_EQ(::mkfifo(Target().c_str(), 0600), 0);
            errno = 0;
            EXPECT_FALSE(file.Commit());
            EXPECT_EQ(errno, EEXIST);
            EXPECT_EQ(Describe(Target()), "fifo");
            EXPECT_EQ(List(Folder()), before);
        }

        // A disk that fills up half-way, as a file-size limit stands in for it.
        TEST_P(ReplacementFileTest, WriteThatFailsHalfWayLeavesNothing)
        {
            WriteFile(Target().string(), "earlier");
            const std::vector<std::string> before = List(Folder());
            ReplacementFile file;
            ASSERT_TRUE(file.Open(Target()));
            bool written = true;
            int error = 0;
            {
                const Tests::FileSizeLimit limit(100);
                written = file.Write(std::string(4096, 'x'));
                error = errno;
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(error, EFBIG);
            file.Discard();
            EXPECT_EQ(List(Folder()), before);
            EXPECT_EQ(ReadFile(Target().string()), "earlier");
        }

        TEST_P(ReplacementFileTest, OpenFailsWithoutItsFolder)
        {
            ReplacementFile file;
            EXPECT_FALSE(file.Open(Folder() / "missing" / "image.png"));
            EXPECT_EQ(errno, ENOENT);
            EXPECT_TRUE(List(Folder()).empty());
        }

        // Under a folder whose path is near PATH_MAX the target's whole path is too long for any
        // call that takes one, but the file is reached through the folder: named whole, as the
        // folder's path still fits, or by its name in the folder held open.
        TEST_P(ReplacementFileTest, TargetBeyondPathMaxIsReachedThroughItsFolder)
        {
            const std::string deep = NestedFolderPath(Folder().string(), 4095);
            ASSERT_TRUE(fs::create_directories(deep));
            const HeldFolder folder(deep);
            ASSERT_TRUE(folder.IsOpen());
            const std::string held = folder.GetPath() + "/image.png";
            struct stat status{};
            ASSERT_EQ(::lstat((deep + "/image.png").c_str(), &status), -1);
            ASSERT_EQ(errno, ENAMETOOLONG);

            struct Form
            {
                const char* name;
                std::function<bool(ReplacementFile&)> open;
            };
            const Form forms[] = {
                {"whole path", [&](ReplacementFile& file) { return file.Open(deep + "/image.png"); }},
                {"name in the folder",
                 [&](ReplacementFile& file) { return file.Open(folder.GetDescriptor(), "image.png"); }},
            };
            for (const Form& form : forms)
            {
                SCOPED_TRACE(form.name);
                // A new file, then one that replaces it.
                for (const std::string content : {"first", "second"})
                {
                    ReplacementFile file;
                    ASSERT_TRUE(form.open(file)) << std::strerror(errno);
                    ASSERT_TRUE(file.Write(content));
                    ASSERT_TRUE(file.Commit()) << std::strerror(errno);
                    EXPECT_EQ(ReadFile(held), content);
                    EXPECT_EQ(List(folder.GetPath()), std::vector<std::string>{"image.png"});
                }
                fs::remove(held);
            }
        }

        // The name is one entry of the folder; the folder must be open.
        TEST_P(ReplacementFileTest, NameInAFolderIsOneEntry)
        {
            const HeldFolder folder(Folder().string());
            fs::create_directory(Folder() / "sub");
            struct NameCase
            {
                int folder;
                const char* name;
                int error;
            };
            for (const NameCase& nameCase : {NameCase{folder.GetDescriptor(), "", EINVAL},
                                             NameCase{folder.GetDescriptor(), "sub/image.png", EINVAL},
                                             NameCase{folder.GetDescriptor(), "sub", EISDIR},
                                             NameCase{-1, "image.png", EBADF}})
            {
                SCOPED_TRACE(nameCase.name);
                ReplacementFile file;
                errno = 0;
                EXPECT_FALSE(file.Open(nameCase.folder, nameCase.name));
                EXPECT_EQ(errno, nameCase.error);
                EXPECT_FALSE(file.IsOpen());
            }
            EXPECT_EQ(List(Folder()), std::vector<std::string>{"sub"});
            EXPECT_TRUE(List(Folder() / "sub").empty());
        }

        // A process that is killed while it writes leaves no file under the target's name and
        // the target as it was; where files can be made without a name, nothing at all.
        TEST_P(ReplacementFileTest, ProcessKilledWhileWritingLeavesNoFile)
        {
            WriteFile(Target().string(), "earlier");
            const std::vector<std::string> before = List(Folder());
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                ReplacementFile file;
                if (file.Open(Target()) && file.Write(s_content))
                {
                    ::raise(SIGKILL);
                }
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(ReadFile(Target().string()), "earlier");
            const std::vector<std::string> left = NewNames(before);
            if (GetKind() == Kind::Unnamed)
            {
                EXPECT_EQ(left, std::vector<std::string>{});
            }
            else
            {
                // The named fallback's known limit: its hidden file stays, unseen by readers.
                EXPECT_TRUE(std::all_of(left.begin(), left.end(), IsHiddenTemporary));
            }
        }

        // --- What a watcher of the folder sees ----------------------------------------------

        // One inotify event: its mask and the name in the folder.
        struct FolderEvent
        {
            std::uint32_t mask;
            std::string name;
        };

        // The events that the watch has queued so far.
        std::vector<FolderEvent> TakeEvents(int inotify)
        {
            std::vector<FolderEvent> events;
            alignas(inotify_event) char buffer[4096];
            for (ssize_t length; (length = ::read(inotify, buffer, sizeof(buffer))) > 0;)
            {
                for (ssize_t offset = 0; offset < length;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    events.push_back({event->mask, event->len > 0 ? event->name : ""});
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            return events;
        }

        // The masks of the events under `name`, in order.
        std::vector<std::uint32_t> MasksOf(const std::vector<FolderEvent>& events, const std::string& name)
        {
            std::vector<std::uint32_t> masks;
            for (const FolderEvent& event : events)
            {
                if (event.name == name)
                {
                    masks.push_back(event.mask);
                }
            }
            return masks;
        }

        // A program that waits for finished files in the folder, closed after writing or moved
        // in, learns of the file once, by its rename from a hidden name to the target's, whether
        // it is new or replaces one: nothing shows under the target's name before.
        TEST_P(ReplacementFileTest, CommittedFileArrivesByARenameToTheTarget)
        {
            for (const bool replacing : {false, true})
            {
                SCOPED_TRACE(replacing ? "replacing" : "new");
                if (replacing)
                {
                    WriteFile(Target().string(), "earlier");
                }
                const System::FileSystem::FileDescriptor inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
                ASSERT_TRUE(inotify.IsOpen()) << std::strerror(errno);
                ASSERT_GE(::inotify_add_watch(inotify.Get(), Folder().c_str(),
                                              IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO),
                          0)
                    << std::strerror(errno);

                ReplacementFile file;
                ASSERT_TRUE(file.Open(Target()));
                ASSERT_TRUE(file.Write(s_content));
                ASSERT_TRUE(file.Flush());
                const std::vector<FolderEvent> written = TakeEvents(inotify.Get());
                EXPECT_TRUE(MasksOf(written, "image.png").empty());
                ASSERT_TRUE(file.Commit()) << std::strerror(errno);
                std::vector<FolderEvent> events = TakeEvents(inotify.Get());
                events.insert(events.begin(), written.begin(), written.end());

                EXPECT_EQ(MasksOf(events, "image.png"), std::vector<std::uint32_t>{IN_MOVED_TO});
                // The rename came from a hidden name.
                const auto from = std::find_if(events.begin(), events.end(),
                                               [](const FolderEvent& event) { return event.mask == IN_MOVED_FROM; });
                ASSERT_NE(from, events.end());
                EXPECT_TRUE(IsHiddenTemporary(from->name)) << from->name;
                EXPECT_EQ(Describe(Target()), "file:" + s_content);
                EXPECT_EQ(List(Folder()), std::vector<std::string>{"image.png"});
            }
        }

        // --- Mode ---------------------------------------------------------------------------

        TEST_P(ReplacementFileTest, FileTakesTheModeLessTheUmask)
        {
            struct ModeCase
            {
                mode_t asked;
                mode_t umask;
                mode_t expected;
            };
            for (const ModeCase& modeCase : {ModeCase{0666, 022, 0644}, ModeCase{0666, 077, 0600},
                                             ModeCase{0640, 0, 0640}, ModeCase{0755, 022, 0755}})
            {
                SCOPED_TRACE(std::to_string(modeCase.asked) + " " + std::to_string(modeCase.umask));
                WriteFile(Target().string(), "earlier");
                ::chmod(Target().c_str(), 0600);
                const mode_t previous = ::umask(modeCase.umask);
                ReplacementFile file;
                const bool opened = file.Open(Target(), modeCase.asked);
                ::umask(previous);
                ASSERT_TRUE(opened);
                ASSERT_TRUE(file.Write(s_content));
                ASSERT_TRUE(file.Commit());
                struct stat status{};
                ASSERT_EQ(::lstat(Target().c_str(), &status), 0);
                EXPECT_EQ(status.st_mode & 07777, modeCase.expected);
            }
        }

        // --- Ownership ----------------------------------------------------------------------

        // Several files are written before any is committed; a moved file goes with its new
        // owner, and the one moved over is discarded.
        TEST_P(ReplacementFileTest, FilesMoveAndAreCommittedOneAfterTheOther)
        {
            const fs::path second = Folder() / "second.json";
            WriteFile(Target().string(), "earlier");
            ReplacementFile first;
            ASSERT_TRUE(first.Open(Target()));
            ASSERT_TRUE(first.Write("first"));
            ReplacementFile other;
            ASSERT_TRUE(other.Open(second));
            ASSERT_TRUE(other.Write("dropped"));
            ReplacementFile moved(std::move(first));
            EXPECT_FALSE(first.IsOpen());
            EXPECT_FALSE(first.Commit());
            other = ReplacementFile();
            EXPECT_EQ(List(Folder()).size(), GetKind() == Kind::Unnamed ? 1u : 2u);
            ASSERT_TRUE(other.Open(second));
            ASSERT_TRUE(other.Write("second"));

            EXPECT_EQ(ReadFile(Target().string()), "earlier");
            ASSERT_TRUE(moved.Commit());
            ASSERT_TRUE(other.Commit());
            EXPECT_EQ(ReadFile(Target().string()), "first");
            EXPECT_EQ(ReadFile(second.string()), "second");
            EXPECT_EQ(List(Folder()), (std::vector<std::string>{"image.png", "second.json"}));
        }

        INSTANTIATE_TEST_SUITE_P(, ReplacementFileTest, ::testing::Values(Kind::Unnamed, Kind::Named),
                                 [](const auto& info) { return KindName(info.param); });
    }
}
