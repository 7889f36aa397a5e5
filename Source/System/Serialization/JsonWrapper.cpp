#include "System/Serialization/JsonWrapper.hpp"

#include "System/Log/Log.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/reader.h>

#include <istream>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Serialization
{
    namespace
    {
        // Hands every parse event to the document and stops the parser before its recursion
        // goes past the nesting limit.
        class DepthLimitedHandler
        {
        public:
            explicit DepthLimitedHandler(rapidjson::Document& document) : m_document(document) {}

            bool Null() { return m_document.Null(); }
            bool Bool(bool value) { return m_document.Bool(value); }
            bool Int(int value) { return m_document.Int(value); }
            bool Uint(unsigned value) { return m_document.Uint(value); }
            bool Int64(std::int64_t value) { return m_document.Int64(value); }
            bool Uint64(std::uint64_t value) { return m_document.Uint64(value); }
            bool Double(double value) { return m_document.Double(value); }
            bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
            {
                return m_document.RawNumber(text, length, copy);
            }
            bool String(const char* text, rapidjson::SizeType length, bool copy)
            {
                return m_document.String(text, length, copy);
            }
            bool Key(const char* text, rapidjson::SizeType length, bool copy)
            {
                return m_document.Key(text, length, copy);
            }
            bool StartObject() { return Enter() && m_document.StartObject(); }
            bool EndObject(rapidjson::SizeType count)
            {
                --m_depth;
                return m_document.EndObject(count);
            }
            bool StartArray() { return Enter() && m_document.StartArray(); }
            bool EndArray(rapidjson::SizeType count)
            {
                --m_depth;
                return m_document.EndArray(count);
            }

            bool IsTooDeep() const { return m_tooDeep; }

        private:
            bool Enter()
            {
                m_tooDeep = ++m_depth > JsonWrapper::s_maxNestingDepth;
                return !m_tooDeep;
            }

            rapidjson::Document& m_document;
            std::size_t m_depth = 0;
            bool m_tooDeep = false;
        };

        template <typename InputStream>
        bool ParseInto(rapidjson::Document& document, InputStream& stream, JsonParseError& error)
        {
            rapidjson::ParseResult result;
            DepthLimitedHandler handler(document);
            auto generator = [&](rapidjson::Document&) {
                rapidjson::Reader reader;
                result = reader.Parse<rapidjson::kParseDefaultFlags>(stream, handler);
                return !result.IsError();
            };
            document.Populate(generator);
            if (!result.IsError())
            {
                return true;
            }
            error.m_offset = result.Offset();
            error.m_message = handler.IsTooDeep() ? JsonWrapper::s_nestingTooDeep : rapidjson::GetParseError_En(result.Code());
            return false;
        }
    }

    JsonWrapper::JsonWrapper() : m_document(std::make_unique<rapidjson::Document>())
    {
    }

    JsonWrapper::~JsonWrapper() = default;

    rapidjson::Document* JsonWrapper::GetDocument() const
    {
        return m_document.get();
    }

    bool JsonWrapper::Parse(const std::string& text, JsonParseError& error)
    {
        rapidjson::StringStream stream(text.c_str());
        return ParseInto(*m_document, stream, error);
    }

    bool JsonWrapper::Parse(std::istream& input, JsonParseError& error)
    {
        rapidjson::IStreamWrapper stream(input);
        return ParseInto(*m_document, stream, error);
    }
}
