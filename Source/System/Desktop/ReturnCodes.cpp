/*
 * Keeps one process-wide registry of parameters and of named return codes under each, and renders
 * it as pretty-printed JSON through rapidjson. A parameter must be added before codes can be added
 * under it. Both lists are searched linearly in insertion order, so the first match wins.
 * GenerateReturnJson writes one code's name and number, plus a "data" object when the registered
 * callback fills one; GenerateReturnOptionsJson lists parameters with their codes.
 */
#include "System/Desktop/ReturnCodes.hpp"

#include "System/Log/Log.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Desktop
{
    namespace Helpers
    {
    namespace
    {
        using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

        // Passing the length lets a view without a terminating null be written; the size is
        // narrowed to rapidjson's SizeType.
        void WriteString(Writer& writer, std::string_view text)
        {
            writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        }

        void WriteKey(Writer& writer, std::string_view key)
        {
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        }

        void WriteNameAndCode(Writer& writer, const ReturnCodes::ReturnCodeInfo& entry)
        {
            WriteKey(writer, "name");
            WriteString(writer, entry.name);
            WriteKey(writer, "code");
            writer.Int(entry.code);
        }

        // Each value is written as a bool, an int32 or, in every other case, read as the string
        // alternative.
        void WriteData(Writer& writer, const ReturnCodes::DataMap& data)
        {
            WriteKey(writer, "data");
            writer.StartObject();
            for (const auto& [key, value] : data)
            {
                WriteKey(writer, key);
                if (const bool* flag = std::get_if<bool>(&value))
                {
                    writer.Bool(*flag);
                }
                else if (const std::int32_t* number = std::get_if<std::int32_t>(&value))
                {
                    writer.Int(*number);
                }
                else
                {
                    WriteString(writer, std::get<std::string>(value));
                }
            }
            writer.EndObject();
        }
    }
    }

    ReturnCodes& ReturnCodes::GetInstance()
    {
        // A function-local static: built on the first call, with thread-safe initialization under
        // C++11 and later.
        static ReturnCodes s_instance;
        return s_instance;
    }

    bool ReturnCodes::AddParameter(std::uint32_t id, std::string_view name)
    {
        if (HasParameter(id))
        {
            return false;
        }
        // An ID already registered is refused, so each parameter ID appears once.
        m_parameters.push_back({id, name});
        return true;
    }

    bool ReturnCodes::AddReturnCodes(std::uint32_t parameterId,
                                     std::initializer_list<std::pair<std::uint32_t, std::string_view>> codes)
    {
        if (!HasParameter(parameterId))
        {
            return false;
        }
        for (const auto& [code, name] : codes)
        {
            // No duplicate check here: a code already present is appended again and lookups keep
            // finding the first entry. The cast turns 0x80000000 into -2147483648.
            m_returnCodes.push_back({parameterId, static_cast<std::int32_t>(code), name});
        }
        return true;
    }

    bool ReturnCodes::AddReturnCode(std::uint32_t parameterId, std::int32_t code, std::string_view name)
    {
        // Refused both for an unknown parameter and for a code already under that parameter.
        if (!HasParameter(parameterId) || HasReturnCode(parameterId, code))
        {
            return false;
        }
        m_returnCodes.push_back({parameterId, code, name});
        return true;
    }

    bool ReturnCodes::HasParameter(std::uint32_t id) const
    {
        return GetParameterIndex(id) >= 0;
    }

    bool ReturnCodes::HasReturnCode(std::uint32_t parameterId, std::int32_t code) const
    {
        return GetReturnCodeIndex(parameterId, code) >= 0;
    }

    // Gives the position in insertion order, or -1 when absent; HasParameter tests only the sign.
    std::int32_t ReturnCodes::GetParameterIndex(std::uint32_t id) const
    {
        for (std::size_t index = 0; index < m_parameters.size(); ++index)
        {
            if (m_parameters[index].id == id)
            {
                return static_cast<std::int32_t>(index);
            }
        }
        return -1;
    }

    std::int32_t ReturnCodes::GetReturnCodeIndex(std::uint32_t parameterId, std::int32_t code) const
    {
        for (std::size_t index = 0; index < m_returnCodes.size(); ++index)
        {
            if (m_returnCodes[index].parameterId == parameterId && m_returnCodes[index].code == code)
            {
                return static_cast<std::int32_t>(index);
            }
        }
        return -1;
    }

    // When two codes under one parameter share a name, the earlier one is found.
    std::int32_t ReturnCodes::GetReturnCodeIndex(std::uint32_t parameterId, std::string_view name) const
    {
        for (std::size_t index = 0; index < m_returnCodes.size(); ++index)
        {
            if (m_returnCodes[index].parameterId == parameterId && m_returnCodes[index].name == name)
            {
                return static_cast<std::int32_t>(index);
            }
        }
        return -1;
    }

    bool ReturnCodes::GetReturnCode(std::uint32_t parameterId, std::string_view name, std::int32_t& code) const
    {
        const std::int32_t index = GetReturnCodeIndex(parameterId, name);
        if (index < 0)
        {
            return false;
        }
        // code is written only on success; a failed lookup leaves it as it was.
        code = m_returnCodes[static_cast<std::size_t>(index)].code;
        return true;
    }

    bool ReturnCodes::GetReturnCodeName(std::uint32_t parameterId, std::int32_t code, std::string_view& name) const
    {
        const std::int32_t index = GetReturnCodeIndex(parameterId, code);
        if (index < 0)
        {
            return false;
        }
        name = m_returnCodes[static_cast<std::size_t>(index)].name;
        return true;
    }

    void ReturnCodes::AddDataCallback(DataCallback&& callback)
    {
        // Replaces any earlier callback; only one is held.
        m_dataCallback = std::move(callback);
    }

    void ReturnCodes::Clear()
    {
        // The data callback survives Clear.
        m_parameters.clear();
        m_returnCodes.clear();
    }

    bool ReturnCodes::GenerateReturnJson(std::uint32_t parameterId, std::int32_t code, std::string& out) const
    {
        const std::int32_t index = GetReturnCodeIndex(parameterId, code);
        if (index < 0)
        {
            return false;
        }
        rapidjson::StringBuffer buffer;
        Helpers::Writer writer(buffer);
        writer.StartObject();
        Helpers::WriteNameAndCode(writer, m_returnCodes[static_cast<std::size_t>(index)]);
        // The "data" key appears only when a callback exists and returns true; otherwise the
        // object holds just "name" and "code".
        if (m_dataCallback)
        {
            DataMap data;
            if (m_dataCallback(parameterId, code, data))
            {
                Helpers::WriteData(writer, data);
            }
        }
        writer.EndObject();
        // out is overwritten only when the code exists; an unknown code returns false and leaves
        // out unchanged.
        out.assign(buffer.GetString(), buffer.GetSize());
        return true;
    }

    bool ReturnCodes::GenerateReturnOptionsJson(std::uint32_t mask, std::string& out) const
    {
        rapidjson::StringBuffer buffer;
        Helpers::Writer writer(buffer);
        writer.StartObject();
        Helpers::WriteKey(writer, "parameters");
        writer.StartArray();
        for (const ParameterInfo& parameter : m_parameters)
        {
            // Mask 0 lets every parameter through; otherwise a parameter is listed only when all
            // its ID bits lie within the mask. Mask 0b0110 keeps IDs 2, 4 and 6 but drops 1 and 8.
            if (mask != 0 && (parameter.id & ~mask) != 0)
            {
                continue;
            }
            writer.StartObject();
            Helpers::WriteKey(writer, "name");
            Helpers::WriteString(writer, parameter.name);
            Helpers::WriteKey(writer, "codes");
            writer.StartArray();
            // Every code is scanned for each listed parameter, so codes come out in registration
            // order; a parameter without codes gets an empty array.
            for (const ReturnCodeInfo& entry : m_returnCodes)
            {
                if (entry.parameterId == parameter.id)
                {
                    writer.StartObject();
                    Helpers::WriteNameAndCode(writer, entry);
                    writer.EndObject();
                }
            }
            writer.EndArray();
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        out.assign(buffer.GetString(), buffer.GetSize());
        // Always succeeds; an empty registry yields an empty "parameters" array.
        return true;
    }
}
