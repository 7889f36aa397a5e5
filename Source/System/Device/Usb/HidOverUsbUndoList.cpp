/*
 * Records each change as an Entry tagged by its Kind, filling only the fields that kind uses. Undo
 * walks the entries backwards and, for each, calls the inverse step: removing a folder, link or
 * file, running the stored command, remaking a removed link, or writing the controller back to
 * UDC.
 */
#include "System/Device/Usb/HidOverUsbUndoList.hpp"

#include "System/Device/Usb/HidOverUsbFiles.hpp"

namespace Orvia::System::Device::Usb::Helpers
{
    void UndoList::AddFolders(const std::vector<std::string>& folders)
    {
        for (const std::string& folder : folders)
        {
            // One entry per folder, in the order given: if a parent is listed before its child,
            // Undo removes the child first.
            m_entries.push_back({Kind::Folder, folder, {}, {}, {}, {}});
        }
    }

    void UndoList::AddLink(const std::string& link)
    {
        m_entries.push_back({Kind::Link, link, {}, {}, {}, {}});
    }

    void UndoList::AddFile(const std::string& file)
    {
        m_entries.push_back({Kind::File, file, {}, {}, {}, {}});
    }

    void UndoList::AddCommand(const HidOverUsbHost::Command& command)
    {
        // The stored command is run as it is during Undo, not inverted.
        m_entries.push_back({Kind::Command, {}, {}, {}, {}, command});
    }

    void UndoList::AddRemovedLink(const std::string& base, const std::string& folder, const std::string& name,
                                  const std::string& target)
    {
        m_entries.push_back({Kind::RemovedLink, base, folder, name, target, {}});
    }

    void UndoList::AddUnbinding(const std::string& gadget, const std::string& controller)
    {
        // The controller is kept in `target`, and Undo writes it back to the gadget's UDC
        // attribute.
        m_entries.push_back({Kind::Unbinding, gadget, {}, {}, controller, {}});
    }

    void UndoList::Undo()
    {
        // Example: entries Unbinding, Folder, Link are undone as remove link, remove folder, then
        // bind again.
        for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
        {
            switch (entry->kind)
            {
            // No call's result is checked, so a step that fails does not stop the steps after it.
            case Kind::Folder: RemoveFolder(entry->path); break;
            case Kind::Link: RemoveLink(entry->path); break;
            case Kind::File: RemoveFile(entry->path); break;
            case Kind::Command: HidOverUsbHost::RunCommand(entry->command); break;
            case Kind::RemovedLink: MakeLink(entry->path, entry->folder, entry->name, entry->target); break;
            case Kind::Unbinding: WriteAttribute(entry->path, "UDC", entry->target); break;
            }
        }
        // Emptied so that a second Undo changes nothing.
        m_entries.clear();
    }
}
