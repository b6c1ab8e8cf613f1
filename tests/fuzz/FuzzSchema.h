#pragma once
// The schema of a document kind from the source tree (PICORA_SCHEMA_FILE): the replay programs
// have no language module beside them. Installed once for the process as the only schema there
// is; a request for another resource is a fault of the target.
//
// The XML library is kept initialised for the whole run, as a program that reads documents
// now and then keeps it while any of its readers lives: set up and torn down for every input,
// it would cost more than the input's reading.

#include "FuzzCheck.h"
#include "tests/support/HostFiles.h"
#include "xml/XML_IStream.h"
#include "xml/XML_PlatformGuard.h"

#include <string>

inline void UseSchemaFromSources(int resourceId)
{
    static const xml::PlatformGuard_t library;
    static const int installedId = [resourceId] {
        static std::string schema;
        static int id = resourceId;
        schema = test::ReadHostFile(PICORA_SCHEMA_FILE);
        FUZZ_CHECK(!schema.empty());
        xml::SetResourceLoader([](int asked, const std::string& type) -> std::string_view {
            FUZZ_CHECK(asked == id && type == "XSD");
            return schema;
        });
        return resourceId;
    }();
    FUZZ_CHECK(installedId == resourceId);
}
