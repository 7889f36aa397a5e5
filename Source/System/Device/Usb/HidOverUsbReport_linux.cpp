#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidOverUsbHost.hpp"
#include "System/Log/Log.hpp"

#include <array>
#include <filesystem>
#include <string_view>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Usb
{
    namespace
    {
        // The device nodes of the keyboard, mouse and touchscreen functions, in function order.
        constexpr std::array<std::string_view, 3> s_deviceNodes = {"/dev/hidg0", "/dev/hidg1", "/dev/hidg2"};

        std::size_t NodeIndexOf(std::uint8_t reportId)
        {
            switch (reportId)
            {
            case 2:
                return 1;
            case 3:
                return 2;
            default:
                return 0;
            }
        }
    }

    bool HidOverUsb::InitializePlatform()
    {
        if (!IsEnabled())
        {
            ORVIA_LOG(System, Error, "HID over USB is not enabled.");
            return false;
        }
        auto streams = std::make_unique<StreamList>();
        for (const std::string_view node : s_deviceNodes)
        {
            const std::string path = HidOverUsbHost::Locate(node);
            // Only the node the kernel made is opened: a file created in its place would take
            // the reports without a host ever seeing them.
            std::error_code error;
            auto stream = std::make_unique<std::ofstream>();
            if (std::filesystem::exists(path, error))
            {
                stream->open(path, std::ios::out | std::ios::binary | std::ios::trunc);
            }
            if (!stream->is_open())
            {
                ORVIA_LOG(System, Error, "Failed to open hid gadget: '", path, "'.");
                return false;
            }
            streams->push_back(std::move(stream));
        }
        m_streams = std::move(streams);
        return true;
    }

    void HidOverUsb::SendReportPlatform(std::uint8_t reportId, const std::uint8_t* report, std::uint64_t size)
    {
        if (!m_streams)
        {
            return;
        }
        const std::size_t index = NodeIndexOf(reportId);
        if (index >= m_streams->size())
        {
            ORVIA_LOG(System, Error, "HID gadget index is out of range.");
            return;
        }
        // The device node takes one report per write: the ID and the report go out together.
        std::string bytes(1, static_cast<char>(reportId));
        if (size > 0)
        {
            bytes.append(reinterpret_cast<const char*>(report), size);
        }
        std::ofstream& stream = *(*m_streams)[index];
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.flush();
    }

    void HidOverUsb::DestroyPlatform()
    {
        m_streams.reset();
    }
}
