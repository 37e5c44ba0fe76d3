#pragma once

// What the page reader keeps of a document while it is built: the references, ids, maps and
// places that the tree construction (or the XML reader) tells it of, collected by the one
// table of what loads.

#include "check/htmltree.h"
#include "check/loadtable.h"
#include "check/pagebytes.h"
#include "check/pagerefs.h"

#include <string>
#include <string_view>
#include <vector>

// A part [begin, end) of an attribute value.
struct ValuePiece {
    size_t begin, end;
};

class RefCollector : public HtmlTreeSink {
public:
    RefCollector(PageBytes& bytes, PageRefs& out, bool scripts)
        : m_bytes(bytes), m_text(bytes.Text()), m_out(out), m_scripts(scripts) {}

    void Element(const HtmlToken& tag, HtmlNs ns, std::string_view name) override;
    void LateAttribute(const HtmlToken& tag, const HtmlAttribute& attr) override;
    void StyleText(const HtmlToken& text) override;
    void ScriptText(const HtmlToken& text) override;
    void SelfClosedText(const HtmlToken& tag) override;
    void BodyRemoved() override;

    void Finish();

private:
    struct Value {
        std::string_view text; // decoded: raw itself, or `storage`
        std::string storage;
        std::string_view raw;
        size_t rawAt = 0; // of raw in the text
        bool decoded = false;
    };
    Value Decode(const HtmlAttribute& a) const;
    void Attribute(const HtmlToken& tag, HtmlNs ns, std::string_view name, const HtmlAttribute& a);
    bool Holds(const HtmlToken& tag, const LoadRule& rule) const;
    // A reference made of [b, e) of the value, at the tag.
    void Add(const HtmlToken& tag, const Value& v, ValuePiece p, const LoadRule* rule);
    void AddCss(const HtmlToken& tag, const Value& v);
    void AddSrcdoc(const HtmlToken& tag, const Value& v);
    TextPlace TagPlace(const HtmlToken& tag);

    PageBytes& m_bytes;
    std::string_view m_text;
    PageRefs& m_out;
    const bool m_scripts;
    std::string m_base;
    bool m_baseSeen = false;
    std::vector<std::string> m_anchors, m_maps;
    std::vector<PageRef> m_usemaps;
    // What was read before the body began, kept when a frameset replaces the body.
    size_t m_tagAt = std::string_view::npos; // the tag whose place is kept
    TextPlace m_tagPlace;
    size_t m_bodyRefs = 0, m_bodyAnchors = 0, m_bodyMaps = 0, m_bodyUsemaps = 0;
};
