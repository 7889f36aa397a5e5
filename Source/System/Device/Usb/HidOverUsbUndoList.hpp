#pragma once

#include "System/Device/Usb/HidOverUsbHost.hpp"

#include <string>
#include <vector>

namespace Orvia::System::Device::Usb::Helpers
{
    // What one Enable changed, so that a step that fails puts back what the run found: what it
    // made goes again, and a link it removed or a binding it undid is made again, newest first,
    // so that a gadget it unbound is bound again last, with its links in place.
    class UndoList
    {
    public:
        void AddFolders(const std::vector<std::string>& folders);
        void AddLink(const std::string& link);
        void AddFile(const std::string& file);
        // A command that takes back what an earlier one did.
        void AddCommand(const HidOverUsbHost::Command& command);
        // The link `name` in the folder `folder` inside `base`, pointing at `target`, was removed.
        void AddRemovedLink(const std::string& base, const std::string& folder, const std::string& name,
                            const std::string& target);
        // The gadget folder `gadget` was unbound from the controller `controller`.
        void AddUnbinding(const std::string& gadget, const std::string& controller);

        // Takes everything back, newest first, and empties the list. What cannot be taken back
        // (the kernel may refuse a binding) is logged and the rest still is.
        void Undo();

    private:
        enum class Kind
        {
            Folder,
            Link,
            File,
            Command,
            RemovedLink,
            Unbinding
        };
        struct Entry
        {
            Kind kind;
            // The folder, link or file; the base folder of a removed link; the gadget unbound.
            std::string path;
            // The folder of a removed link inside its base.
            std::string folder;
            // The name of a removed link.
            std::string name;
            // The target of a removed link; the controller of an unbinding.
            std::string target;
            HidOverUsbHost::Command command;
        };
        std::vector<Entry> m_entries;
    };
}
