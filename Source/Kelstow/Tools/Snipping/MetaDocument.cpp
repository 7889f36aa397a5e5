/*
 * Builds the two JSON metadata texts, one for a snip image and one for a run's annotations. Each
 * call uses its own pretty-printing rapidjson writer over a string buffer. Both documents begin
 * with the same header and an "image" object holding the size. The snip document adds its optional
 * mask inside "image", while the annotation document adds an "annotations" array beside it at the
 * root. Every Start call is matched by its End call before the buffer is copied out, and the keys
 * keep a fixed order.
 */
#include "Kelstow/Tools/Snipping/MetaDocument.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace Orvia::Kelstow::Tools::Helpers
{
    namespace
    {
        using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

        // The length is passed with the pointer, so a string_view that is not null-terminated is
        // still written up to its size only.
        void WriteKey(Writer& writer, std::string_view key)
        {
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        }

        void WriteString(Writer& writer, std::string_view text)
        {
            writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        }

        // "version", "id" and "creationDateTime", which both documents begin with.
        void WriteHeader(Writer& writer, const System::GUID& id, std::string_view creationDateTime)
        {
            WriteKey(writer, "version");
            // The format version is fixed at 1 for both documents.
            writer.Int(1);
            WriteKey(writer, "id");
            WriteString(writer, id.ToString());
            WriteKey(writer, "creationDateTime");
            WriteString(writer, creationDateTime);
        }

        void WriteSize(Writer& writer, std::uint32_t width, std::uint32_t height)
        {
            WriteKey(writer, "size");
            writer.StartObject();
            WriteKey(writer, "width");
            writer.Uint(width);
            WriteKey(writer, "height");
            writer.Uint(height);
            writer.EndObject();
        }

        // Each point becomes an object with "x" and "y". An empty vector still writes "mask": [],
        // unlike a null mask, whose key is left out.
        void WriteMask(Writer& writer, const std::vector<System::Math::Coordinate2>& mask)
        {
            WriteKey(writer, "mask");
            writer.StartArray();
            for (const System::Math::Coordinate2& point : mask)
            {
                writer.StartObject();
                WriteKey(writer, "x");
                writer.Int(point.x);
                WriteKey(writer, "y");
                writer.Int(point.y);
                writer.EndObject();
            }
            writer.EndArray();
        }

        // The rectangle's left, top, right and bottom become xmin, ymin, xmax and ymax. For
        // example, left 10, top 20, right 110, bottom 70 writes {"xmin": 10, "ymin": 20, "xmax":
        // 110, "ymax": 70}.
        void WriteAnnotation(Writer& writer, const AnnotationEntry& entry)
        {
            writer.StartObject();
            WriteKey(writer, "id");
            WriteString(writer, entry.id.ToString());
            WriteKey(writer, "rectangle");
            writer.StartObject();
            WriteKey(writer, "xmin");
            writer.Int(entry.rectangle.left);
            WriteKey(writer, "ymin");
            writer.Int(entry.rectangle.top);
            WriteKey(writer, "xmax");
            writer.Int(entry.rectangle.right);
            WriteKey(writer, "ymax");
            writer.Int(entry.rectangle.bottom);
            writer.EndObject();
            writer.EndObject();
        }

        // Copies exactly GetSize() bytes rather than reading up to a terminator.
        std::string GetText(const rapidjson::StringBuffer& buffer)
        {
            return std::string(buffer.GetString(), buffer.GetSize());
        }
    }

    std::string MakeSnipDocument(const System::GUID& id, std::string_view creationDateTime, std::uint32_t width,
                                 std::uint32_t height, const std::vector<System::Math::Coordinate2>* mask)
    {
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        writer.StartObject();
        WriteHeader(writer, id, creationDateTime);
        WriteKey(writer, "image");
        writer.StartObject();
        WriteSize(writer, width, height);
        // A null mask leaves the "mask" key out altogether.
        if (mask != nullptr)
        {
            WriteMask(writer, *mask);
        }
        // Closes "image" first, then the root object.
        writer.EndObject();
        writer.EndObject();
        return GetText(buffer);
    }

    std::string MakeAnnotationDocument(const System::GUID& id, std::string_view creationDateTime,
                                       std::uint32_t width, std::uint32_t height,
                                       const std::vector<AnnotationEntry>& annotations)
    {
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        writer.StartObject();
        WriteHeader(writer, id, creationDateTime);
        WriteKey(writer, "image");
        writer.StartObject();
        WriteSize(writer, width, height);
        // Here "image" closes before the annotations, so "annotations" sits at the root beside it.
        writer.EndObject();
        WriteKey(writer, "annotations");
        // An empty list still writes "annotations": [].
        writer.StartArray();
        for (const AnnotationEntry& entry : annotations)
        {
            WriteAnnotation(writer, entry);
        }
        writer.EndArray();
        writer.EndObject();
        return GetText(buffer);
    }
}
