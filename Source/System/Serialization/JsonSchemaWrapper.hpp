#pragma once

#include "System/Serialization/JsonWrapper.hpp"

#include <rapidjson/fwd.h>

#include <memory>
#include <string>

namespace Orvia::System::Serialization
{
    // Owns one compiled JSON schema (draft 4) and validates documents against it.
    class JsonSchemaWrapper
    {
    public:
        JsonSchemaWrapper();
        ~JsonSchemaWrapper();
        JsonSchemaWrapper(const JsonSchemaWrapper&) = delete;
        JsonSchemaWrapper& operator=(const JsonSchemaWrapper&) = delete;

        // The whole document is the schema; "$ref" resolves only inside it.
        bool Compile(const JsonWrapper& json);
        // Stops at the first violation; `error` names the failing keyword and is left alone
        // when the document is valid.
        bool Validate(const JsonWrapper& json, std::string& error) const;
        const rapidjson::SchemaDocument* GetSchema() const;

    private:
        std::unique_ptr<rapidjson::SchemaDocument> m_schemaDocument;
    };
}
