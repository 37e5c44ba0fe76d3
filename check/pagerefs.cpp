#include "check/pagerefs.h"

#include "check/charrefs.h"
#include "check/cssrefs.h"
#include "check/htmlinput.h"
#include "check/refspans.h"
#include "site/paths.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

namespace {

struct Collector {
    PageRefs out;
    std::set<std::string> maps;   // names and ids of the page's <map> elements
    std::vector<PageRef> usemaps; // every usemap="#name", checked once the page is read
    std::string base;
    htmlParserCtxtPtr ctxt = nullptr;
    bool baseSeen = false;
    std::string rawText; // the element whose content a browser reads as text, while inside
    bool inStyle = false;
    int styleLine = 0;
    int styleColumn = 0; // where the style text starts, 0 when not known
    std::string style;
    std::deque<MarkupFilter::TagPlace>* places = nullptr; // the filter's, in page order
    int column = 0;                                       // of the start tag being read
    MarkupFilter::TagPlace place;                         // the last one taken
    bool utf16 = false; // a UTF-16 page, read as UTF-8: columns count its stored bytes
};

std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n\f");
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n\f");
    return std::string(s.substr(b, e - b + 1));
}

// Where the start tag the parser reports stands, as the filter found it: the first of the
// next few tags of its name (the parser adds tags a page leaves out, such as <body>, and drops
// some it has); the ones before it are dropped. Nothing when none of them has its name.
const MarkupFilter::TagPlace* PlaceOf(Collector& c, const xmlChar* element) {
    if (!c.places)
        return nullptr;
    std::deque<MarkupFilter::TagPlace>& q = *c.places;
    const char* name = reinterpret_cast<const char*>(element);
    for (size_t i = 0; i < q.size() && i < 8; ++i)
        if (q[i].element == name) {
            q.erase(q.begin(), q.begin() + std::ptrdiff_t(i));
            c.place = std::move(q.front());
            q.pop_front();
            return &c.place;
        }
    return nullptr;
}

// The parser's line, where a start tag ends.
int EndLine(const Collector& c) {
    return c.ctxt ? xmlSAX2GetLineNumber(c.ctxt) : 0;
}

// The line where the current start tag begins: its "<" is still in the parser's buffer, so the
// line breaks between it and the parser's place are taken off.
int Line(const Collector& c) {
    int line = EndLine(c);
    const xmlParserInput* in = c.ctxt ? c.ctxt->input : nullptr;
    if (!in || !in->cur || !in->base)
        return line;
    int breaks = 0;
    for (const xmlChar* p = in->cur; p > in->base;) {
        if (*--p == '<')
            return line - breaks;
        breaks += *p == '\n';
    }
    return line;
}

// The start tag just read, from its "<" to its ">", as the parser holds it (in UTF-8), and its
// attributes as read here, name for name those the parser gives. A value may hold a "<" (an
// iframe's srcdoc does), so the nearest "<" before the parser's place that reads as this
// whole tag counts. Empty when none does, or its "<" is no longer in the parser's buffer.
std::string_view TagText(const Collector& c, const xmlChar* element, const xmlChar** atts,
                         std::vector<TagAttribute>& attrs) {
    const xmlParserInput* in = c.ctxt ? c.ctxt->input : nullptr;
    if (!in || !in->cur || !in->base)
        return {};
    // The parser stands before the tag's ">" or "/>"; its buffer ends in a zero byte.
    const xmlChar* end = in->cur + (in->cur[0] == '>'                        ? 1
                                    : in->cur[0] == '/' && in->cur[1] == '>' ? 2
                                                                             : 0);
    std::string_view name = reinterpret_cast<const char*>(element);
    for (const xmlChar* p = in->cur; p > in->base;) {
        if (*--p != '<')
            continue;
        std::string_view tag(reinterpret_cast<const char*>(p), size_t(end - p));
        if (tag.size() <= name.size() || !EqualsIgnoreAsciiCase(tag.substr(1, name.size()), name))
            continue;
        attrs.clear();
        if (ReadAttributes(tag, 1 + name.size(), attrs) != tag.size())
            continue; // a ">" before the end: a tag inside a value
        size_t k = 0;
        for (const xmlChar** a = atts; a && a[0]; a += 2, ++k)
            if (k >= attrs.size() || attrs[k].name != reinterpret_cast<const char*>(a[0]))
                break;
        if ((!atts || !atts[2 * k]) && k == attrs.size())
            return tag;
    }
    return {};
}

