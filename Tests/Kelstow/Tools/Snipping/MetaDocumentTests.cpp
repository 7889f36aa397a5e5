/*
 * Checks the exact text of the two metadata documents that Helpers builds: one for a snip and one
 * for an annotated capture. Both begin with version, id, creationDateTime and the image size,
 * using four-space indentation and no trailing newline. A snip adds a mask array only when it is
 * given a point list. An annotation document adds an "annotations" array after the image, in the
 * order the entries are given. The last test checks that text values are escaped before they are
 * written.
 */
#include "Kelstow/Tools/Snipping/MetaDocument.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Orvia::Kelstow::Tools
{
    namespace
    {
        using System::GUID;
        using System::Math::Coordinate2;

        // The first 64-bit half fills the first three groups of the braced id text, and the second
        // half fills the last two, as the expected "{01234567-89AB-CDEF-FEDC-BA9876543210}" shows.
        const GUID s_id{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
        const GUID s_first{0x1111111111111111ULL, 0x2222222222222222ULL};
        const GUID s_second{0xAAAAAAAAAAAAAAAAULL, 0xBBBBBBBBBBBBBBBBULL};
        // The time text is copied into the document unchanged.
        constexpr const char* s_time = "2024-03-09T13:04:05.0000050Z";

        TEST(MetaDocumentTest, SnipOfARectangleHasNoMask)
        {
            // A null mask leaves out the mask key, and with it the comma after "size".
            EXPECT_EQ(Helpers::MakeSnipDocument(s_id, s_time, 640, 480, nullptr),
                      "{\n"
                      "    \"version\": 1,\n"
                      "    \"id\": \"{01234567-89AB-CDEF-FEDC-BA9876543210}\",\n"
                      "    \"creationDateTime\": \"2024-03-09T13:04:05.0000050Z\",\n"
                      "    \"image\": {\n"
                      "        \"size\": {\n"
                      "            \"width\": 640,\n"
                      "            \"height\": 480\n"
                      "        }\n"
                      "    }\n"
                      "}");
        }

        TEST(MetaDocumentTest, SnipOfAPolygonListsItsPointsInOrder)
        {
            // The points are written as given, including the repeated closing point, the negative
            // y and the value 65535. Nothing is merged or sorted.
            const std::vector<Coordinate2> mask{{0, 0}, {12, -3}, {65535, 7}, {0, 0}};
            EXPECT_EQ(Helpers::MakeSnipDocument(s_id, s_time, 65535, 1, &mask),
                      "{\n"
                      "    \"version\": 1,\n"
                      "    \"id\": \"{01234567-89AB-CDEF-FEDC-BA9876543210}\",\n"
                      "    \"creationDateTime\": \"2024-03-09T13:04:05.0000050Z\",\n"
                      "    \"image\": {\n"
                      "        \"size\": {\n"
                      "            \"width\": 65535,\n"
                      "            \"height\": 1\n"
                      "        },\n"
                      "        \"mask\": [\n"
                      "            {\n"
                      "                \"x\": 0,\n"
                      "                \"y\": 0\n"
                      "            },\n"
                      "            {\n"
                      "                \"x\": 12,\n"
                      "                \"y\": -3\n"
                      "            },\n"
                      "            {\n"
                      "                \"x\": 65535,\n"
                      "                \"y\": 7\n"
                      "            },\n"
                      "            {\n"
                      "                \"x\": 0,\n"
                      "                \"y\": 0\n"
                      "            }\n"
                      "        ]\n"
                      "    }\n"
                      "}");
        }

        TEST(MetaDocumentTest, AnnotationsFollowTheCaptureInTheOrderAdded)
        {
            const std::vector<AnnotationEntry> annotations{{s_first, {10, 20, 110, 70}},
                                                           {s_second, {-5, 0, 2147483647, -2147483647 - 1}}};
            EXPECT_EQ(Helpers::MakeAnnotationDocument(s_id, s_time, 1920, 1080, annotations),
                      "{\n"
                      "    \"version\": 1,\n"
                      "    \"id\": \"{01234567-89AB-CDEF-FEDC-BA9876543210}\",\n"
                      "    \"creationDateTime\": \"2024-03-09T13:04:05.0000050Z\",\n"
                      "    \"image\": {\n"
                      "        \"size\": {\n"
                      "            \"width\": 1920,\n"
                      "            \"height\": 1080\n"
                      "        }\n"
                      "    },\n"
                      "    \"annotations\": [\n"
                      "        {\n"
                      "            \"id\": \"{11111111-1111-1111-2222-222222222222}\",\n"
                      "            \"rectangle\": {\n"
                      "                \"xmin\": 10,\n"
                      "                \"ymin\": 20,\n"
                      "                \"xmax\": 110,\n"
                      "                \"ymax\": 70\n"
                      "            }\n"
                      "        },\n"
                      "        {\n"
                      "            \"id\": \"{AAAAAAAA-AAAA-AAAA-BBBB-BBBBBBBBBBBB}\",\n"
                      "            \"rectangle\": {\n"
                      "                \"xmin\": -5,\n"
                      "                \"ymin\": 0,\n"
                      "                \"xmax\": 2147483647,\n"
                      "                \"ymax\": -2147483648\n"
                      "            }\n"
                      "        }\n"
                      "    ]\n"
                      "}");
        }

        TEST(MetaDocumentTest, TextsAreEscaped)
        {
            const std::string document = Helpers::MakeSnipDocument(s_id, "a\"b\\c\n", 1, 1, nullptr);
            // The quote becomes \", the backslash becomes \\, and the newline becomes \n. Each
            // escape is one backslash followed by the character, and the value is still closed by
            // a quote and a comma.
            EXPECT_NE(document.find("\"creationDateTime\": \"a\\\"b\\\\c\\n\",\n"), std::string::npos) << document;
        }
    }
}
