/*
 * Checks Helpers::ReplaceMetaFile and Helpers::StageMetaFile, which write a named text file into a
 * folder given by its open descriptor. ReplaceMetaFile takes the text the program last wrote
 * there, or nullptr when it has written nothing yet, and the tests expect it to write only while
 * the path is absent or still holds exactly that text as a plain file; other files, folders, links
 * and pipes stay untouched and the call returns false. StageMetaFile prepares the same write in a
 * ReplacementFile that reaches the path only on Commit. Each test gets a fresh output folder held
 * open by the fixture, plus a second folder outside it for link targets.
 */
#include "Kelstow/Tools/Snipping/MetaFile.hpp"

#include "Support/FileSizeLimit.hpp"
#include "Support/TempFolder.hpp"
#include "System/FileSystem/Folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Orvia::Kelstow::Tools
{
    namespace
    {
        namespace fs = std::filesystem;
        using Tests::ReadFile;
        using Tests::WriteFile;

        // Two different texts: tests write s_earlier first, then pass it as the previous text when
        // they replace it with s_later.
        const std::string s_earlier = "{\n    \"version\": 1\n}";
        const std::string s_later = "{\n    \"version\": 1,\n    \"annotations\": []\n}";
        const std::string s_name = "{S}.json";

        // Fixture with a fresh output folder and a second folder, m_elsewhere, outside it, where
        // link targets are placed so that a write through a link shows up outside the output
        // folder.
        class MetaFileTest : public ::testing::Test
        {
        protected:
            fs::path Folder() const { return m_folder.GetPath(); }
            fs::path Path() const { return Folder() / s_name; }
            // The output folder as the program holds it, open for the calls by name.
            int Held() const { return m_held.GetDescriptor(); }

            // ASSERT_TRUE in SetUp ends the test before its body when the output folder cannot be
            // opened, so no body runs with an unopened descriptor.
            void SetUp() override { ASSERT_TRUE(m_held.Open(Folder())); }

            // Every name in the folder, sorted.
            static std::vector<std::string> List(const fs::path& folder)
            {
                std::vector<std::string> names;
                for (const auto& entry : fs::directory_iterator(folder))
                {
                    names.push_back(entry.path().filename().string());
                }
                // Sorting makes the comparison with expected name lists independent of the order
                // directory_iterator yields entries in.
                std::sort(names.begin(), names.end());
                return names;
            }

            std::vector<std::string> List() const { return List(Folder()); }

            Tests::TempFolder m_folder;
            Tests::TempFolder m_elsewhere;
            System::FileSystem::Folder m_held;
        };

        TEST_F(MetaFileTest, WritesAFreePathWithNothingBeside)
        {
            EXPECT_TRUE(Helpers::ReplaceMetaFile(Held(), s_name, s_earlier, nullptr));
            EXPECT_EQ(ReadFile(Path().string()), s_earlier);
            // Only the file itself is listed, so no staged or temporary name is left beside it.
            EXPECT_EQ(List(), std::vector<std::string>{"{S}.json"});
        }

        TEST_F(MetaFileTest, ReplacesWhatItWroteLast)
        {
            ASSERT_TRUE(Helpers::ReplaceMetaFile(Held(), s_name, s_earlier, nullptr));
            // The second call passes s_earlier as the previous text, which matches what the first
            // call left at the path.
            EXPECT_TRUE(Helpers::ReplaceMetaFile(Held(), s_name, s_later, &s_earlier));
            EXPECT_EQ(ReadFile(Path().string()), s_later);
            EXPECT_EQ(List(), std::vector<std::string>{"{S}.json"});
        }

        // A staged file is on the disk but takes the path only when committed; dropped, it
        // leaves nothing.
        TEST_F(MetaFileTest, StagedTextTakesThePathOnlyWhenCommitted)
        {
            {
                // Staging alone adds no name to the output folder; the scope ends before the next
                // check, so dropped is destroyed without Commit and must leave nothing either.
                System::FileSystem::ReplacementFile dropped;
                ASSERT_TRUE(Helpers::StageMetaFile(dropped, Held(), s_name, s_earlier, nullptr));
                EXPECT_TRUE(List().empty());
            }
            EXPECT_TRUE(List().empty());
            System::FileSystem::ReplacementFile file;
            ASSERT_TRUE(Helpers::StageMetaFile(file, Held(), s_name, s_earlier, nullptr));
            EXPECT_TRUE(List().empty());
            // Only Commit puts the staged text at the path.
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(ReadFile(Path().string()), s_earlier);
            EXPECT_EQ(List(), std::vector<std::string>{"{S}.json"});
        }

        // Gone since the last write: nothing there to lose.
        TEST_F(MetaFileTest, WritesAgainWhenItsFileWasRemoved)
        {
            ASSERT_TRUE(Helpers::ReplaceMetaFile(Held(), s_name, s_earlier, nullptr));
            // Removing the file while previous still names s_earlier checks that an absent path
            // counts as free, not as foreign.
            fs::remove(Path());
            EXPECT_TRUE(Helpers::ReplaceMetaFile(Held(), s_name, s_later, &s_earlier));
            EXPECT_EQ(ReadFile(Path().string()), s_later);
        }

        // Other names beside the path stay as they are, even a link to another file.
        TEST_F(MetaFileTest, LeavesTheFilesBesideItAlone)
        {
            // The target sits outside the output folder, so a write that followed the link named
            // {S}.json.tmp0 would change the text of victim.
            const fs::path victim = fs::path(m_elsewhere.GetPath()) / "victim";
            WriteFile(victim.string(), "victim");
            fs::create_symlink(victim, Folder() / "{S}.json.tmp0");
            // A plain file already holds another sibling name; the helper must leave its content
            // as it is and still write the path.
            WriteFile((Folder() / "{S}.json.tmp1").string(), "squatter");

            EXPECT_TRUE(Helpers::ReplaceMetaFile(Held(), s_name, s_earlier, nullptr));
            EXPECT_EQ(ReadFile(Path().string()), s_earlier);
            EXPECT_EQ(ReadFile(victim.string()), "victim");
            EXPECT_EQ(ReadFile((Folder() / "{S}.json.tmp1").string()), "squatter");
            EXPECT_EQ(List(), (std::vector<std::string>{"{S}.json", "{S}.json.tmp0", "{S}.json.tmp1"}));
        }

        TEST_F(MetaFileTest, FailsWithoutItsFolder)
        {
            // Open fails on a folder that does not exist, and the descriptor of this unopened
            // Folder is passed on; the helper must return false and the output folder stays empty.
            System::FileSystem::Folder missing;
            EXPECT_FALSE(missing.Open(Folder() / "missing"));
            EXPECT_FALSE(Helpers::ReplaceMetaFile(missing.GetDescriptor(), s_name, s_earlier, nullptr));
            EXPECT_TRUE(List().empty());
        }

        // In a folder whose path is near PATH_MAX no call that takes a file's whole path reaches
        // the file, yet it is written, replaced, staged and guarded as in any other folder,
        // whether the folder was opened by its whole path, as the program opens it, or is held
        // by the test.
        TEST_F(MetaFileTest, FolderNearPathMaxIsWorkedInAsAnyOther)
        {
            // The deep folder is created under the output folder; HeldFolder keeps it open, and
            // held() builds the names under its path that the test's own ReadFile, WriteFile and
            // fs::remove use.
            const std::string deep = Tests::NestedFolderPath(Folder().string(), 4095);
            ASSERT_TRUE(fs::create_directories(deep));
            const Tests::HeldFolder folder(deep);
            ASSERT_TRUE(folder.IsOpen());
            const auto held = [&](const std::string& name) { return folder.GetPath() + "/" + name; };

            // Each form pairs a replace and a stage wrapper around one way of reaching the deep
            // folder, so the same steps run on the descriptor opened by path and on the one the
            // test holds.
            struct Form
            {
                const char* name;
                std::function<bool(const std::string& name, const std::string& text, const std::string* previous)>
                    replace;
                std::function<bool(System::FileSystem::ReplacementFile& file, const std::string& name,
                                   const std::string& text)>
                    stage;
            };
            System::FileSystem::Folder opened;
            ASSERT_TRUE(opened.Open(deep));
            const Form forms[] = {
                {"opened by its whole path",
                 [&](const std::string& name, const std::string& text, const std::string* previous) {
                     return Helpers::ReplaceMetaFile(opened.GetDescriptor(), name, text, previous);
                 },
                 [&](System::FileSystem::ReplacementFile& file, const std::string& name, const std::string& text) {
                     return Helpers::StageMetaFile(file, opened.GetDescriptor(), name, text, nullptr);
                 }},
                {"held by the test",
                 [&](const std::string& name, const std::string& text, const std::string* previous) {
                     return Helpers::ReplaceMetaFile(folder.GetDescriptor(), name, text, previous);
                 },
                 [&](System::FileSystem::ReplacementFile& file, const std::string& name, const std::string& text) {
                     return Helpers::StageMetaFile(file, folder.GetDescriptor(), name, text, nullptr);
                 }},
            };
            // Both files are removed at the end of each pass because the next form begins with a
            // replace that passes nullptr, which would be refused if {S}.json were still there.
            for (const Form& form : forms)
            {
                SCOPED_TRACE(form.name);
                EXPECT_TRUE(form.replace("{S}.json", s_earlier, nullptr));
                EXPECT_TRUE(form.replace("{S}.json", s_later, &s_earlier));
                EXPECT_EQ(ReadFile(held("{S}.json")), s_later);

                // Overwriting the file outside the helper makes its text differ from s_later, so
                // the replace that names s_later as previous is refused and the foreign text
                // stays.
                WriteFile(held("{S}.json"), "foreign");
                EXPECT_FALSE(form.replace("{S}.json", s_earlier, &s_later));
                EXPECT_EQ(ReadFile(held("{S}.json")), "foreign");

                System::FileSystem::ReplacementFile file;
                // {T}.json is a second name, so the listing before Commit shows that the staged
                // file has not yet taken it.
                ASSERT_TRUE(form.stage(file, "{T}.json", s_earlier));
                EXPECT_EQ(List(folder.GetPath()), std::vector<std::string>{"{S}.json"});
                ASSERT_TRUE(file.Commit());
                EXPECT_EQ(ReadFile(held("{T}.json")), s_earlier);
                EXPECT_EQ(List(folder.GetPath()), (std::vector<std::string>{"{S}.json", "{T}.json"}));

                fs::remove(held("{S}.json"));
                fs::remove(held("{T}.json"));
            }
        }

        // A write that fails part-way leaves the earlier file whole and no partial file behind.
        TEST_F(MetaFileTest, KeepsTheEarlierFileWhenTheWriteFails)
        {
            ASSERT_TRUE(Helpers::ReplaceMetaFile(Held(), s_name, s_earlier, nullptr));
            // 4096 bytes against a 100-byte limit: s_earlier, 20 bytes, fits, but the new text
            // cannot be written whole.
            const std::string large(4096, ' ');

            // Starting at true makes EXPECT_FALSE pass only if the call ran and returned false.
            bool written = true;
            {
                // The limit lasts only for this scope, so it covers the replace alone and not the
                // checks below.
                const Tests::FileSizeLimit limit(100);
                written = Helpers::ReplaceMetaFile(Held(), s_name, large, &s_earlier);
            }

            EXPECT_FALSE(written);
            EXPECT_EQ(ReadFile(Path().string()), s_earlier);
            EXPECT_EQ(List(), std::vector<std::string>{"{S}.json"});
        }

        // Something at the path that this program did not write there: it stays as it is.
        struct ForeignCase
        {
            // Names the case in failure messages through PrintTo and becomes part of the test's
            // name, so it must be unique and made of letters, digits or underscores.
            const char* name;
            // Puts the foreign thing at `path`; `elsewhere` is a folder outside the output folder.
            std::function<void(const fs::path& path, const fs::path& elsewhere)> plant;
            // Whether the program wrote `s_earlier` to the path before the thing appeared.
            bool wroteBefore;
        };

        // Googletest finds this overload when printing a parameter, so failures show the case name
        // rather than the struct's raw bytes.
        void PrintTo(const ForeignCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        class ForeignFileTest : public MetaFileTest, public ::testing::WithParamInterface<ForeignCase>
        {
        protected:
            // What the test sees at the path, without following a link.
            std::string Describe(const fs::path& path) const
            {
                // symlink_status does not follow links, so a link is described by the path it
                // points to, and a pipe is named without being opened, since opening a FIFO for
                // reading can block.
                const fs::file_status status = fs::symlink_status(path);
                switch (status.type())
                {
                case fs::file_type::regular: return "file:" + ReadFile(path.string());
                case fs::file_type::directory: return "folder";
                case fs::file_type::symlink: return "link:" + fs::read_symlink(path).string();
                case fs::file_type::fifo: return "fifo";
                default: return "other";
                }
            }
        };

        TEST_P(ForeignFileTest, IsNeitherReplacedNorFollowed)
        {
            // Writing and then removing s_earlier makes it the program's last write, so the case
            // can pass it as previous while something else now takes the path.
            if (GetParam().wroteBefore)
            {
                ASSERT_TRUE(Helpers::ReplaceMetaFile(Held(), s_name, s_earlier, nullptr));
                fs::remove(Path());
            }
            GetParam().plant(Path(), m_elsewhere.GetPath());
            // planted and target are taken before the call, so the checks after it compare the
            // path itself and the link target with what was there.
            const std::string planted = Describe(Path());
            const std::string target = ReadFile((fs::path(m_elsewhere.GetPath()) / "target").string());

            // Cases not written before pass nullptr, which must still refuse anything already at
            // the path.
            EXPECT_FALSE(Helpers::ReplaceMetaFile(Held(), s_name, s_later, GetParam().wroteBefore ? &s_earlier : nullptr));
            EXPECT_EQ(Describe(Path()), planted);
            EXPECT_EQ(ReadFile((fs::path(m_elsewhere.GetPath()) / "target").string()), target);
            // The listing shows that the refused call left no staged or temporary file behind.
            EXPECT_EQ(List(), std::vector<std::string>{"{S}.json"});
        }

        void PlantFile(const fs::path& path, const std::string& content)
        {
            WriteFile(path.string(), content);
        }

        // The link's target is a file in the folder outside the output folder holding content, so
        // a write that followed the link would change it.
        void PlantLink(const fs::path& path, const fs::path& elsewhere, const std::string& content)
        {
            WriteFile((elsewhere / "target").string(), content);
            fs::create_symlink(elsewhere / "target", path);
        }

        // Every case with wroteBefore set plants something other than a plain file holding exactly
        // s_earlier: CorruptFile is cut short, LongerFile adds one space, and LinkToTheSameText
        // holds the same text behind a link. DanglingLink points at a target that is never
        // created, and Pipe is a FIFO made with mode 0666.
        const ForeignCase s_foreignCases[] = {
            {"CorruptFile", [](const fs::path& path, const fs::path&) { PlantFile(path, "{\n    \"versi"); }, true},
            {"OtherDocument", [](const fs::path& path, const fs::path&) { PlantFile(path, s_later); }, true},
            {"LongerFile", [](const fs::path& path, const fs::path&) { PlantFile(path, s_earlier + " "); }, true},
            {"EmptyFile", [](const fs::path& path, const fs::path&) { PlantFile(path, ""); }, true},
            {"FileBeforeTheFirstWrite", [](const fs::path& path, const fs::path&) { PlantFile(path, s_earlier); },
             false},
            {"Folder", [](const fs::path& path, const fs::path&) { fs::create_directory(path); }, true},
            {"LinkToTheSameText",
             [](const fs::path& path, const fs::path& elsewhere) { PlantLink(path, elsewhere, s_earlier); }, true},
            {"LinkBeforeTheFirstWrite",
             [](const fs::path& path, const fs::path& elsewhere) { PlantLink(path, elsewhere, "precious"); }, false},
            {"DanglingLink",
             [](const fs::path& path, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "target", path); },
             false},
            {"Pipe", [](const fs::path& path, const fs::path&) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }, true},
        };

        // The lambda makes each case's name the last part of the test's name, for example
        // Planted/ForeignFileTest.IsNeitherReplacedNorFollowed/Pipe.
        INSTANTIATE_TEST_SUITE_P(Planted, ForeignFileTest, ::testing::ValuesIn(s_foreignCases),
                                 [](const auto& info) { return std::string(info.param.name); });
    }
}
