/*
 * Parses JSON text into the owned rapidjson document and adds two guards the reader lacks: a limit
 * on nesting depth and its own number conversion. ParseInto runs a rapidjson Reader through
 * DepthLimitedHandler, which forwards each parse event to the document's builder while it counts
 * depth and converts number text. Populate installs the result only when the whole parse succeeds.
 * On failure the byte offset and a message go into the error, and the handler's own reason takes
 * precedence over the library's generic one.
 */
#include "System/Serialization/JsonWrapper.hpp"

#include "System/Log/Log.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cstdint>
#include <istream>
#include <limits>
#include <string_view>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Serialization
{
    namespace
    {
        template <typename T>
        bool ConvertsTo(std::string_view text, T& value)
        {
            const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole text must be consumed, so a partial match such as the 1 in 1.5 does not
            // count.
            return result.ec == std::errc{} && result.ptr == text.data() + text.size();
        }

        // Hands every parse event to the document and stops the parser before its recursion
        // goes past the nesting limit. The parser hands numbers over as their text: its own
        // conversion overflows on extreme exponents, so they are converted here.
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
            // Integers that fit 64 bits arrive as the narrowest of the parser's integer kinds;
            // any other number as a double.
            bool RawNumber(const char* text, rapidjson::SizeType length, bool)
            {
                const std::string_view number(text, length);
                // A decimal point or an exponent makes the number a double, so 1.0 and 1e2 are
                // never stored as integers.
                const bool integer = number.find_first_of(".eE") == std::string_view::npos;
                std::int64_t negative = 0;
                // For example, -7 fits int and goes to Int, and -3000000000 is below int's minimum
                // and goes to Int64. -9223372036854775809 does not fit int64, so the conversion
                // fails and the number falls through to the double path.
                if (integer && number.front() == '-' && ConvertsTo(number, negative))
                {
                    return negative >= std::numeric_limits<int>::min() ? m_document.Int(static_cast<int>(negative))
                                                                       : m_document.Int64(negative);
                }
                std::uint64_t positive = 0;
                // With a 32-bit unsigned, 4000000000 becomes Uint64; 18446744073709551616 does not
                // fit uint64 and ends up as a double.
                if (integer && number.front() != '-' && ConvertsTo(number, positive))
                {
                    return positive <= std::numeric_limits<unsigned>::max()
                               ? m_document.Uint(static_cast<unsigned>(positive))
                               : m_document.Uint64(positive);
                }
                double value = 0.0;
                // from_chars reports out of range both for overflow and for underflow to zero.
                // Both 1e400 and 1e-400 therefore set the flag, and returning false stops the
                // reader.
                m_numberOutOfRange = !ConvertsTo(number, value);
                return !m_numberOutOfRange && m_document.Double(value);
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
                // Closing a container gives its level back, so siblings do not add up: [[],[]]
                // never goes past depth 2.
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
            bool IsNumberOutOfRange() const { return m_numberOutOfRange; }

        private:
            bool Enter()
            {
                // Depth counts the open objects and arrays. The 1001st nested one sets m_tooDeep
                // and returns false, which stops the reader before it recurses any deeper.
                m_tooDeep = ++m_depth > JsonWrapper::s_maxNestingDepth;
                return !m_tooDeep;
            }

            rapidjson::Document& m_document;
            std::size_t m_depth = 0;
            bool m_tooDeep = false;
            bool m_numberOutOfRange = false;
        };

        template <typename InputStream>
        bool ParseInto(rapidjson::Document& document, InputStream& stream, JsonParseError& error)
        {
            // Declared outside the generator so the error code and offset are still available
            // after Populate returns.
            rapidjson::ParseResult result;
            DepthLimitedHandler handler(document);
            auto generator = [&](rapidjson::Document&) {
                rapidjson::Reader reader;
                // With numbers read as strings the reader passes every number to RawNumber, which
                // decides the number's kind.
                result = reader.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseNumbersAsStringsFlag>(stream, handler);
                return !result.IsError();
            };
            // Populate builds the value on the document's stack and moves it into the document
            // only when the generator returns true. Otherwise the stack is cleared and the earlier
            // value stays.
            document.Populate(generator);
            if (!result.IsError())
            {
                return true;
            }
            error.m_offset = result.Offset();
            // A handler that returns false only makes the reader report a generic termination
            // code, so the handler's flags are checked first to tell which guard stopped the
            // parse.
            error.m_message = handler.IsTooDeep()            ? JsonWrapper::s_nestingTooDeep
                              : handler.IsNumberOutOfRange() ? JsonWrapper::s_numberOutOfRange
                                                             : rapidjson::GetParseError_En(result.Code());
            return false;
        }
    }

    // Every wrapper starts with its own document, and the wrapper can be neither copied nor moved,
    // so GetDocument returns non-null for the wrapper's whole life.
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
        // StringStream reads only up to the first NUL, so the bytes before it must form a complete
        // document.
        rapidjson::StringStream stream(text.c_str());
        return ParseInto(*m_document, stream, error);
    }

    bool JsonWrapper::Parse(std::istream& input, JsonParseError& error)
    {
        // The wrapper pulls characters from the stream only as the reader asks for them.
        rapidjson::IStreamWrapper stream(input);
        return ParseInto(*m_document, stream, error);
    }
}
