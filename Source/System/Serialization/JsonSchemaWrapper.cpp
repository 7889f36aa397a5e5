/*
 * Compiles a parsed JSON document into a rapidjson schema and checks other parsed documents
 * against it. Validate fails with a message until a Compile has succeeded, and each later Compile
 * replaces the schema compiled before it.
 */
#include "System/Serialization/JsonSchemaWrapper.hpp"

#include "System/Log/Log.hpp"

#include <rapidjson/document.h>
#include <rapidjson/schema.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Serialization
{
    JsonSchemaWrapper::JsonSchemaWrapper() = default;

    JsonSchemaWrapper::~JsonSchemaWrapper() = default;

    bool JsonSchemaWrapper::Compile(const JsonWrapper& json)
    {
        const rapidjson::Document* document = json.GetDocument();
        // A null document leaves any earlier schema in place.
        if (document == nullptr)
        {
            return false;
        }
        // No remote provider and an allocator of its own: the compiled schema keeps nothing
        // of the document, which may go right after.
        m_schemaDocument = std::make_unique<rapidjson::SchemaDocument>(*document, nullptr, nullptr);
        return true;
    }

    bool JsonSchemaWrapper::Validate(const JsonWrapper& json, std::string& error) const
    {
        const rapidjson::Document* document = json.GetDocument();
        if (document == nullptr)
        {
            error = "The schema json needs to be valid";
            return false;
        }
        if (!m_schemaDocument)
        {
            error = "No schema was loaded and compiled";
            return false;
        }
        // Each call gets its own validator, so Validate stays const and no state carries over from
        // one check to the next.
        rapidjson::SchemaValidator validator(*m_schemaDocument);
        document->Accept(validator);
        if (validator.IsValid())
        {
            return true;
        }
        // The keyword may be missing or empty, in which case the generic message is used.
        const char* keyword = validator.GetInvalidSchemaKeyword();
        if (keyword != nullptr && *keyword != '\0')
        {
            error = std::string("Failed to validate against schema at keyword: ") + keyword;
        }
        else
        {
            error = "Failed to validate against schema";
        }
        return false;
    }

    const rapidjson::SchemaDocument* JsonSchemaWrapper::GetSchema() const
    {
        return m_schemaDocument.get();
    }
}
