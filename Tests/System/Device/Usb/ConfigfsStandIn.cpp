/*
 * Emulates, on an ordinary folder tree, the rules that configfs applies to USB gadget folders, and
 * installs them as HidOverUsbTestHost's hooks. Paths are read by their components below the first
 * "/usb_gadget/": depth and names decide which attribute files and default subfolders a new folder
 * gets, and which removals, links and writes are refused. Every hook returns 0 or an errno value.
 * A non-empty UDC attribute marks the gadget as bound, and symlinks in configuration folders
 * record which functions are in use.
 */
#include "System/Device/Usb/ConfigfsStandIn.hpp"

#include "System/Device/Usb/HidOverUsbTestHost.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;

        // One kind of configfs folder; an empty Kind is a folder that gets nothing on creation and
        // has no default groups.
        struct Kind
        {
            // The attribute files a new folder of this kind comes with, and their content.
            std::vector<std::pair<std::string, std::string>> attributes;
            // Subfolders created along with the folder, which cannot be removed on their own and
            // go when the folder is removed.
            std::vector<std::string> defaultGroups;
        };

        // The components of `path` below its "usb_gadget" folder; nothing outside one.
        std::vector<std::string> Below(const std::string& path)
        {
            // Because of the trailing slash, the usb_gadget folder itself, given without one,
            // counts as outside.
            const std::string marker = "/usb_gadget/";
            const std::size_t start = path.find(marker);
            std::vector<std::string> components;
            if (start == std::string::npos)
            {
                return components;
            }
            // Iterating an fs::path yields its components; a trailing slash yields an empty one,
            // which is skipped, so ".../usb_gadget/g1/" gives just {"g1"}.
            for (const auto& component : fs::path(path.substr(start + marker.size())))
            {
                if (!component.empty())
                {
                    components.push_back(component.string());
                }
            }
            return components;
        }

        Kind KindOf(const std::vector<std::string>& below)
        {
            // Depth 1 is a gadget; depth 3 is a string language, a configuration or a hid
            // function; depth 5 is a configuration's string language. For example,
            // {"g1","configs","c.1"} gets MaxPower 2 and a strings group.
            const std::size_t depth = below.size();
            if (depth == 1)
            {
                return {{{"UDC", "\n"},
                         {"idVendor", "0x0000\n"},
                         {"idProduct", "0x0000\n"},
                         {"bcdDevice", "0x0000\n"},
                         {"bcdUSB", "0x0200\n"}},
                        {"configs", "functions", "strings"}};
            }
            if (depth == 3 && below[1] == "strings")
            {
                return {{{"manufacturer", "\n"}, {"product", "\n"}, {"serialnumber", "\n"}}, {}};
            }
            if (depth == 3 && below[1] == "configs")
            {
                return {{{"MaxPower", "2\n"}}, {"strings"}};
            }
            if (depth == 5 && below[1] == "configs" && below[3] == "strings")
            {
                return {{{"configuration", "\n"}}, {}};
            }
            // Only function folders whose names start with "hid." get attributes; other functions
            // are plain folders.
            if (depth == 3 && below[1] == "functions" && below[2].starts_with("hid."))
            {
                return {{{"protocol", "0\n"}, {"subclass", "0\n"}, {"report_length", "0\n"}, {"report_desc", ""}}, {}};
            }
            return {};
        }

        // A folder is a default group when its parent's kind lists its name: {"g1","configs"} is
        // one because a gadget lists configs.
        bool IsDefaultGroup(const std::vector<std::string>& below)
        {
            if (below.empty())
            {
                return false;
            }
            const std::vector<std::string> parent(below.begin(), below.end() - 1);
            const std::vector<std::string> groups = KindOf(parent).defaultGroups;
            return std::find(groups.begin(), groups.end(), below.back()) != groups.end();
        }

        std::string Read(const std::string& path)
        {
            // A missing or unreadable file reads as empty.
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }

        std::string WithoutLineFeed(std::string text)
        {
            if (!text.empty() && text.back() == '\n')
            {
                text.pop_back();
            }
            return text;
        }

        // The gadget folder that `path` lies in, and the components of `path` below it; an empty
        // gadget outside one.
        fs::path GadgetOf(const std::string& path, const std::vector<std::string>& below)
        {
            if (below.empty())
            {
                return {};
            }
            // Rebuilds the gadget folder from the prefix before the first "/usb_gadget/" and the
            // first component below it.
            return fs::path(path.substr(0, path.find("/usb_gadget/"))) / "usb_gadget" / below.front();
        }

        bool IsBound(const fs::path& gadget)
        {
            // Bound means UDC holds something besides one trailing line feed; a missing UDC file
            // reads as unbound.
            return !WithoutLineFeed(Read((gadget / "UDC").string())).empty();
        }

        // Whether the controller class folder lists `controller`, beside the configfs folder
        // that holds `gadget` (<root>/sys/kernel/config/usb_gadget/<gadget>).
        bool IsListed(const fs::path& gadget, const std::string& controller)
        {
            // Two levels up from the gadget is the configfs folder, required to be
            // .../kernel/config; the controller list is then .../class/udc beside kernel.
            const fs::path configfs = gadget.parent_path().parent_path();
            // An empty controller name, or one containing a slash, is never listed.
            if (configfs.filename() != "config" || configfs.parent_path().filename() != "kernel" ||
                controller.empty() || controller.find('/') != std::string::npos)
            {
                return false;
            }
            const fs::path controllers = configfs.parent_path().parent_path() / "class" / "udc";
            std::error_code error;
            // symlink_status tests the entry itself, so a listed link counts even when its target
            // is missing.
            return fs::exists(fs::symlink_status(controllers / controller, error));
        }

        // Whether `below` names an entry of a configuration (gadget/configs/c.N/entry).
        bool IsInConfiguration(const std::vector<std::string>& below)
        {
            return below.size() == 4 && below[1] == "configs";
        }

        // Whether a configuration of the gadget at `gadget` links the folder `function`.
        bool IsLinked(const fs::path& gadget, const fs::path& function)
        {
            std::error_code error;
            // Iteration errors land in error and end that loop, so an unreadable configs folder
            // counts as not linked.
            for (const auto& configuration : fs::directory_iterator(gadget / "configs", error))
            {
                for (const auto& entry : fs::directory_iterator(configuration.path(), error))
                {
                    // equivalent compares the files that the paths resolve to, so a link spelled
                    // differently but reaching the function still counts.
                    if (entry.is_symlink() && fs::equivalent(entry.path(), function, error))
                    {
                        return true;
                    }
                }
            }
            return false;
        }
    }

    int MakeLikeConfigfs(const std::string& folder)
    {
        // Only creating the folder itself can fail the call; attribute files and default groups
        // are made afterwards without checks.
        if (::mkdir(folder.c_str(), 0755) != 0)
        {
            return errno;
        }
        // The kind follows the new folder's place, so g1 created directly under usb_gadget gets
        // UDC, the id attributes and the configs, functions and strings groups.
        const Kind kind = KindOf(Below(folder));
        for (const auto& [name, content] : kind.attributes)
        {
            std::ofstream(folder + "/" + name, std::ios::binary) << content;
        }
        for (const std::string& group : kind.defaultGroups)
        {
            ::mkdir((folder + "/" + group).c_str(), 0755);
        }
        return 0;
    }

    int RemoveLikeConfigfs(const std::string& folder)
    {
        const std::vector<std::string> below = Below(folder);
        struct stat status = {};
        // Anything outside a gadget, or not a real folder (lstat does not follow links), gets a
        // plain rmdir and its errno.
        if (below.empty() || ::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        {
            return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
        }
        // Default groups are refused with EPERM before the linked-function and content checks.
        if (IsDefaultGroup(below))
        {
            return EPERM;
        }
        if (below.size() == 3 && below[1] == "functions" && IsLinked(GadgetOf(folder, below), folder))
        {
            return EBUSY;
        }
        const std::vector<std::string> groups = KindOf(below).defaultGroups;
        std::vector<fs::path> attributes;
        std::error_code error;
        // The whole folder is checked before anything is deleted, so a refusal leaves it
        // untouched: any link, any non-default subfolder or any default group with content gives
        // ENOTEMPTY.
        for (const auto& entry : fs::directory_iterator(folder, error))
        {
            const bool isGroup =
                std::find(groups.begin(), groups.end(), entry.path().filename().string()) != groups.end();
            if (entry.is_symlink() || (entry.is_directory() && (!isGroup || !fs::is_empty(entry.path(), error))))
            {
                return ENOTEMPTY;
            }
            if (!entry.is_directory())
            {
                attributes.push_back(entry.path());
            }
        }
        // Attribute files go along with the folder, as configfs drops them itself.
        for (const fs::path& attribute : attributes)
        {
            fs::remove(attribute, error);
        }
        // The default groups are empty by now, as the scan checked.
        for (const std::string& group : groups)
        {
            ::rmdir((folder + "/" + group).c_str());
        }
        return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
    }

    int LinkLikeConfigfs(const std::string& target, const std::string& link)
    {
        const std::vector<std::string> below = Below(link);
        // Adding an entry to a configuration of a bound gadget is refused with EINVAL; any other
        // link is an ordinary symlink.
        if (IsInConfiguration(below) && IsBound(GadgetOf(link, below)))
        {
            return EINVAL;
        }
        return ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : errno;
    }

    int UnlinkLikeConfigfs(const std::string& link)
    {
        const std::vector<std::string> below = Below(link);
        const fs::path gadget = GadgetOf(link, below);
        // The link is removed first; a failed unlink returns its errno and leaves the binding as
        // it was.
        if (::unlink(link.c_str()) != 0)
        {
            return errno;
        }
        // Removing an entry from a configuration of a bound gadget unbinds the gadget, modeled by
        // writing an empty line to UDC.
        if (IsInConfiguration(below) && IsBound(gadget))
        {
            std::ofstream(gadget / "UDC", std::ios::binary | std::ios::trunc) << "\n";
        }
        return 0;
    }

    int RefuseLikeConfigfs(const std::string& path, std::string_view bytes)
    {
        const std::vector<std::string> below = Below(path);
        const fs::path gadget = GadgetOf(path, below);
        // Writing to UDC: an empty line unbinds and needs a bound gadget, while a name binds and
        // needs an unbound gadget and a listed controller.
        if (below.size() == 2 && below[1] == "UDC")
        {
            const bool bound = IsBound(gadget);
            const std::string controller = WithoutLineFeed(std::string(bytes));
            if (controller.empty())
            {
                return bound ? 0 : ENODEV;
            }
            if (bound)
            {
                return EBUSY;
            }
            return IsListed(gadget, controller) ? 0 : ENODEV;
        }
        // An attribute of a function, such as g1/functions/hid.usb0/report_desc, cannot be written
        // while a configuration links that function.
        if (below.size() == 4 && below[1] == "functions" && IsLinked(gadget, gadget / "functions" / below[2]))
        {
            return EBUSY;
        }
        return 0;
    }

    void UseConfigfsStandIn()
    {
        // Sets the host's folder, link and write hooks to the functions above.
        HidOverUsbTestHost::SetFolderMaker(MakeLikeConfigfs);
        HidOverUsbTestHost::SetFolderRemover(RemoveLikeConfigfs);
        HidOverUsbTestHost::SetLinkMaker(LinkLikeConfigfs);
        HidOverUsbTestHost::SetLinkRemover(UnlinkLikeConfigfs);
        HidOverUsbTestHost::SetWriteRefusal(RefuseLikeConfigfs);
    }
}