// The values of the tag's attributes that hold a character reference, decoded from the tag as
// written as a browser decodes them (the parser knows only some of the names, and leaves
// "&amp." as written, say); empty for the others, and nothing when the tag cannot be read.
std::vector<std::string> BrowserDecoded(const Collector& c, const xmlChar* element,
                                        const xmlChar** atts) {
    std::vector<TagAttribute> attrs;
    std::string_view tag = TagText(c, element, atts, attrs);
    if (tag.find('&') == std::string_view::npos)
        return {};
    std::vector<std::string> out(attrs.size());
    bool any = false;
    for (size_t i = 0; i < attrs.size(); ++i) {
        std::string_view raw = tag.substr(attrs[i].begin, attrs[i].end - attrs[i].begin);
        if (raw.find('&') != std::string_view::npos) {
            out[i] = DecodeAttributeValue(raw);
            any = true;
        }
    }
    return any ? out : std::vector<std::string>{};
}

// True when the start tag just read ends in "/>"; the parser's buffer ends in a zero byte.
bool SelfClosed(const Collector& c) {
    const xmlParserInput* in = c.ctxt ? c.ctxt->input : nullptr;
    if (!in || !in->cur)
        return false;
    return in->cur[0] == '/' && in->cur[1] == '>'; // the parser stands before its "/>"
}

// The base is set on every reference once the page is read: the first base element counts.
void Add(Collector& c, std::string_view text, int line) {
    std::string t = Trim(text);
    if (!t.empty())
        c.out.refs.push_back({std::move(t), line, {}, false, false, c.column});
}

// "a.png 1x, b.png 2x": the first word of every comma-separated candidate.
void AddSrcset(Collector& c, std::string_view set, int line) {
    size_t i = 0;
    while (i < set.size()) {
        size_t start = set.find_first_not_of(" \t\r\n\f,", i);
        if (start == std::string_view::npos)
            break;
        size_t end = set.find_first_of(" \t\r\n\f", start);
        if (end == std::string_view::npos)
            end = set.size();
        std::string_view url = set.substr(start, end - start);
        // A comma at the end of the word ends the candidate (no descriptor).
        while (!url.empty() && url.back() == ',')
            url.remove_suffix(1);
        Add(c, url, line);
        size_t comma = set.find(',', end);
        i = comma == std::string_view::npos ? set.size() : comma + 1;
    }
}

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The target of content="5; url=next.htm", read as browsers read it: the time, then ";" or
// "," or a space, then the address, with or without "url=" and quotes. Nothing when the
// content gives only a time (the page reloads itself) or is no refresh at all.
void AddRefresh(Collector& c, std::string_view content, int line) {
    size_t at = 0, n = content.size();
    auto spaces = [&] {
        while (at < n && IsHtmlSpace(content[at]))
            ++at;
    };
    spaces();
    size_t digits = at;
    while (at < n && content[at] >= '0' && content[at] <= '9')
        ++at;
    if (at == digits && (at >= n || content[at] != '.'))
        return;
    while (at < n && ((content[at] >= '0' && content[at] <= '9') || content[at] == '.'))
        ++at;
    if (at < n) {
        if (content[at] != ';' && content[at] != ',' && !IsHtmlSpace(content[at]))
            return;
        spaces();
        if (at < n && (content[at] == ';' || content[at] == ','))
            ++at;
        spaces();
    }
    if (at >= n)
        return;
    std::string_view url = content.substr(at);
    auto letter = [&](char lower) {
        if (at < n && LowerAscii(content[at]) == lower) {
            ++at;
            return true;
        }
        return false;
    };
    bool quotes = !letter('u');
    if (!quotes && letter('r') && letter('l')) {
        spaces();
        if (at < n && content[at] == '=') {
            ++at;
            spaces();
            quotes = true;
        }
    }
    if (quotes) {
        char quote = at < n && (content[at] == '\'' || content[at] == '"') ? content[at] : '\0';
        if (quote)
            ++at;
        url = content.substr(at);
        if (quote)
            url = url.substr(0, url.find(quote));
    }
    Add(c, url, line);
}

