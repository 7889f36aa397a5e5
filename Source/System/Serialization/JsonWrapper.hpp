#pragma once

#include <rapidjson/fwd.h>

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

namespace Orvia::System::Serialization
{
    // Where and why a parse stopped: the byte offset into the input and the library's text.
    struct JsonParseError
    {
        std::size_t m_offset = 0;
        std::string m_message;
    };

    // Owns one JSON document (UTF-8, memory-pool allocator).
    class JsonWrapper
    {
    public:
        // Deeper documents are refused: the recursive parser would run out of stack.
        static constexpr std::size_t s_maxNestingDepth = 1000;
        static constexpr const char* s_nestingTooDeep = "The document is nested more than 1000 levels deep.";
        // A number too large for a double, or one so small that it would become zero.
        static constexpr const char* s_numberOutOfRange = "The number cannot be stored in a double.";

        JsonWrapper();
        ~JsonWrapper();
        JsonWrapper(const JsonWrapper&) = delete;
        JsonWrapper& operator=(const JsonWrapper&) = delete;

        rapidjson::Document* GetDocument() const;

        // Strict JSON with exactly one root value; a text ends at its first NUL character.
        // Integers that fit 64 bits stay integers; every other number must convert to a
        // double. On failure the document keeps its earlier value and `error` tells why.
        bool Parse(const std::string& text, JsonParseError& error);
        bool Parse(std::istream& stream, JsonParseError& error);

    private:
        std::unique_ptr<rapidjson::Document> m_document;
    };
}
