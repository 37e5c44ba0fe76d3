// The JSON writer's two layouts and their commas, empty containers and nesting included.

#include "cli/jsonwriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Runs hand-written sequences of writer calls and compares the text each leaves in a string stream
// with the exact JSON expected. A table pairs a name, a callback and that text; one loop gives
// each callback a fresh writer, so no nesting or comma state passes from one case to the next. The
// callbacks call Key before a value inside an object, leave it out inside an array, and close
// containers in the reverse order of opening.
TEST(JsonWriter, LayoutsCommasAndEmptyContainers) {
    using Write = std::function<void(JsonWriter&)>;
    struct {
        const char* what;
        Write write;
        const char* json;
    } cases[] = {
        {"empty block object",
         [](JsonWriter& j) { j.BeginObject(JsonWriter::Block), j.EndObject(); }, "{}"},
        {"empty inline array",
         [](JsonWriter& j) { j.BeginArray(JsonWriter::Inline), j.EndArray(); }, "[]"},
        {"block object of scalars",
         [](JsonWriter& j) {
             j.BeginObject(JsonWriter::Block);
             j.Key("a"), j.Number(-1);
             j.Key("b"), j.Null();
             j.Key("c"), j.Bool(false);
             j.EndObject();
         },
         "{\n  \"a\": -1,\n  \"b\": null,\n  \"c\": false\n}"},
        {"inline objects in a block array in a block object",
         [](JsonWriter& j) {
             j.BeginObject(JsonWriter::Block);
             j.Key("list");
             j.BeginArray(JsonWriter::Block);
             for (int i = 0; i < 2; ++i) {
                 j.BeginObject(JsonWriter::Inline);
                 j.Key("n"), j.Number(i);
                 j.Key("s"), j.String("x\"y");
                 j.EndObject();
             }
             j.EndArray();
             j.Key("none");
             // Even in Block layout an empty array stays on its key's line as []; the line breaks
             // belong to the elements.
             j.BeginArray(JsonWriter::Block);
             j.EndArray();
             j.EndObject();
         },
         "{\n  \"list\": [\n    {\"n\": 0, \"s\": \"x\\\"y\"},\n    {\"n\": 1, \"s\": \"x\\\"y\"}\n"
         "  ],\n  \"none\": []\n}"},
        {"inline arrays nest inline",
         [](JsonWriter& j) {
             j.BeginArray(JsonWriter::Inline);
             // This is 2 to the power 64 minus 1, the largest uint64_t; passing through a signed
             // or floating type would change its digits.
             j.Number(uint64_t(18446744073709551615u));
             j.BeginArray(JsonWriter::Inline), j.String("a"), j.String("b"), j.EndArray();
             j.BeginObject(JsonWriter::Inline), j.EndObject();
             j.EndArray();
         },
         "[18446744073709551615, [\"a\", \"b\"], {}]"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        JsonWriter json(out);
        c.write(json);
        EXPECT_EQ(out.str(), c.json) << c.what;
    }
}

} // namespace
