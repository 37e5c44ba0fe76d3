/*
 * Turns the stored bytes of one page into references, anchors and missing image maps.
 * CollectPageRefs wraps the bytes in PageBytes and lets BuildHtmlTree call back into a
 * RefCollector, which looks up each attribute's load rule, decodes the value, splits it if need be
 * and appends to the result. Base and image maps are only settled in Finish, because either may
 * stand after the references that depend on them, so Finish has to run after the tree is built.
 * Positions are kept in the page's text and turned into stored positions through PageBytes::Place.
 */
#include "check/pagerefs.h"

#include "check/cssrefs.h"
#include "check/loadtable.h"
#include "check/pagebytes.h"
#include "check/refcollector.h"
#include "check/xmlrefs.h"
#include "site/paths.h"

#include <algorithm>
#include <iterator>

namespace {

// These go into PageRef::stuck, a plain pointer that owns nothing; as string literals they outlive
// every page result that points at them.
constexpr const char* kEntity = "an entity in the stored form";
constexpr const char* kCssEscape = "a CSS escape in the stored form";
constexpr const char* kInSrcdoc = "inside an iframe's srcdoc";
constexpr const char* kDiffers = "the stored form differs from the reference";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// [b, e) of `s` without the blanks around it.
void Trim(std::string_view s, size_t& b, size_t& e) {
    // Narrows positions instead of copying, so callers can still map the range back to the page.
    // An all-blank range ends up empty with b == e.
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One srcset descriptor ("2x", "100w", "50h") is well formed.
bool Descriptor(std::string_view d, bool& w, bool& x, bool& h) {
    // w, x and h tell which units this candidate already has and are updated here, so a repeated
    // unit fails: the second one in "1x 2x" returns false.
    if (d.size() < 2)
        return false;
    char unit = LowerAscii(d.back());
    std::string_view number = d.substr(0, d.size() - 1);
    bool integer = std::all_of(number.begin(), number.end(), IsDigit);
    // A width or height needs whole digits that are not all zero. "0w" fails here, falls through
    // to the unit test below and is refused there.
    if (unit == 'w' && integer && !w && number.find_first_not_of('0') != std::string_view::npos)
        return w = true;
    if (unit == 'h' && integer && !h && number.find_first_not_of('0') != std::string_view::npos)
        return h = true;
    if (unit != 'x' || x)
        return false;
    // The number is not empty, since d has at least two characters. A leading minus is let past
    // the loop but makes the final return false, so "-1x" is refused while "1.5x" and "1e3x" pass.
    // "1ex" fails, because an exponent letter may not come last.
    size_t i = number[0] == '-' ? 1 : 0;
    size_t digits = 0, dots = 0;
    for (size_t k = i; k < number.size(); ++k) {
        char c = number[k];
        bool exponent = (c == 'e' || c == 'E') && digits > 0 && k + 1 < number.size();
        bool sign =
            (c == '+' || c == '-') && k > 0 && (number[k - 1] == 'e' || number[k - 1] == 'E');
        if (IsDigit(c))
            ++digits;
        else if (!(c == '.' && ++dots == 1) && !exponent && !sign)
            return false;
    }
    return x = digits > 0 && i == 0;
}

// The candidates of a srcset, as a browser splits them: the address up to a blank, then
// descriptors, whose parentheses may hold commas; a candidate with a descriptor that is not
// well formed is dropped.
std::vector<ValuePiece> Srcset(std::string_view s) {
    // The pieces are positions in s. For "a.jpg 1x, b.jpg 2x" they are {0, 5} and {10, 15}.
    std::vector<ValuePiece> out;
    size_t i = 0, n = s.size();
    while (i < n) {
        while (i < n && (IsSpace(s[i]) || s[i] == ','))
            ++i;
        if (i >= n)
            break;
        size_t b = i;
        while (i < n && !IsSpace(s[i]))
            ++i;
        size_t e = i;
        bool good = true;
        // The address runs to the next blank, so a comma inside it belongs to it and "a.jpg,b.jpg"
        // is one address. Commas at its end close the candidate, which then has no descriptors.
        // There is at least one character here, as the skipping loop stopped at one that is
        // neither blank nor comma.
        if (s[e - 1] == ',') {
            while (e > b && s[e - 1] == ',')
                --e;
        } else {
            bool w = false, x = false, h = false;
            std::string current;
            bool parens = false;
            // Descriptor is called before `good` is tested, so the unit flags stay up to date even
            // after a bad descriptor. Runs of blanks leave `current` empty and are ignored.
            auto take = [&] {
                if (!current.empty())
                    good = Descriptor(current, w, x, h) && good;
                current.clear();
            };
            for (; i < n; ++i) {
                char c = s[i];
                if (parens) {
                    current += c;
                    parens = c != ')';
                } else if (IsSpace(c)) {
                    take();
                } else if (c == ',') {
                    ++i;
                    break;
                } else {
                    current += c;
                    parens = c == '(';
                }
            }
            // The last descriptor ends at a comma or at the end of the value, where no blank has
            // flushed it.
            take();
            // A height counts only beside a width, and widths do not mix with densities: "100w
            // 50h" is kept, "50h" and "100w 2x" are dropped.
            good = good && !(h && !w) && !(w && x);
        }
        if (good && e > b)
            out.push_back({b, e});
    }
    return out;
}

// The target of content="5; url=next.htm", read as browsers read it: the time, then ";" or
// "," or a space, then the address, with or without "url=" and quotes. Nothing when the
// content gives only a time (the page reloads itself) or is no refresh at all.
std::vector<ValuePiece> Refresh(std::string_view content) {
    size_t at = 0, n = content.size();
    auto spaces = [&] {
        while (at < n && IsSpace(content[at]))
            ++at;
    };
    spaces();
    size_t digits = at;
    while (at < n && IsDigit(content[at]))
        ++at;
    // A time may start with a dot, as in ".5"; with neither digit nor dot this is no refresh.
    if (at == digits && (at >= n || content[at] != '.'))
        return {};
    while (at < n && (IsDigit(content[at]) || content[at] == '.'))
        ++at;
    if (at < n) {
        if (content[at] != ';' && content[at] != ',' && !IsSpace(content[at]))
            return {};
        spaces();
        if (at < n && (content[at] == ';' || content[at] == ','))
            ++at;
        spaces();
    }
    if (at >= n)
        return {};
    size_t url = at;
    auto letter = [&](char lower) {
        if (at < n && LowerAscii(content[at]) == lower) {
            ++at;
            return true;
        }
        return false;
    };
    // For "5; url=next.htm", `url` is first 3, where the "u" stands, and moves to 7 once "url="
    // has been read, giving {7, 15}. If the letters turn out not to be "url=", as in "5; up.htm",
    // `url` stays at 3 and the whole rest is the address. Without a leading "u" the address may
    // still be quoted.
    bool quotes = !letter('u');
    if (!quotes && letter('r') && letter('l')) {
        spaces();
        if (at < n && content[at] == '=') {
            ++at;
            spaces();
            quotes = true;
        }
    }
    size_t end = n;
    if (quotes) {
        char quote = at < n && (content[at] == '\'' || content[at] == '"') ? content[at] : '\0';
        at += quote != '\0';
        url = at;
        // An unclosed quote makes find return npos, which min turns into the end of the content.
        if (quote)
            end = std::min(n, content.find(quote, at));
    }
    return {{url, end}};
}

} // namespace

RefCollector::Value RefCollector::Decode(const HtmlAttribute& a) const {
    Value v;
    v.raw = m_text.substr(a.begin, a.end - a.begin);
    v.rawAt = a.begin;
    // The length is given because the set includes a NUL, which would otherwise end the literal.
    // Without any of these characters the text equals the raw bytes, position for position, which
    // Add relies on.
    v.decoded = v.raw.find_first_of(std::string_view("&\r\0", 3)) != std::string_view::npos;
    if (v.decoded) {
        v.storage = DecodeHtmlText(v.raw, HtmlTextMode::Attribute);
        v.text = v.storage;
    } else {
        v.text = v.raw;
    }
    return v;
}

TextPlace RefCollector::TagPlace(const HtmlToken& tag) {
    // Several references often come from one tag, so its place is worked out once and kept until a
    // tag with another start is asked for.
    if (m_tagAt != tag.begin) {
        m_tagAt = tag.begin;
        m_tagPlace = m_bytes.Place(tag.begin);
    }
    return m_tagPlace;
}

void RefCollector::Add(const HtmlToken& tag, const Value& v, ValuePiece p, const LoadRule* rule) {
    size_t b = p.begin, e = p.end;
    Trim(v.text, b, e);
    std::string text = m_bytes.Utf8(v.text.substr(b, e - b));
    // Where it is stored: its own bytes, or the whole value when references were decoded.
    size_t rb = v.rawAt + b, re = v.rawAt + e;
    // Decoding shifts positions, so a piece cannot be mapped back. With "a&amp;b.htm" at 100, the
    // decoded text has 7 characters but the stored value ends at 111, not 107. The whole value is
    // taken instead, which means all candidates of a decoded srcset share one range.
    if (v.decoded) {
        rb = v.rawAt;
        re = v.rawAt + v.raw.size();
        Trim(m_text, rb, re);
    }
    // An empty href or source still refers to something, the page itself. Pieces of srcset,
    // refresh and CSS values come with a null rule, so empty ones are dropped.
    if (text.empty() && !(rule && (rule->source || rule->attribute == "href")))
        return;
    TextPlace place = TagPlace(tag);
    PageRef r{std::move(text), place.line, {}, false, false, place.column};
    r.emptySource = r.text.empty() && rule && rule->source;
    r.opens = rule && rule->opens;
    TextPlace from = m_bytes.Place(rb), to = m_bytes.Place(re);
    r.begin = from.stored;
    r.end = to.stored;
    if (v.decoded)
        r.stuck = v.raw.find('&') != std::string_view::npos ? kEntity : kDiffers;
    m_out.refs.push_back(std::move(r));
}

bool RefCollector::Holds(const HtmlToken& tag, const LoadRule& rule) const {
    if (rule.when.empty())
        return true;
    const HtmlAttribute* a = tag.Find(rule.when);
    if (!a)
        return false;
    std::string value =
        DecodeHtmlText(m_text.substr(a->begin, a->end - a->begin), HtmlTextMode::Attribute);
    // Only the page's value is lowered, so a rule's whenValue has to be in lower case to match.
    ToLowerAscii(value);
    // One matching token is enough: rel="alternate StyleSheet" satisfies a rule that wants
    // "stylesheet". Other conditions compare the whole trimmed value.
    if (rule.when == "rel") { // a list of tokens
        for (size_t i = 0; i < value.size();) {
            size_t b = value.find_first_not_of(" \t\n\f\r", i);
            if (b == std::string::npos)
                break;
            size_t e = std::min(value.size(), value.find_first_of(" \t\n\f\r", b));
            if (std::string_view(value).substr(b, e - b) == rule.whenValue)
                return true;
            i = e;
        }
        return false;
    }
    size_t b = 0, e = value.size();
    Trim(value, b, e);
    return std::string_view(value).substr(b, e - b) == rule.whenValue;
}

void RefCollector::Element(const HtmlToken& tag, HtmlNs ns, std::string_view name) {
    // Marks how much was collected before the first body, so that BodyRemoved can cut back to it.
    // The marks are taken ahead of the body's own attributes, so those go too. With three
    // references so far m_bodyRefs becomes 4, and 0 keeps meaning that no body was seen.
    if (ns == HtmlNs::Html && name == "body" && m_bodyRefs == 0) {
        m_bodyRefs = m_out.refs.size() + 1; // + 1: set
        m_bodyAnchors = m_anchors.size();
        m_bodyMaps = m_maps.size();
        m_bodyUsemaps = m_usemaps.size();
    }
    if (tag.attrs.empty())
        return;
    bool srcdoc = ns == HtmlNs::Html && name == "iframe" && tag.Find("srcdoc");
    for (const HtmlAttribute& a : tag.attrs) {
        if (srcdoc && a.name == "src")
            continue; // an iframe that shows its srcdoc never asks for its src
        Attribute(tag, ns, name, a);
    }
}

void RefCollector::LateAttribute(const HtmlToken& tag, const HtmlAttribute& attr) {
    Attribute(tag, HtmlNs::Html, tag.name, attr);
}

void RefCollector::Attribute(const HtmlToken& tag, HtmlNs ns, std::string_view name,
                             const HtmlAttribute& a) {
    const LoadRule* rule = FindLoadRule(ns, name, a.name);
    if (!rule || !Holds(tag, *rule))
        return;
    Value v = Decode(a);
    switch (rule->load) {
    case Load::Url:
        return Add(tag, v, {0, v.text.size()}, rule);
    case Load::Srcset:
        for (ValuePiece p : Srcset(v.text))
            Add(tag, v, p, nullptr);
        return;
    case Load::Refresh:
        for (ValuePiece p : Refresh(v.text))
            Add(tag, v, p, nullptr);
        return;
    case Load::Style:
        return AddCss(tag, v);
    case Load::Srcdoc:
        return AddSrcdoc(tag, v);
    case Load::Base:
        // The base is only remembered here; Finish hands it to the references. An empty first base
        // still sets m_baseSeen, so a later one does not replace it.
        if (!m_baseSeen) { // only the first base element counts
            size_t b = 0, e = v.text.size();
            Trim(v.text, b, e);
            m_base = m_bytes.Utf8(v.text.substr(b, e - b));
            TextPlace place = TagPlace(tag);
            m_out.base = {m_base, place.line, {}, false, false, place.column};
        }
        m_baseSeen = true;
        return;
    case Load::UseMap: {
        // Only the part after the "#" names the map: "page.htm#nav" looks for "nav". The map may
        // follow the image, so the check waits for Finish.
        size_t hash = v.text.find('#');
        if (hash == std::string::npos)
            return; // no map at all
        TextPlace place = TagPlace(tag);
        std::string name = m_bytes.Utf8(v.text.substr(hash + 1));
        PageRef r{"#" + name, place.line, {}, false, false, place.column};
        r.base = std::move(name); // kept here until the page's maps are known
        m_usemaps.push_back(std::move(r));
        return;
    }
    case Load::MapName:
        m_maps.push_back(m_bytes.Utf8(v.text));
        return;
    case Load::Id:
        // A map can be named by its id, which is also an anchor like any other id, hence the fall
        // through.
        if (ns == HtmlNs::Html && name == "map")
            m_maps.push_back(m_bytes.Utf8(v.text));
        [[fallthrough]];
    case Load::AnchorName:
        m_anchors.push_back(m_bytes.Utf8(v.text));
        return;
    }
}

// url() in a style attribute: no @import there.
void RefCollector::AddCss(const HtmlToken& tag, const Value& v) {
    for (const CssRef& r : CssRefs(v.text, false)) {
        size_t b = 0, e = 0;
        CssValueRange(v.text, r.offset, b, e);
        // Add drops an empty value, and then back() would be an earlier reference, or the list
        // would be empty. The size tells whether one was added.
        size_t before = m_out.refs.size();
        Add(tag, v, {b, e}, nullptr);
        if (m_out.refs.size() == before)
            continue;
        PageRef& added = m_out.refs.back();
        added.text = m_bytes.Utf8(r.text);
        // A reason already set by Add, such as an entity, is kept.
        if (!added.stuck && v.text.substr(b, e - b).find('\\') != std::string_view::npos)
            added.stuck = kCssEscape;
    }
}

// The document an iframe's srcdoc holds: its references resolve against the page's base
// unless it has its own, and are listed at the iframe's place. Documents nested deeper than a
// few levels are not read.
void RefCollector::AddSrcdoc(const HtmlToken& tag, const Value& v) {
    // Each nested document gets a collector of its own, so the depth has to live outside them; it
    // is per thread because pages are read on several threads at once.
    thread_local int depth = 0;
    if (depth >= 8)
        return;
    ++depth;
    PageRefs inner = CollectPageRefs(m_bytes.Utf8(v.text));
    --depth;
    TextPlace place = TagPlace(tag);
    TextPlace from = m_bytes.Place(v.rawAt), to = m_bytes.Place(v.rawAt + v.raw.size());
    // The inner positions count in the decoded srcdoc and mean nothing in the page, so the
    // iframe's place and the whole attribute value replace them. Only the references are taken
    // over; the inner anchors and maps do not mix with the page's.
    for (PageRef& r : inner.refs) {
        r.line = place.line;
        r.column = place.column;
        r.begin = from.stored;
        r.end = to.stored;
        r.stuck = kInSrcdoc;
        // The \x01 in front tells Finish that the reference comes from a srcdoc: alone it means no
        // base of its own, otherwise the inner base follows. The inner Finish has already removed
        // its own marks, so there is one mark for each level.
        r.base = r.base.empty() ? std::string("\x01") : "\x01" + r.base; // its own, kept apart
        m_out.refs.push_back(std::move(r));
    }
}

void RefCollector::StyleText(const HtmlToken& text) {
    std::string_view css = m_text.substr(text.begin, text.end - text.begin);
    // Offsets count from the start of the element's text, so text.begin is added before asking for
    // a place. The line and column are therefore those of the CSS token, not of the style tag.
    for (const CssRef& r : CssRefs(css)) {
        size_t b = 0, e = 0;
        CssValueRange(css, r.offset, b, e);
        Trim(css, b, e);
        TextPlace at = m_bytes.Place(text.begin + r.offset);
        PageRef ref{m_bytes.Utf8(r.text), at.line, {}, false, false, at.column};
        ref.begin = m_bytes.Place(text.begin + b).stored;
        ref.end = m_bytes.Place(text.begin + e).stored;
        if (css.substr(b, e - b).find('\\') != std::string_view::npos)
            ref.stuck = kCssEscape;
        m_out.refs.push_back(std::move(ref));
    }
}

void RefCollector::ScriptText(const HtmlToken& text) {
    // Scripts are copied only on request; PageParser does not ask for them.
    if (!m_scripts)
        return;
    TextPlace at = m_bytes.Place(text.begin);
    PageRef r{m_bytes.Utf8(m_text.substr(text.begin, text.end - text.begin)),
              at.line,
              {},
              false,
              false,
              at.column};
    r.begin = at.stored;
    r.end = m_bytes.Place(text.end).stored;
    m_out.scripts.push_back(std::move(r));
}

void RefCollector::SelfClosedText(const HtmlToken& tag) {
    TextPlace at = TagPlace(tag);
    m_out.hidingMarkup.push_back({"<" + tag.name + "/>", at.line, {}, false, false, at.column});
}

void RefCollector::BodyRemoved() {
    if (m_bodyRefs == 0)
        return;
    // These lists only grow after the marks are taken, so resize only cuts. Anchors are kept in a
    // vector until Finish for this reason: a set could not be cut back to an earlier state.
    m_out.refs.resize(m_bodyRefs - 1);
    m_anchors.resize(m_bodyAnchors);
    m_maps.resize(m_bodyMaps);
    m_usemaps.resize(m_bodyUsemaps);
}

// The base of a srcdoc document that has its own: a relative one resolves against the base of
// the page that holds it, as the page's folder does for the page's own.
namespace {

std::string SrcdocBase(const std::string& page, const std::string& own) {
    bool absolute = !own.empty() &&
                    (own[0] == '/' || own[0] == '\\' || own.find(':') < own.find_first_of("/?#"));
    if (page.empty() || absolute)
        return own;
    // The query goes first, since it may hold slashes: page "docs/a.htm?x=/y" with own "img/"
    // gives "docs/img/". A page base without a slash has an empty folder.
    std::string folder = page.substr(0, page.find_first_of("?#"));
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    return folder + own;
}

} // namespace

void RefCollector::Finish() {
    // The first base element sets the base of the whole page, links before it included.
    for (PageRef& r : m_out.refs) {
        if (r.base.empty())
            r.base = m_base;
        else if (r.base[0] == '\x01')
            r.base = r.base.size() == 1 ? m_base : SrcdocBase(m_base, r.base.substr(1));
    }
    m_out.anchors.insert(std::make_move_iterator(m_anchors.begin()),
                         std::make_move_iterator(m_anchors.end()));
    std::set<std::string> maps(m_maps.begin(), m_maps.end());
    for (PageRef& u : m_usemaps) {
        // The map name was only parked in `base`. It is cleared explicitly because a moved-from
        // string has no specified content, and a reported image map carries no base.
        std::string name = std::move(u.base);
        u.base.clear();
        if (!maps.count(name))
            m_out.missingMaps.push_back(std::move(u));
    }
}

PageRefs CollectPageRefs(std::string_view stored, bool scripts) {
    PageBytes bytes(stored);
    PageRefs out;
    // The collector writes straight into `out`, and `bytes` is declared before it so that it
    // outlives it.
    RefCollector collector(bytes, out, scripts);
    BuildHtmlTree(bytes.Text(), collector);
    collector.Finish();
    return out;
}

namespace {

// A page's bytes while they are handed over: one buffer for each thread, kept for the next
// page unless it grew large.
std::string& PageBuffer() {
    thread_local std::string buffer;
    return buffer;
}

} // namespace

PageParser::PageParser() : m_stored(PageBuffer()) {
    // The buffer may still hold pieces from a parser on this thread that never reached Finish.
    m_stored.clear();
}

PageRefs PageParser::Finish(std::string* xmlError) {
    PageRefs out = xmlError ? CollectXmlRefs(m_stored, *xmlError) : CollectPageRefs(m_stored);
    // Clearing keeps the memory for the next page; only a buffer above 4 MiB is given up, by
    // swapping with an empty string. Nested srcdoc documents go through CollectPageRefs and do not
    // touch this buffer while it is being read.
    m_stored.clear();
    if (m_stored.capacity() > (size_t(4) << 20))
        std::string().swap(m_stored);
    return out;
}