// <iframe srcdoc="...">: the value is a document of its own, whose references resolve against
// the page's base (about:srcdoc takes the base of the page that holds it) unless it has a
// base of its own; they are listed at the iframe's line. Documents nested deeper than a few
// levels are not read.
void AddSrcdoc(Collector& c, std::string_view doc, int line) {
    thread_local int depth = 0;
    if (depth >= 8)
        return;
    ++depth;
    PageRefs inner = CollectPageRefs(doc);
    --depth;
    for (PageRef& r : inner.refs) {
        r.line = line;
        r.column = c.column;
        c.out.refs.push_back(std::move(r));
    }
}

// The base of a srcdoc document that has its own: a relative one resolves against the base of
// the page that holds it, as the page's folder does for the page's own.
std::string SrcdocBase(const std::string& page, const std::string& own) {
    bool absolute = !own.empty() &&
                    (own[0] == '/' || own[0] == '\\' || own.find(':') < own.find_first_of("/?#"));
    if (page.empty() || absolute)
        return own;
    std::string folder = page.substr(0, page.find_first_of("?#"));
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    return folder + own;
}

// The parser gives element and attribute names in lower case.
inline bool Is(const xmlChar* name, const char* word) {
    // The first letter settles most comparisons without a call.
    return name[0] == static_cast<unsigned char>(word[0]) &&
           std::strcmp(reinterpret_cast<const char*>(name), word) == 0;
}

bool IsUrlAttribute(const xmlChar* element, const xmlChar* attr) {
    static const char* const kAlways[] = {"href",   "src",        "action",    "formaction",
                                          "poster", "background", "xlink:href"};
    for (const char* a : kAlways)
        if (Is(attr, a))
            return true;
    return Is(attr, "data") && Is(element, "object");
}

// The attribute names a target that a browser opens as a document of its own.
bool Opens(const xmlChar* element, const xmlChar* attr) {
    if (Is(attr, "href") || Is(attr, "xlink:href"))
        return Is(element, "a") || Is(element, "area") || Is(element, "use");
    if (Is(attr, "src"))
        return Is(element, "iframe") || Is(element, "frame") || Is(element, "embed");
    return Is(attr, "data") && Is(element, "object");
}

// Elements whose content a browser takes as text, however much it looks like markup.
bool HoldsRawText(const xmlChar* element) {
    static const char* const kRaw[] = {"title",   "textarea", "xmp",      "iframe",
                                       "noembed", "noframes", "plaintext"};
    for (const char* r : kRaw)
        if (Is(element, r))
            return true;
    return false;
}

bool HasAttribute(const xmlChar** atts, const char* name) {
    for (const xmlChar** a = atts; a && a[0]; a += 2)
        if (Is(a[0], name))
            return true;
    return false;
}

void AddUrl(Collector& c, const xmlChar* element, const xmlChar* attr, std::string_view value,
            int line) {
    size_t before = c.out.refs.size();
    Add(c, value, line);
    if (c.out.refs.size() > before)
        c.out.refs.back().opens = Opens(element, attr);
}

void EnterContent(Collector& c, const xmlChar* element, int line);

