#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Orvia::System::Desktop
{
    // The process-wide registry of return codes, grouped under parameters, rendered as JSON.
    // It keeps views: every name must outlive the registry (the programs pass string constants).
    class ReturnCodes
    {
    public:
        struct ParameterInfo
        {
            std::uint32_t id = 0;
            std::string_view name;
        };

        struct ReturnCodeInfo
        {
            std::uint32_t parameterId = 0;
            std::int32_t code = 0;
            std::string_view name;
        };

        using DataValue = std::variant<bool, std::int32_t, std::string>;
        // Keyed by address, not by text: every key is a string constant.
        using DataMap = std::unordered_map<const char*, DataValue>;
        // Fills the "data" member of a result document; false leaves the member out.
        using DataCallback = std::function<bool(std::uint32_t parameterId, std::int32_t code, DataMap& data)>;

        static ReturnCodes& GetInstance();

        // False, and nothing changes, when the id is taken.
        bool AddParameter(std::uint32_t id, std::string_view name);
        // Appends every pair, even one already present; codes are given as their 32 bits.
        bool AddReturnCodes(std::uint32_t parameterId,
                            std::initializer_list<std::pair<std::uint32_t, std::string_view>> codes);
        // False when the parameter is unknown or the (parameter, code) pair exists.
        bool AddReturnCode(std::uint32_t parameterId, std::int32_t code, std::string_view name);

        bool HasParameter(std::uint32_t id) const;
        bool HasReturnCode(std::uint32_t parameterId, std::int32_t code) const;
        std::int32_t GetParameterIndex(std::uint32_t id) const;
        std::int32_t GetReturnCodeIndex(std::uint32_t parameterId, std::int32_t code) const;
        std::int32_t GetReturnCodeIndex(std::uint32_t parameterId, std::string_view name) const;

        // Out-parameters are written only on a match.
        bool GetReturnCode(std::uint32_t parameterId, std::string_view name, std::int32_t& code) const;
        bool GetReturnCodeName(std::uint32_t parameterId, std::int32_t code, std::string_view& name) const;

        // Replaces any earlier callback.
        void AddDataCallback(DataCallback&& callback);
        // Empties the parameters and codes; the callback stays.
        void Clear();

        // The document of one code; false, with `out` untouched, when the pair is not registered.
        bool GenerateReturnJson(std::uint32_t parameterId, std::int32_t code, std::string& out) const;
        // The table of the parameters whose id lies inside `mask` (0: all) and their codes.
        bool GenerateReturnOptionsJson(std::uint32_t mask, std::string& out) const;

        std::vector<ParameterInfo> m_parameters;
        std::vector<ReturnCodeInfo> m_returnCodes;
        DataCallback m_dataCallback;
    };
}
