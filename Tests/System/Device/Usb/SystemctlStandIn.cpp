/*
 * Emulates, on a folder standing for a system root, the unit links that systemctl enable and
 * disable manage. RunLikeSystemctl checks the command and the unit file first. Enable then reads
 * the unit's WantedBy= targets and makes one TARGET.wants link per target. Disable removes the
 * unit's links from every .wants folder.
 */
#include "System/Device/Usb/SystemctlStandIn.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;

        // Appended to root for the folders touched, and used alone as the absolute target written
        // into each link.
        const std::string s_unitFolder = "/etc/systemd/system";

        // The targets the unit's [Install] section names in its WantedBy= lines.
        std::vector<std::string> WantedBy(const fs::path& unit)
        {
            std::ifstream file(unit);
            std::vector<std::string> targets;
            std::string line;
            while (std::getline(file, line))
            {
                constexpr std::string_view key = "WantedBy=";
                // Any line beginning exactly with "WantedBy=" counts, in any section, and several
                // targets on one line are split at whitespace.
                if (line.starts_with(key))
                {
                    std::istringstream words(line.substr(key.size()));
                    for (std::string target; words >> target;)
                    {
                        targets.push_back(target);
                    }
                }
            }
            return targets;
        }

        bool Enable(const std::string& root, const std::string& name)
        {
            const fs::path folder = root + s_unitFolder;
            const std::string named = s_unitFolder + "/" + name;
            for (const std::string& target : WantedBy(folder / name))
            {
                const fs::path link = folder / (target + ".wants") / name;
                std::error_code error;
                // read_symlink yields an empty path when there is no link, which never equals
                // named, so only a link already naming the unit is skipped. That skip is why
                // enable still succeeds on a read-only /etc in that case.
                if (fs::read_symlink(link, error) == named)
                {
                    continue;
                }
                // A link naming something else is replaced.
                error.clear();
                fs::create_directories(link.parent_path(), error);
                std::error_code missing;
                // A link of any target is removed first because create_symlink does not overwrite.
                // A missing link only sets the separate missing code, so it is not taken as a
                // failure.
                if (!error && fs::is_symlink(fs::symlink_status(link, missing)))
                {
                    fs::remove(link, error);
                }
                if (error)
                {
                    return false;
                }
                fs::create_symlink(named, link, error);
                if (error)
                {
                    return false;
                }
            }
            return true;
        }

        bool Disable(const std::string& root, const std::string& name)
        {
            std::error_code error;
            bool result = true;
            // A missing unit folder ends the loop at once with nothing done, and Disable then
            // returns true.
            for (const auto& entry : fs::directory_iterator(root + s_unitFolder, error))
            {
                const fs::path wants = entry.path();
                if (!wants.filename().string().ends_with(".wants") || !fs::is_symlink(wants / name, error))
                {
                    continue;
                }
                // remove is called before && so it still runs after an earlier failure. Any link
                // named NAME is removed, whatever it names.
                result = fs::remove(wants / name, error) && result;
                if (fs::is_empty(wants, error))
                {
                    fs::remove(wants, error);
                }
            }
            return result;
        }
    }

    bool RunLikeSystemctl(const std::string& root, const std::vector<std::string>& command)
    {
        // Word 0 is the program's name and is not read, and any other word count fails.
        if (command.size() != 3)
        {
            return false;
        }
        const std::string& verb = command[1];
        const std::string& name = command[2];
        std::error_code error;
        if (!fs::is_regular_file(root + s_unitFolder + "/" + name, error))
        {
            return false;
        }
        if (verb == "enable")
        {
            return Enable(root, name);
        }
        if (verb == "disable")
        {
            return Disable(root, name);
        }
        return verb == "stop";
    }
}