void StartElement(void* ctx, const xmlChar* element, const xmlChar** atts) {
    auto& c = *static_cast<Collector*>(ctx);
    if (!c.rawText.empty())
        return;
    int line = Line(c);
    const MarkupFilter::TagPlace* place = PlaceOf(c, element);
    c.column = place ? place->column : 0;
    if (place)
        line = place->line;
    bool meta = Is(element, "meta");
    bool refresh = false;
    std::string_view content;
    std::vector<std::string> decoded;
    if (place ? place->ampersand : atts != nullptr)
        decoded = BrowserDecoded(c, element, atts);
    // An iframe with a srcdoc shows that document and never asks for its src.
    bool srcdoc = Is(element, "iframe") && HasAttribute(atts, "srcdoc");
    size_t k = 0;
    for (const xmlChar** a = atts; a && a[0]; a += 2, ++k) {
        const xmlChar* attr = a[0];
        std::string_view value = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
        if (k < decoded.size() && !decoded[k].empty())
            value = decoded[k];
        if (Is(element, "map") && (Is(attr, "name") || Is(attr, "id")))
            c.maps.insert(std::string(value));
        if (Is(attr, "usemap") && !value.empty() && value[0] == '#')
            c.usemaps.push_back({std::string(value), line, {}, false, false, c.column});
        else if (Is(attr, "id") || (Is(attr, "name") && Is(element, "a")))
            c.out.anchors.insert(std::string(value));
        else if (Is(attr, "href") && Is(element, "base")) {
            if (!c.baseSeen) // only the first base element counts
                c.base = Trim(value);
            c.baseSeen = true;
        } else if (Is(attr, "srcset"))
            AddSrcset(c, value, line);
        else if (Is(attr, "srcdoc") && Is(element, "iframe"))
            AddSrcdoc(c, value, line);
        else if (Is(attr, "style"))
            for (const std::string& url : CssUrls(value))
                Add(c, url, line);
        else if (meta && Is(attr, "http-equiv"))
            refresh = EqualsIgnoreAsciiCase(Trim(value), "refresh");
        else if (meta && Is(attr, "content"))
            content = value;
        else if (srcdoc && Is(attr, "src"))
            continue;
        else if (Is(attr, "src") && Trim(value).empty())
            c.out.refs.push_back({"", line, {}, true, false, c.column});
        else if (Is(attr, "href") && Trim(value).empty())
            c.out.refs.push_back({"", line, {}, false, false, c.column}); // the page or base
        else if (IsUrlAttribute(element, attr))
            AddUrl(c, element, attr, value, line);
    }
    if (refresh)
        AddRefresh(c, content, line);
    EnterContent(c, element, line);
}

// After a start tag: what its content is, and markup that hides the rest of the page.
void EnterContent(Collector& c, const xmlChar* element, int line) {
    if (HoldsRawText(element) || Is(element, "script") || Is(element, "style")) {
        if (SelfClosed(c)) // libxml2 closes it; a browser ignores the "/"
            c.out.hidingMarkup.push_back(
                {"<" + std::string(reinterpret_cast<const char*>(element)) + "/>",
                 line,
                 {},
                 false,
                 false,
                 c.column});
    }
    if (HoldsRawText(element))
        c.rawText = reinterpret_cast<const char*>(element);
    if (Is(element, "style")) {
        c.inStyle = true;
        bool placed = c.column > 0; // the style text starts where its tag ends
        c.styleLine = placed ? c.place.endLine : EndLine(c);
        c.styleColumn = placed ? c.place.endColumn + (c.utf16 ? 2 : 1) : 0; // after its ">"
        c.style.clear();
    }
}

// The column of the CSS token at `offset` of a UTF-16 page's style element, in the page's
// stored bytes, where CssRefs counts those of UTF-8.
int Utf16Column(std::string_view css, size_t offset) {
    size_t start = css.substr(0, offset).find_last_of("\r\n");
    start = start == std::string_view::npos ? 0 : start + 1;
    return int(Utf16Bytes(css.substr(start, offset - start))) + 1;
}

void EndElement(void* ctx, const xmlChar* name) {
    auto& c = *static_cast<Collector*>(ctx);
    if (!c.rawText.empty()) {
        if (Is(name, c.rawText.c_str()))
            c.rawText.clear();
        return;
    }
    if (!c.inStyle || !Is(name, "style"))
        return;
    c.inStyle = false;
    for (const CssRef& r : CssRefs(c.style)) {
        int column = c.utf16 ? Utf16Column(c.style, r.offset) : r.column;
        c.column = r.line > 1 ? column : c.styleColumn ? c.styleColumn + column - 1 : 0;
        Add(c, r.text, c.styleLine + r.line - 1);
    }
}

