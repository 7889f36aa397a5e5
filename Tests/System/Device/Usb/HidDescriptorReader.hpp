#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    // A report descriptor read the way a USB host reads it.
    using Descriptor = std::span<const std::uint8_t>;

    // One field of a report as a host reads it from the descriptor.
    struct Field
    {
        char kind; // 'I' input, 'F' feature
        unsigned reportId;
        unsigned bit; // after the report ID byte
        unsigned size;
        unsigned usagePage;
        unsigned usage; // 0 for constant padding
        long minimum;
        long maximum;
        unsigned flags; // bit 0 constant, bit 1 variable, bit 2 relative

        bool operator==(const Field&) const = default;
    };

    inline std::ostream& operator<<(std::ostream& stream, const Field& field)
    {
        return stream << field.kind << field.reportId << " bit " << field.bit << " size " << field.size << " usage "
                      << std::hex << field.usagePage << ":" << field.usage << std::dec << " [" << field.minimum
                      << ", " << field.maximum << "] flags " << field.flags;
    }

    // Reads the descriptor's short items, as the HID class definition specifies, into the
    // fields of its input and feature reports, and the size in bits of each report.
    struct Layout
    {
        std::vector<Field> fields;
        std::map<std::pair<char, unsigned>, unsigned> bits;
    };

    inline Layout ReadLayout(Descriptor descriptor)
    {
        Layout layout;
        unsigned usagePage = 0, reportSize = 0, reportCount = 0, reportId = 0;
        long minimum = 0, maximum = 0;
        std::vector<unsigned> usages;
        unsigned usageMinimum = 0;
        bool range = false;
        for (std::size_t at = 0; at < descriptor.size();)
        {
            const std::uint8_t prefix = descriptor[at];
            const std::size_t length = (prefix & 3) == 3 ? 4 : (prefix & 3);
            if (at + 1 + length > descriptor.size())
            {
                throw std::runtime_error("item runs past the end");
            }
            unsigned long data = 0;
            for (std::size_t i = 0; i < length; ++i)
            {
                data |= static_cast<unsigned long>(descriptor[at + 1 + i]) << (8 * i);
            }
            // Logical limits are signed in the item's own width.
            long value = static_cast<long>(data);
            if (length > 0 && (data >> (8 * length - 1)) & 1)
            {
                value -= 1L << (8 * length);
            }
            const unsigned type = (prefix >> 2) & 3;
            const unsigned tag = prefix >> 4;
            at += 1 + length;
            if (type == 0 && (tag == 8 || tag == 11)) // Input, Feature
            {
                const char kind = tag == 8 ? 'I' : 'F';
                unsigned& bit = layout.bits[{kind, reportId}];
                for (unsigned i = 0; i < reportCount; ++i)
                {
                    unsigned usage = 0;
                    if (range)
                    {
                        usage = (data & 2) ? usageMinimum + i : usageMinimum; // arrays name their first usage
                    }
                    else if (!usages.empty())
                    {
                        usage = usages[std::min<std::size_t>(i, usages.size() - 1)];
                    }
                    layout.fields.push_back({kind, reportId, bit, reportSize, usagePage, usage, minimum, maximum,
                                             static_cast<unsigned>(data & 7)});
                    bit += reportSize;
                }
            }
            if (type == 0) // every main item ends the local items
            {
                usages.clear();
                range = false;
                continue;
            }
            if (type == 1)
            {
                switch (tag)
                {
                case 0: usagePage = static_cast<unsigned>(data); break;
                case 1: minimum = value; break;
                case 2: maximum = value; break;
                case 7: reportSize = static_cast<unsigned>(data); break;
                case 8: reportId = static_cast<unsigned>(data); break;
                case 9: reportCount = static_cast<unsigned>(data); break;
                default: break;
                }
            }
            else if (type == 2)
            {
                switch (tag)
                {
                case 0: usages.push_back(static_cast<unsigned>(data)); break;
                case 1: usageMinimum = static_cast<unsigned>(data); range = true; break;
                default: break;
                }
            }
        }
        return layout;
    }
    // The size in bytes of input report `reportId`, without its ID byte.
    inline unsigned InputReportBytes(Descriptor descriptor, unsigned reportId)
    {
        return ReadLayout(descriptor).bits.at({'I', reportId}) / 8;
    }
}
