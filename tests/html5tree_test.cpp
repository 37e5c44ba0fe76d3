// The page reader's tree construction against every document case of the html5lib project's
// tree-construction tests (../shared/html5lib-tests/tree-construction/*.dat): the elements that
// the reader reports in the document, and their attributes with their values, are those of the
// expected tree, template contents left out.
//
// Cases left out, with the reason:
// - #document-fragment cases: the reader parses whole pages, never a fragment;
// - #script-on cases: the reader reads pages as a browser with scripting off does.

#include "check/htmltree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

using Triple = std::tuple<std::string, std::string, std::string>;

struct Case {
    std::string file, data;
    std::vector<std::string> tree;
    bool fragment = false, scriptOn = false;
};

std::vector<Case> ReadCases(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Case> cases;
    std::string line, section;
    while (std::getline(in, line)) {
        if (line == "#data") {
            cases.push_back({path.filename().string(), {}, {}, false, false});
            section = line;
            continue;
        }
        if (cases.empty())
            continue;
        Case& c = cases.back();
        if (line.size() > 1 && line[0] == '#' && line.find(' ') == std::string::npos &&
            (section != "#data" || line == "#errors")) {
            section = line;
            c.fragment = c.fragment || line == "#document-fragment";
            c.scriptOn = c.scriptOn || line == "#script-on";
            continue;
        }
        if (section == "#data")
            c.data += line + "\n";
        else if (section == "#document")
            c.tree.push_back(line);
    }
    for (Case& c : cases)
        if (!c.data.empty())
            c.data.pop_back(); // the line break before #errors is no part of it
    return cases;
}

// A foreign element's attribute in the suite's form: those of the XLink, XML and XMLNS
// namespaces with their prefix apart.
std::string ForeignAttribute(const std::string& name) {
    for (const char* adjusted :
         {"xlink:actuate", "xlink:arcrole", "xlink:href", "xlink:role", "xlink:show", "xlink:title",
          "xlink:type", "xml:lang", "xml:space", "xmlns:xlink"})
        if (name == adjusted)
            return name.substr(0, name.find(':')) + " " + name.substr(name.find(':') + 1);
    return name;
}

// The triples of the expected tree: (element, "", "") for each element, (element, attribute,
// value) for each attribute.
std::set<Triple> Expected(const std::vector<std::string>& tree) {
    std::set<Triple> out;
    std::string element;
    size_t elementIndent = 0;
    size_t content = std::string::npos; // the indent of the template contents being skipped
    for (size_t i = 0; i < tree.size(); ++i) {
        const std::string& line = tree[i];
        if (line.rfind("| ", 0) != 0)
            continue;
        size_t indent = line.find_first_not_of(' ', 2);
        if (indent == std::string::npos)
            continue;
        std::string c = line.substr(indent);
        if (content != std::string::npos && indent > content)
            continue;
        content = std::string::npos;
        if (c == "content") {
            content = indent;
            continue;
        }
        if (c[0] == '"' || c.rfind("<!", 0) == 0)
            continue;
        if (c[0] == '<' && c.back() == '>') {
            element = c.substr(1, c.size() - 2);
            elementIndent = indent;
            out.insert({element, "", ""});
            continue;
        }
        size_t eq = c.find("=\"");
        if (eq == std::string::npos || indent != elementIndent + 2)
            continue;
        std::string value = c.substr(eq + 2);
        while (value.empty() || value.back() != '"') {
            if (++i >= tree.size())
                break;
            value += "\n" + tree[i];
        }
        value.pop_back();
        out.insert({element, c.substr(0, eq), value});
    }
    return out;
}

class Collect : public HtmlTreeSink {
public:
    explicit Collect(std::string_view input) : m_input(input) {}
    std::vector<Triple> triples;

    void Element(const HtmlToken& tag, HtmlNs ns, std::string_view name) override {
        std::string element = (ns == HtmlNs::Svg      ? "svg "
                               : ns == HtmlNs::MathMl ? "math "
                                                      : "") +
                              std::string(name);
        if (element == "body" && m_body == std::string::npos)
            m_body = triples.size();
        triples.emplace_back(element, "", "");
        for (const HtmlAttribute& a : tag.attrs) {
            std::string attr(ns == HtmlNs::Html ? a.name : ForeignAttributeName(a.name, ns));
            if (ns != HtmlNs::Html)
                attr = ForeignAttribute(attr);
            triples.emplace_back(element, attr, Value(a));
        }
    }
    void LateAttribute(const HtmlToken& tag, const HtmlAttribute& a) override {
        triples.emplace_back(tag.name, a.name, Value(a));
    }
    void BodyRemoved() override {
        if (m_body != std::string::npos)
            triples.resize(m_body);
    }

private:
    std::string Value(const HtmlAttribute& a) const {
        return DecodeHtmlText(m_input.substr(a.begin, a.end - a.begin), HtmlTextMode::Attribute);
    }
    std::string_view m_input;
    size_t m_body = std::string::npos;
};

std::string Show(const std::set<Triple>& s) {
    std::ostringstream out;
    for (const auto& [e, a, v] : s)
        out << "  <" << e << "> " << a << (a.empty() ? "" : "=\"" + v + "\"") << "\n";
    return out.str();
}

} // namespace

TEST(Html5Tree, DocumentElementsAndAttributesOfEveryCase) {
    fs::path folder =
        fs::path(TAVISK_SOURCE_DIR) / ".." / "shared" / "html5lib-tests" / "tree-construction";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no " << folder.lexically_normal() << " (a clone on its own)";
    size_t run = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
        if (file.path().extension() != ".dat")
            continue;
        for (const Case& c : ReadCases(file.path())) {
            if (c.fragment || c.scriptOn)
                continue;
            ++run;
            Collect sink(c.data);
            BuildHtmlTree(c.data, sink);
            std::set<Triple> got(sink.triples.begin(), sink.triples.end());
            std::set<Triple> expected = Expected(c.tree);
            EXPECT_EQ(got, expected) << c.file << ":\n"
                                     << c.data << "\nreader:\n"
                                     << Show(got) << "expected:\n"
                                     << Show(expected);
        }
    }
    EXPECT_GT(run, 1400u);
}