void Text(void* ctx, const xmlChar* text, int length) {
    auto& c = *static_cast<Collector*>(ctx);
    if (c.inStyle)
        c.style.append(reinterpret_cast<const char*>(text), size_t(length));
}

void Quiet(void*, const char*, ...) {}

} // namespace

// A UTF-16 byte order mark, in either order.
bool StartsUtf16(std::string_view head) {
    return head.size() >= 2 &&
           ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
}

struct PageParser::State {
    Collector c;
    htmlSAXHandler sax;
    MarkupFilter filter;
    bool started = false;
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> ctxt{nullptr, htmlFreeParserCtxt};
    // A UTF-16 page is read as UTF-8, so that the filter sees its markup as on other pages.
    std::optional<Utf16Decoder> utf16;

    // The context is made with the first piece, whose bytes decide the encoding; the byte order
    // mark of a UTF-16 page is taken off it.
    void Start(std::string_view& head) {
        started = true;
        int options =
            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER;
        xmlCharEncoding encoding = XML_CHAR_ENCODING_NONE;
        if (StartsUtf16(head)) {
            utf16.emplace(head[0] == '\xFE');
            head.remove_prefix(2);
            filter.CountUtf16Bytes();
            c.utf16 = true;
            encoding = XML_CHAR_ENCODING_UTF8;
            options |= HTML_PARSE_IGNORE_ENC; // a charset it declares names what it was
        } else if (LooksUndeclaredUtf8(head)) {
            encoding = XML_CHAR_ENCODING_UTF8;
        }
        // The handler is copied into the context.
        ctxt.reset(htmlCreatePushParserCtxt(&sax, &c, nullptr, 0, nullptr, encoding));
        if (!ctxt)
            return;
        c.ctxt = ctxt.get();
        c.places = &filter.Places();
        htmlCtxtUseOptions(ctxt.get(), options);
    }

    void Parse(const std::string& text, bool last) {
        if (ctxt && (!text.empty() || last))
            htmlParseChunk(ctxt.get(), text.data(), int(text.size()), last ? 1 : 0);
    }

    void Pass(std::string_view piece) {
        Parse(filter.Pass(utf16 ? std::string_view(utf16->Pass(piece)) : piece), false);
    }
};

PageParser::PageParser() : m_state(std::make_unique<State>()) {
    htmlSAXHandler& sax = m_state->sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = StartElement;
    sax.endElement = EndElement;
    sax.characters = Text;
    sax.cdataBlock = Text;
    sax.warning = Quiet;
    sax.error = Quiet;
}

PageParser::~PageParser() = default;

void PageParser::Feed(std::string_view text) {
    constexpr size_t kPiece = 1 << 16; // a page is never held twice over
    for (size_t at = 0; at < text.size(); at += kPiece) {
        std::string_view piece = text.substr(at, kPiece);
        if (!m_state->started)
            m_state->Start(piece);
        m_state->Pass(piece);
    }
}

PageRefs PageParser::Finish() {
    std::string_view none;
    if (!m_state->started)
        m_state->Start(none);
    if (m_state->utf16)
        m_state->Parse(m_state->filter.Pass(m_state->utf16->Rest()), false);
    m_state->Parse(m_state->filter.Rest(), true);
    if (!m_state->ctxt)
        return {};
    m_state->ctxt.reset();
    Collector& c = m_state->c;
    c.ctxt = nullptr;
    // The first base element sets the base of the whole page, links before it included.
    for (PageRef& r : c.out.refs)
        r.base = r.base.empty() ? c.base : SrcdocBase(c.base, r.base);
    for (PageRef& u : c.usemaps)
        if (!c.maps.count(u.text.substr(1)))
            c.out.missingMaps.push_back(std::move(u));
    return std::move(c.out);
}

PageRefs CollectPageRefs(std::string_view html) {
    PageParser parser;
    parser.Feed(html);
    return parser.Finish();
}
