/*
 * Follows the HTML Standard's tree construction over a page, but keeps only the stack of open
 * elements and reports what it inserts to a sink instead of building nodes. Run takes one token at
 * a time and gives it to Step, which chooses between the handler of the current insertion mode and
 * the foreign content rules. A handler changes the stack and the mode, and returns true to have
 * the same token read again under the new state. The handlers also steer the tokenizer, which must
 * be told the text state before its next token is asked for. Elements inserted while a template is
 * open stay on the stack but are not reported.
 */
#include "check/htmltree.h"

#include "check/htmltags.h"
#include "site/paths.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// AfterBody and AfterAfterBody share one handler, as do AfterFrameset and AfterAfterFrameset;
// those handlers look at m_mode to tell the two apart. Text is the mode inside an element such as
// title, style or script, and ends by going back to m_original.
enum class Mode : uint8_t {
    Initial,
    BeforeHtml,
    BeforeHead,
    InHead,
    InHeadNoscript,
    AfterHead,
    InBody,
    Text,
    InTable,
    InCaption,
    InColumnGroup,
    InTableBody,
    InRow,
    InCell,
    InTemplate,
    AfterBody,
    InFrameset,
    AfterFrameset,
    AfterAfterBody,
    AfterAfterFrameset,
};

// One entry of the stack of open elements. The lookup tables below build entries with only a tag
// and a namespace, so what they tabulate must not depend on the other fields.
struct Open {
    Tag tag;
    HtmlNs ns;
    // Start tags and text directly inside such an element go by the HTML rules although the
    // element itself is foreign; end tags do not (see UseHtmlRules).
    bool integration = false; // an HTML integration point
    // Tells apart elements of the same tag. The form and the head are found again by it. Inserted
    // elements are numbered from 1, so 0 can mean "none".
    unsigned id = 0;
    std::string name; // lower case, for an element that no Tag names and for foreign ones
};

// The tokenizer lowers tag names, and this gives SVG's mixed-case ones back. The rows must stay
// sorted by their first column, since Lookup does a binary search; a row out of order may not be
// found.
constexpr std::pair<std::string_view, std::string_view> kSvgTags[] = {
    {"altglyph", "altGlyph"},
    {"altglyphdef", "altGlyphDef"},
    {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"},
    {"animatemotion", "animateMotion"},
    {"animatetransform", "animateTransform"},
    {"clippath", "clipPath"},
    {"feblend", "feBlend"},
    {"fecolormatrix", "feColorMatrix"},
    {"fecomponenttransfer", "feComponentTransfer"},
    {"fecomposite", "feComposite"},
    {"feconvolvematrix", "feConvolveMatrix"},
    {"fediffuselighting", "feDiffuseLighting"},
    {"fedisplacementmap", "feDisplacementMap"},
    {"fedistantlight", "feDistantLight"},
    {"fedropshadow", "feDropShadow"},
    {"feflood", "feFlood"},
    {"fefunca", "feFuncA"},
    {"fefuncb", "feFuncB"},
    {"fefuncg", "feFuncG"},
    {"fefuncr", "feFuncR"},
    {"fegaussianblur", "feGaussianBlur"},
    {"feimage", "feImage"},
    {"femerge", "feMerge"},
    {"femergenode", "feMergeNode"},
    {"femorphology", "feMorphology"},
    {"feoffset", "feOffset"},
    {"fepointlight", "fePointLight"},
    {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"},
    {"fetile", "feTile"},
    {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"},
    {"glyphref", "glyphRef"},
    {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"},
    {"textpath", "textPath"},
};

// As with the tags, sorted by the lower-case name for Lookup. Used by ForeignAttributeName and not
// by the builder itself.
constexpr std::pair<std::string_view, std::string_view> kSvgAttributes[] = {
    {"attributename", "attributeName"},
    {"attributetype", "attributeType"},
    {"basefrequency", "baseFrequency"},
    {"baseprofile", "baseProfile"},
    {"calcmode", "calcMode"},
    {"clippathunits", "clipPathUnits"},
    {"diffuseconstant", "diffuseConstant"},
    {"edgemode", "edgeMode"},
    {"filterunits", "filterUnits"},
    {"glyphref", "glyphRef"},
    {"gradienttransform", "gradientTransform"},
    {"gradientunits", "gradientUnits"},
    {"kernelmatrix", "kernelMatrix"},
    {"kernelunitlength", "kernelUnitLength"},
    {"keypoints", "keyPoints"},
    {"keysplines", "keySplines"},
    {"keytimes", "keyTimes"},
    {"lengthadjust", "lengthAdjust"},
    {"limitingconeangle", "limitingConeAngle"},
    {"markerheight", "markerHeight"},
    {"markerunits", "markerUnits"},
    {"markerwidth", "markerWidth"},
    {"maskcontentunits", "maskContentUnits"},
    {"maskunits", "maskUnits"},
    {"numoctaves", "numOctaves"},
    {"pathlength", "pathLength"},
    {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"},
    {"patternunits", "patternUnits"},
    {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"},
    {"pointsatz", "pointsAtZ"},
    {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"},
    {"primitiveunits", "primitiveUnits"},
    {"refx", "refX"},
    {"refy", "refY"},
    {"repeatcount", "repeatCount"},
    {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"},
    {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"},
    {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"},
    {"startoffset", "startOffset"},
    {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"},
    {"surfacescale", "surfaceScale"},
    {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"},
    {"targetx", "targetX"},
    {"targety", "targetY"},
    {"textlength", "textLength"},
    {"viewbox", "viewBox"},
    {"viewtarget", "viewTarget"},
    {"xchannelselector", "xChannelSelector"},
    {"ychannelselector", "yChannelSelector"},
    {"zoomandpan", "zoomAndPan"},
};

// Gives the second column for a name in the table and the name itself otherwise: "viewbox" gives
// "viewBox", "width" stays "width". In the second case the view returned points at the caller's
// characters and lives only as long as they do.
template <size_t N>
std::string_view Lookup(const std::pair<std::string_view, std::string_view> (&table)[N],
                        std::string_view name) {
    // Finds the first row not less than the name, which need not be equal to it: "feb" stops at
    // the row of "feblend".
    const auto* it =
        std::lower_bound(std::begin(table), std::end(table), name,
                         [](const auto& e, std::string_view n) { return e.first < n; });
    // The end must be ruled out before the row is read, as a name past the last row, such as
    // "zzz", leaves the iterator there.
    return it != std::end(table) && it->first == name ? it->second : name;
}

bool OneOf(Tag tag, std::initializer_list<Tag> tags) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Relies on H1 to H6 standing in a row in the Tag enumeration, with no other tag between them.
bool IsHeading(Tag t) {
    return t >= Tag::H1 && t <= Tag::H6;
}

// The elements whose end tags go to Adoption instead of AnyOtherEnd. No separate list of active
// formatting elements is kept; the stack alone is searched for them.
bool IsFormatting(Tag t) {
    return OneOf(t, {Tag::A, Tag::B, Tag::Big, Tag::Code, Tag::Em, Tag::Font, Tag::I, Tag::Nobr,
                     Tag::S, Tag::Small, Tag::Strike, Tag::Strong, Tag::Tt, Tag::U});
}

// Says whether an element is of the Standard's "special" category, which stops the walks for li,
// dd and dt and for unmatched end tags, and marks the block in Adoption. The namespace is tested
// first because one tag can differ by it: title is special in HTML and SVG but not in MathML.
bool IsSpecialSlow(const Open& e) {
    if (e.ns == HtmlNs::MathMl)
        return OneOf(e.tag, {Tag::Mi, Tag::Mo, Tag::Mn, Tag::Ms, Tag::Mtext, Tag::AnnotationXml});
    if (e.ns == HtmlNs::Svg)
        return OneOf(e.tag, {Tag::ForeignObject, Tag::Desc, Tag::Title});
    return IsHeading(e.tag) ||
           OneOf(e.tag,
                 {Tag::Address,  Tag::Applet,   Tag::Area,     Tag::Article,    Tag::Aside,
                  Tag::Base,     Tag::Basefont, Tag::Bgsound,  Tag::Blockquote, Tag::Body,
                  Tag::Br,       Tag::Button,   Tag::Caption,  Tag::Center,     Tag::Col,
                  Tag::Colgroup, Tag::Dd,       Tag::Details,  Tag::Dir,        Tag::Div,
                  Tag::Dl,       Tag::Dt,       Tag::Embed,    Tag::Fieldset,   Tag::Figcaption,
                  Tag::Figure,   Tag::Footer,   Tag::Form,     Tag::Frame,      Tag::Frameset,
                  Tag::Head,     Tag::Header,   Tag::Hgroup,   Tag::Hr,         Tag::Html,
                  Tag::Iframe,   Tag::Img,      Tag::Input,    Tag::Keygen,     Tag::Li,
                  Tag::Link,     Tag::Listing,  Tag::Main,     Tag::Marquee,    Tag::Menu,
                  Tag::Meta,     Tag::Nav,      Tag::Noembed,  Tag::Noframes,   Tag::Noscript,
                  Tag::Object,   Tag::Ol,       Tag::P,        Tag::Param,      Tag::Plaintext,
                  Tag::Pre,      Tag::Script,   Tag::Search,   Tag::Section,    Tag::Select,
                  Tag::Source,   Tag::Style,    Tag::Summary,  Tag::Table,      Tag::Tbody,
                  Tag::Td,       Tag::Template, Tag::Textarea, Tag::Tfoot,      Tag::Th,
                  Tag::Thead,    Tag::Title,    Tag::Tr,       Tag::Track,      Tag::Ul,
                  Tag::Wbr,      Tag::Xmp});
}

// The same, by a table made once.
bool IsSpecial(const Open& e) {
    // Filled on the first call and only read afterwards; the initialisation of a local static is
    // thread-safe. The result depends on namespace and tag alone, so three times 256 entries cover
    // each case.
    static const auto kSpecial = [] {
        std::array<std::array<bool, 256>, 3> table{};
        for (int ns = 0; ns < 3; ++ns)
            for (int tag = 0; tag < 256; ++tag)
                table[size_t(ns)][size_t(tag)] =
                    IsSpecialSlow({Tag(tag), HtmlNs(ns), false, 0, {}});
        return table;
    }();
    // No bounds are checked: a namespace with a value of 3 or more would index past the table, so
    // a new one needs the sizes and loops above changed too.
    return kSpecial[size_t(e.ns)][size_t(e.tag)];
}

// The kinds of scope, which differ in the elements that end the search in InScope. Bounds sizes
// its table for these four, so a fifth needs that table enlarged.
enum class Scope : uint8_t { Default, ListItem, Button, Table };

// Says whether a search for an open element stops at this one. In button scope, for example, a
// button hides a p outside it, so a div inside the button does not close that p.
bool BoundsSlow(const Open& e, Scope scope) {
    // The special MathML and SVG elements are the same ones that bound the default, list item and
    // button scopes, so IsSpecial serves for both. Table scope looks through foreign elements.
    if (e.ns != HtmlNs::Html)
        return scope != Scope::Table && IsSpecial(e); // the foreign ones of the default scope
    // Table scope replaces the default set with a smaller one, while the list item and button
    // scopes below add to the default set. That is why it has to return first.
    if (scope == Scope::Table)
        return OneOf(e.tag, {Tag::Html, Tag::Table, Tag::Template});
    if (OneOf(e.tag, {Tag::Applet, Tag::Caption, Tag::Html, Tag::Table, Tag::Td, Tag::Th,
                      Tag::Marquee, Tag::Object, Tag::Template}))
        return true;
    return (scope == Scope::ListItem && (e.tag == Tag::Ol || e.tag == Tag::Ul)) ||
           (scope == Scope::Button && e.tag == Tag::Button);
}

// The same, by a table made once.
bool Bounds(const Open& e, Scope scope) {
    // Indexed by scope, namespace and tag, in that order. It is worth a table because InScope asks
    // once for each element it passes.
    static const auto kBounds = [] {
        std::array<std::array<std::array<bool, 256>, 3>, 4> table{};
        for (int sc = 0; sc < 4; ++sc)
            for (int ns = 0; ns < 3; ++ns)
                for (int tag = 0; tag < 256; ++tag)
                    table[size_t(sc)][size_t(ns)][size_t(tag)] =
                        BoundsSlow({Tag(tag), HtmlNs(ns), false, 0, {}}, Scope(sc));
        return table;
    }();
    return kBounds[size_t(scope)][size_t(e.ns)][size_t(e.tag)];
}

// The tags that a foreign element gives way to, for HTML.
bool BreaksOut(const HtmlToken& t, Tag tag) {
    // A font start tag leaves foreign content only with one of these attributes. With color it
    // becomes an HTML element; with none of them it stays a foreign element named font.
    if (tag == Tag::Font)
        return t.Find("color") || t.Find("face") || t.Find("size");
    return IsHeading(tag) ||
           OneOf(tag, {Tag::B,       Tag::Big,  Tag::Blockquote, Tag::Body,  Tag::Br,   Tag::Center,
                       Tag::Code,    Tag::Dd,   Tag::Div,        Tag::Dl,    Tag::Dt,   Tag::Em,
                       Tag::Embed,   Tag::Head, Tag::Hr,         Tag::I,     Tag::Img,  Tag::Li,
                       Tag::Listing, Tag::Menu, Tag::Meta,       Tag::Nobr,  Tag::Ol,   Tag::P,
                       Tag::Pre,     Tag::Ruby, Tag::S,          Tag::Small, Tag::Span, Tag::Strong,
                       Tag::Strike,  Tag::Sub,  Tag::Sup,        Tag::Table, Tag::Tt,   Tag::U,
                       Tag::Ul,      Tag::Var});
}

// Serves one page: no member is reset after Run, so a second page needs a second builder. It holds
// a view of the input and a reference to the sink, and both must outlive it.
class TreeBuilder {
public:
    TreeBuilder(std::string_view input, HtmlTreeSink& sink) : m_tok(input), m_sink(sink) {}
    void Run();

private:
    bool Step(HtmlToken& t);
    bool InMode(Mode mode, HtmlToken& t);
    bool Foreign(HtmlToken& t);
    bool UseHtmlRules(const HtmlToken& t) const;

    bool Initial(HtmlToken& t);
    bool BeforeHtml(HtmlToken& t);
    bool BeforeHead(HtmlToken& t);
    bool InHead(HtmlToken& t);
    bool InHeadNoscript(HtmlToken& t);
    bool AfterHead(HtmlToken& t);
    bool InBody(HtmlToken& t);
    // The start tags of the in body mode are split over three methods: BodyStart passes what it
    // does not know to BodyStartMore, which passes the void elements to BodyStartVoid.
    bool BodyStart(HtmlToken& t, Tag tag);
    bool BodyStartMore(HtmlToken& t, Tag tag);
    void BodyStartVoid(const HtmlToken& t, Tag tag);
    bool BodyEnd(HtmlToken& t, Tag tag);
    bool TextMode(HtmlToken& t);
    bool InTable(HtmlToken& t);
    bool InCaption(HtmlToken& t);
    bool InColumnGroup(HtmlToken& t);
    bool InTableBody(HtmlToken& t);
    bool InRow(HtmlToken& t);
    bool InCell(HtmlToken& t);
    bool InTemplate(HtmlToken& t);
    bool AfterBody(HtmlToken& t);
    bool InFrameset(HtmlToken& t);
    bool AfterFrameset(HtmlToken& t);

    // The stack of open elements.
    void Insert(const HtmlToken& t, Tag tag, HtmlNs ns = HtmlNs::Html);
    void InsertImplied(Tag tag);
    void InsertForeign(const HtmlToken& t, HtmlNs ns);
    void Push(Open e);
    void Counted(const Open& e); // an element leaves the stack
    void Pop();
    void Erase(size_t index);
    void PopUntil(Tag tag);
    void PopUntilHeading();
    bool InScope(Tag tag, Scope scope = Scope::Default) const;
    bool HeadingInScope() const;
    // Only an HTML element counts, so with an SVG style element on top Current(Tag::Style) is
    // false, and Foreign has to look for that one itself.
    bool Current(Tag tag) const {
        return !m_stack.empty() && m_stack.back().ns == HtmlNs::Html && m_stack.back().tag == tag;
    }
    void ImpliedEnd(Tag except = Tag::Other, bool thorough = false);
    void CloseP();
    void ClearTo(std::initializer_list<Tag> tags);
    void ResetMode();
    void TextElement(const HtmlToken& t, Tag tag, HtmlTokenizer::State state);
    void MergeAttributes(const HtmlToken& t, std::unordered_set<std::string>& names);
    void Adoption(const HtmlToken& t, Tag tag);
    bool AnyOtherEnd(const HtmlToken& t);
    bool CloseCell();

    bool Whitespace(const HtmlToken& t);
    bool OnlyNulAndSpaces(const HtmlToken& t) const;

    HtmlTokenizer m_tok;
    HtmlTreeSink& m_sink;
    Mode m_mode = Mode::Initial;
    // One value is enough because Text mode does not nest: while in it TextMode inserts nothing,
    // and its first token that is not text leaves it.
    Mode m_original = Mode::InBody;
    // The bottom comes first: index 0 is the html element, and BodyStart looks for the body at
    // index 1. Change it only through Push, Pop and Erase, which keep the counts below in step.
    std::vector<Open> m_stack;
    // The HTML elements on the stack by tag, and those no tag names by name, so that a
    // scope is not walked for what is not open.
    std::array<int, 256> m_counts{};
    // An entry is erased when its count falls to zero, so that the mere presence of a name means
    // such an element is open.
    std::unordered_map<std::string, int> m_otherNames;
    // The current mode of each open template, innermost last. ResetMode takes the last one when it
    // meets a template on the stack.
    std::vector<Mode> m_templateModes;
    // While it is above zero, Insert, InsertImplied and MergeAttributes report nothing, and style
    // and script text is held back too.
    int m_templates = 0; // template elements on the stack
    unsigned m_nextId = 1;
    // The form is the one that further form start tags are checked against, 0 when there is none.
    // The head's id stays set after the head is popped: ResetMode takes it as the sign that the
    // head is past.
    unsigned m_formId = 0, m_headId = 0;
    // Whether a frameset start tag may still replace the body. It begins true, goes false at the
    // first visible content and is not set back.
    bool m_framesetOk = true;
    // The attribute names already seen on html and body, so that a repeated start tag adds only
    // names that are new.
    std::unordered_set<std::string> m_htmlAttrs, m_bodyAttrs;
    int m_whitespace = -1;  // of the current text token: -1 not known yet
    Tag m_tag = Tag::Other; // of the current tag token
};

// The loop is a do-while so that the Eof token goes through Step as well: it closes an unfinished
// text element and unwinds open templates.
void TreeBuilder::Run() {
    HtmlToken t;
    do {
        m_tok.Next(t);
        // The cached answer of Whitespace belongs to one token and has to be forgotten before the
        // next is handled.
        m_whitespace = -1;
        bool tag = t.kind == HtmlTokenKind::StartTag || t.kind == HtmlTokenKind::EndTag;
        // Looked up once here, since a token may pass through several handlers. Tokens that are
        // not tags get Tag::Other, so the handlers must test the kind of token before they trust
        // the tag.
        m_tag = tag ? TagOf(t.name) : Tag::Other;
        // Inside raw text the tokenizer takes only the end tag of this name as the end, so an end
        // tag for b inside a title remains text.
        if (t.kind == HtmlTokenKind::StartTag)
            m_tok.SetLastStartTag(t.name);
        // Each reprocessing moves on (a new mode, an element popped); the bound is for safety.
        for (int round = 0; round < 64 && Step(t); ++round) {
        }
        // Done after the token is handled, because the stack it leaves decides how the next bytes
        // are read: a CDATA section can open only when a foreign element is on top.
        m_tok.AllowCdata(!m_stack.empty() && m_stack.back().ns != HtmlNs::Html);
    } while (t.kind != HtmlTokenKind::Eof);
}

// Says whether a text token is all white space once decoded, and remembers it, as several handlers
// may ask about one token. An empty range counts as white space.
bool TreeBuilder::Whitespace(const HtmlToken& t) {
    if (m_whitespace < 0) {
        std::string_view raw = m_tok.Input().substr(t.begin, t.end - t.begin);
        bool ws = std::all_of(raw.begin(), raw.end(), [](char c) { return IsHtmlSpace(c); });
        // Decoding costs a string, so it is done only when a character reference could change the
        // answer. The raw text "&#32;" fails the first test, but decodes to a space and passes the
        // second. In the other text modes an ampersand is just a character.
        if (!ws && raw.find('&') != std::string_view::npos &&
            (t.textMode == HtmlTextMode::Data || t.textMode == HtmlTextMode::RcData)) {
            std::string text = DecodeHtmlText(raw, t.textMode);
            ws = std::all_of(text.begin(), text.end(), [](char c) { return IsHtmlSpace(c); });
        }
        // Stores 0 or 1, either of which stops the work from being done again for this token.
        m_whitespace = ws;
    }
    return m_whitespace == 1;
}

// NUL is dropped in body and replaced in foreign content, and neither sets frameset-ok.
bool TreeBuilder::OnlyNulAndSpaces(const HtmlToken& t) const {
    std::string_view raw = m_tok.Input().substr(t.begin, t.end - t.begin);
    // The length 6 is given because the set begins with a NUL, at which a view made from the plain
    // literal would end. Character references are not decoded here, so callers ask Whitespace
    // first.
    return raw.find_first_not_of(std::string_view("\0 \t\n\f\r", 6)) == std::string_view::npos;
}

// Decides for each reading of a token whether the insertion mode or Foreign handles it. It is
// asked again after a handler returns true, as the element on top may have changed.
bool TreeBuilder::UseHtmlRules(const HtmlToken& t) const {
    // This must come first, because the tests below and Foreign both read the top of the stack.
    // Eof goes to the insertion mode even inside foreign content.
    if (m_stack.empty() || t.kind == HtmlTokenKind::Eof)
        return true;
    const Open& n = m_stack.back();
    if (n.ns == HtmlNs::Html)
        return true;
    bool start = t.kind == HtmlTokenKind::StartTag, text = t.kind == HtmlTokenKind::Text;
    // Inside these MathML elements text and start tags are HTML, except for mglyph and malignmark,
    // which stay MathML.
    if (n.ns == HtmlNs::MathMl && OneOf(n.tag, {Tag::Mi, Tag::Mo, Tag::Mn, Tag::Ms, Tag::Mtext}) &&
        (text || (start && t.name != "mglyph" && t.name != "malignmark")))
        return true;
    // An svg start tag is let through even when the encoding made no integration point, so that
    // InBody inserts it as an SVG element and not as a MathML one.
    if (n.ns == HtmlNs::MathMl && n.tag == Tag::AnnotationXml && start && t.name == "svg")
        return true;
    // An end tag is left to Foreign when the integration point itself is on top: that is how the
    // end tag of an SVG desc finds its element.
    return n.integration && (start || text);
}

bool TreeBuilder::Step(HtmlToken& t) {
    return UseHtmlRules(t) ? InMode(m_mode, t) : Foreign(t);
}

bool TreeBuilder::InMode(Mode mode, HtmlToken& t) {
    switch (mode) {
    case Mode::Initial:
        return Initial(t);
    case Mode::BeforeHtml:
        return BeforeHtml(t);
    case Mode::BeforeHead:
        return BeforeHead(t);
    case Mode::InHead:
        return InHead(t);
    case Mode::InHeadNoscript:
        return InHeadNoscript(t);
    case Mode::AfterHead:
        return AfterHead(t);
    case Mode::InBody:
        return InBody(t);
    case Mode::Text:
        return TextMode(t);
    case Mode::InTable:
        return InTable(t);
    case Mode::InCaption:
        return InCaption(t);
    case Mode::InColumnGroup:
        return InColumnGroup(t);
    case Mode::InTableBody:
        return InTableBody(t);
    case Mode::InRow:
        return InRow(t);
    case Mode::InCell:
        return InCell(t);
    case Mode::InTemplate:
        return InTemplate(t);
    // The mode itself is not passed on; AfterBody reads m_mode to tell these two apart.
    case Mode::AfterBody:
    case Mode::AfterAfterBody:
        return AfterBody(t);
    case Mode::InFrameset:
        return InFrameset(t);
    case Mode::AfterFrameset:
    case Mode::AfterAfterFrameset:
        return AfterFrameset(t);
    }
    return false;
}

// ---- the stack of open elements

void TreeBuilder::Insert(const HtmlToken& t, Tag tag, HtmlNs ns) {
    // Inserts an element for a start tag: works out its written name and whether it is an
    // integration point, tells the sink, then pushes it. A "/>" is not looked at here, so callers
    // pop void and self-closed elements themselves.
    Open e{tag, ns, false, m_nextId++, {}};
    // A known HTML element is told by its tag alone. The others need the name: AnyOtherEnd
    // compares it for tags not in the enumeration, and Foreign matches end tags by it.
    if (tag == Tag::Other || ns != HtmlNs::Html)
        e.name = t.name;
    // A view of the token's name or of the static table, so it must not be kept beyond the token.
    std::string_view name = t.name;
    if (ns == HtmlNs::Svg) {
        name = Lookup(kSvgTags, t.name);
        e.integration = OneOf(tag, {Tag::ForeignObject, Tag::Desc, Tag::Title});
    } else if (ns == HtmlNs::MathMl && tag == Tag::AnnotationXml) {
        // MathML's annotation-xml takes HTML content only when its encoding says so. The attribute
        // is a range of the raw input, so its character references are decoded before the
        // comparison, which ignores case.
        const HtmlAttribute* enc = t.Find("encoding");
        if (enc) {
            std::string value = DecodeHtmlText(
                m_tok.Input().substr(enc->begin, enc->end - enc->begin), HtmlTextMode::Attribute);
            e.integration = EqualsIgnoreAsciiCase(value, "text/html") ||
                            EqualsIgnoreAsciiCase(value, "application/xhtml+xml");
        }
    }
    // Tested before the push: the outermost template is itself reported, because the count does
    // not include it yet, while whatever is inserted inside it is not.
    if (m_templates == 0)
        m_sink.Element(t, ns, name);
    Push(std::move(e));
}

// The only place where the stack grows. Each count raised here is lowered by Counted under the
// same conditions, so a change to one must be made in the other.
void TreeBuilder::Push(Open e) {
    m_templates += e.tag == Tag::Template && e.ns == HtmlNs::Html;
    if (e.ns == HtmlNs::Html)
        ++m_counts[size_t(e.tag)];
    // The name has to be read before the entry is moved into the stack below.
    if (e.ns == HtmlNs::Html && e.tag == Tag::Other)
        ++m_otherNames[e.name];
    m_stack.push_back(std::move(e));
}

// Takes an element out of the counts and leaves the stack alone; Pop and Erase call it while the
// entry can still be read.
void TreeBuilder::Counted(const Open& e) {
    m_templates -= e.tag == Tag::Template && e.ns == HtmlNs::Html;
    if (e.ns == HtmlNs::Html)
        --m_counts[size_t(e.tag)];
    // The decrement is part of the condition and runs only for HTML elements without a tag of
    // their own.
    if (e.ns == HtmlNs::Html && e.tag == Tag::Other && --m_otherNames[e.name] == 0)
        m_otherNames.erase(e.name);
}

// Makes an element that the page left out. The token given to the sink has no attributes and the
// byte range 0 to 0, as nothing in the input stands for it.
void TreeBuilder::InsertImplied(Tag tag) {
    HtmlToken t;
    t.kind = HtmlTokenKind::StartTag;
    // Finds the name by its tag. A tag that none of these names stands for would be reported with
    // an empty name, so a new implied element must be added here.
    for (const char* n : {"html", "head", "body", "tbody", "tr", "colgroup", "p"})
        if (TagOf(n) == tag)
            t.name = n;
    Open e{tag, HtmlNs::Html, false, m_nextId++, {}};
    if (m_templates == 0)
        m_sink.Element(t, HtmlNs::Html, t.name);
    Push(std::move(e));
}

// In foreign content "/>" does close an element, so it is popped at once. The tag comes from
// m_tag, which must belong to this token.
void TreeBuilder::InsertForeign(const HtmlToken& t, HtmlNs ns) {
    Insert(t, m_tag, ns);
    if (t.selfClosing)
        Pop();
}

// Does nothing on an empty stack, so the callers that pop a head or a noscript need no check of
// their own.
void TreeBuilder::Pop() {
    if (m_stack.empty())
        return;
    Counted(m_stack.back());
    m_stack.pop_back();
}

// Takes an element out from under others. Those above move down by one, so indexes above this one
// are stale afterwards, while lower ones still hold. The index must be within the stack.
void TreeBuilder::Erase(size_t index) {
    Counted(m_stack[index]);
    m_stack.erase(m_stack.begin() + std::ptrdiff_t(index));
}

// Pops up to and including the nearest HTML element of the tag. If none is open the whole stack
// goes, so callers first make sure that there is one.
void TreeBuilder::PopUntil(Tag tag) {
    while (!m_stack.empty()) {
        bool done = Current(tag);
        Pop();
        if (done)
            return;
    }
}

// Any heading will do, whatever its level: an end tag for h3 closes an open h2.
void TreeBuilder::PopUntilHeading() {
    while (!m_stack.empty()) {
        bool done = m_stack.back().ns == HtmlNs::Html && IsHeading(m_stack.back().tag);
        Pop();
        if (done)
            return;
    }
}

// Walks from the innermost element outwards and tests for the tag before the boundary, so an
// element that is itself a boundary can be found: a table is found in table scope. With body, p
// and button open, p is in default scope but not in button scope.
bool TreeBuilder::InScope(Tag tag, Scope scope) const {
    if (m_counts[size_t(tag)] == 0)
        return false; // none open: no walk down a deep stack
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        if (it->ns == HtmlNs::Html && it->tag == tag)
            return true;
        if (Bounds(*it, scope))
            return false;
    }
    return false;
}

// The same walk as InScope, with any of the six headings as its target and the default boundaries.
bool TreeBuilder::HeadingInScope() const {
    if (m_counts[size_t(Tag::H1)] + m_counts[size_t(Tag::H2)] + m_counts[size_t(Tag::H3)] +
            m_counts[size_t(Tag::H4)] + m_counts[size_t(Tag::H5)] + m_counts[size_t(Tag::H6)] ==
        0)
        return false;
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        if (it->ns == HtmlNs::Html && IsHeading(it->tag))
            return true;
        if (Bounds(*it, Scope::Default))
            return false;
    }
    return false;
}

// Pops elements whose end tags may be left out, until one that is not of that sort or is the
// excepted one. With ul, li and p open, ImpliedEnd(Tag::Li) pops the p and keeps the li. The
// thorough form also pops the parts of a table and is used when a template ends.
void TreeBuilder::ImpliedEnd(Tag except, bool thorough) {
    while (!m_stack.empty() && m_stack.back().ns == HtmlNs::Html) {
        Tag t = m_stack.back().tag;
        bool implied = OneOf(t, {Tag::Dd, Tag::Dt, Tag::Li, Tag::Optgroup, Tag::Option, Tag::P,
                                 Tag::Rb, Tag::Rp, Tag::Rt, Tag::Rtc}) ||
                       (thorough && OneOf(t, {Tag::Caption, Tag::Colgroup, Tag::Tbody, Tag::Td,
                                              Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr}));
        if (!implied || t == except)
            return;
        Pop();
    }
}

// Needs an open p, or PopUntil would empty the stack. Whatever stands above the p goes with it.
void TreeBuilder::CloseP() {
    ImpliedEnd(Tag::P);
    PopUntil(Tag::P);
}

// Pops until one of the tags is on top and leaves that one open. The callers' lists include
// template and html, so rows and cells inside a template do not clear past it.
void TreeBuilder::ClearTo(std::initializer_list<Tag> tags) {
    while (!m_stack.empty() &&
           !(m_stack.back().ns == HtmlNs::Html && (OneOf(m_stack.back().tag, tags))))
        Pop();
}

// Works out the mode again from the innermost element that decides it, after a table or a template
// was popped. When a table nested in a cell ends, the outer td is met first and the mode becomes
// InCell, not InTable.
void TreeBuilder::ResetMode() {
    for (size_t i = m_stack.size(); i-- > 0;) {
        const Open& e = m_stack[i];
        bool last = i == 0;
        // A foreign element decides nothing, so the search goes on outside it.
        if (e.ns != HtmlNs::Html) {
            if (last)
                break;
            continue;
        }
        switch (e.tag) {
        case Tag::Td:
        case Tag::Th:
            // At the bottom of the stack a cell does not decide the mode; the loop ends and InBody
            // is taken.
            if (last)
                break;
            m_mode = Mode::InCell;
            return;
        case Tag::Tr:
            m_mode = Mode::InRow;
            return;
        case Tag::Tbody:
        case Tag::Thead:
        case Tag::Tfoot:
            m_mode = Mode::InTableBody;
            return;
        case Tag::Caption:
            m_mode = Mode::InCaption;
            return;
        case Tag::Colgroup:
            m_mode = Mode::InColumnGroup;
            return;
        case Tag::Table:
            m_mode = Mode::InTable;
            return;
        case Tag::Template:
            // The template's own mode is remembered apart from the stack. Callers that close a
            // template must drop its mode first, or the outer template would get the inner one's.
            m_mode = m_templateModes.empty() ? Mode::InBody : m_templateModes.back();
            return;
        case Tag::Head:
            if (last)
                break;
            m_mode = Mode::InHead;
            return;
        case Tag::Body:
            m_mode = Mode::InBody;
            return;
        case Tag::Frameset:
            m_mode = Mode::InFrameset;
            return;
        case Tag::Html:
            // With html as the innermost deciding element, the head has either been seen already
            // or is still to come.
            m_mode = m_headId ? Mode::AfterHead : Mode::BeforeHead;
            return;
        default:
            break;
        }
    }
    m_mode = Mode::InBody;
}

// The generic raw text and RCDATA element parsing algorithms, and script's.
void TreeBuilder::TextElement(const HtmlToken& t, Tag tag, HtmlTokenizer::State state) {
    Insert(t, tag);
    // The "/>" does not close such an element: it is still entered and the bytes after it are read
    // as its text. The sink is told of this separately.
    if (t.selfClosing)
        m_sink.SelfClosedText(t);
    m_tok.SetState(state);
    // The mode must be saved before it is overwritten, or TextMode would return to Text itself.
    m_original = m_mode;
    m_mode = Mode::Text;
}

// Reports those attributes of a repeated html or body tag that the element does not have yet; the
// first value of a name wins. After lang was seen, a second tag with lang and class reports only
// class.
void TreeBuilder::MergeAttributes(const HtmlToken& t, std::unordered_set<std::string>& names) {
    for (const HtmlAttribute& a : t.attrs) {
        if (!names.insert(a.name).second)
            continue;
        if (m_templates == 0)
            m_sink.LateAttribute(t, a);
    }
}

// The adoption agency, as far as it changes the stack: the formatting element leaves it, and
// with it what it holds when no special element stands above it.
void TreeBuilder::Adoption(const HtmlToken& t, Tag tag) {
    // The count answers at once for the common stray end tag, with no walk.
    if (m_counts[size_t(tag)] == 0)
        return; // nothing of the name open, nor in the list of formatting elements
    // The stack's size stands for "not found"; it is no valid index.
    size_t fe = m_stack.size();
    // A formatting element buried deeper than this under other elements is left open, so that
    // a page nesting thousands of elements costs no walk down them for each end tag.
    constexpr size_t kSearched = 1024;
    // The top element is at distance 1, so at most 1024 entries are looked at.
    for (size_t i = m_stack.size(); i-- > 0 && m_stack.size() - i <= kSearched;) {
        const Open& e = m_stack[i];
        if (e.ns == HtmlNs::Html && e.tag == tag) {
            fe = i;
            break;
        }
        if (e.ns == HtmlNs::Html && OneOf(e.tag, {Tag::Td, Tag::Th, Tag::Caption, Tag::Template,
                                                  Tag::Applet, Tag::Object, Tag::Marquee}))
            break; // a marker of the list of formatting elements
    }
    if (fe == m_stack.size()) {
        // With no such element within reach this is treated as an ordinary end tag.
        AnyOtherEnd(t);
        return;
    }
    // The element is open but hidden by a boundary that is not a marker: in b then table, an end
    // tag for b finds the b, but the table bounds the scope and the tag is ignored.
    if (!InScope(tag))
        return;
    // Looks upwards from the formatting element for the first special one, which is the outermost
    // block inside it.
    size_t block = fe + 1;
    while (block < m_stack.size() && !IsSpecial(m_stack[block]))
        ++block;
    // No block inside: the element closes with all that it holds. With body, b and i open, an end
    // tag for b pops both i and b.
    if (block == m_stack.size()) {
        while (m_stack.size() > fe)
            Pop();
        return;
    }
    // The block stays open and only what lies between it and the formatting element is thinned
    // out. With body, b, span, i and div open, an end tag for b erases the span, then the b, and
    // leaves body, i and div. Going downwards keeps the lower indexes valid after each Erase.
    for (size_t i = block; i-- > fe + 1;)
        if (m_stack[i].ns != HtmlNs::Html || !IsFormatting(m_stack[i].tag))
            Erase(i);
    // Comes last, because erasing it earlier would shift the entries that the loop still has to
    // visit.
    Erase(fe);
}

// "Any other end tag" of the in body insertion mode.
bool TreeBuilder::AnyOtherEnd(const HtmlToken& t) {
    Tag tag = m_tag;
    // No element of the name open: the token is ignored, however deep the stack.
    if (tag != Tag::Other ? m_counts[size_t(tag)] == 0 : !m_otherNames.count(t.name))
        return false;
    for (size_t i = m_stack.size(); i-- > 0;) {
        const Open& e = m_stack[i];
        // Elements without a tag of their own all share Tag::Other, so their names must be
        // compared as well.
        bool same = e.ns == HtmlNs::Html && e.tag == tag && (tag != Tag::Other || e.name == t.name);
        if (same) {
            // The matched element cannot be popped here, as its tag is excepted; the loop below
            // takes it off with whatever is still above it.
            ImpliedEnd(tag);
            while (m_stack.size() > i)
                Pop();
            return false;
        }
        if (IsSpecial(e))
            return false;
    }
    return false;
}

// ---- the insertion modes; each returns true when the token is to be read again

bool TreeBuilder::Initial(HtmlToken& t) {
    // White space and comments before the page are passed over. Any other token ends this mode: a
    // DOCTYPE is consumed, the rest is read again. A page that begins with a p start tag thus has
    // it read in six modes, from Initial through the implied html, head and body to InBody.
    if ((t.kind == HtmlTokenKind::Text && Whitespace(t)) || t.kind == HtmlTokenKind::Comment)
        return false;
    m_mode = Mode::BeforeHtml;
    return t.kind != HtmlTokenKind::Doctype;
}

bool TreeBuilder::BeforeHtml(HtmlToken& t) {
    if (t.kind == HtmlTokenKind::Doctype || t.kind == HtmlTokenKind::Comment ||
        (t.kind == HtmlTokenKind::Text && Whitespace(t)))
        return false;
    if (t.kind == HtmlTokenKind::StartTag && t.name == "html") {
        Insert(t, Tag::Html);
        // Remembered so that a later html start tag adds only what is missing. After an implied
        // html element the set stays empty, and such a tag brings all its attributes.
        for (const HtmlAttribute& a : t.attrs)
            m_htmlAttrs.insert(a.name);
        m_mode = Mode::BeforeHead;
        return false;
    }
    // Only these four end tags bring the html element into being; any other is dropped.
    if (t.kind == HtmlTokenKind::EndTag &&
        !OneOf(m_tag, {Tag::Head, Tag::Body, Tag::Html, Tag::Br}))
        return false;
    InsertImplied(Tag::Html);
    m_mode = Mode::BeforeHead;
    return true;
}

bool TreeBuilder::BeforeHead(HtmlToken& t) {
    if (t.kind == HtmlTokenKind::Doctype || t.kind == HtmlTokenKind::Comment ||
        (t.kind == HtmlTokenKind::Text && Whitespace(t)))
        return false;
    Tag tag = m_tag;
    // InBody merges the attributes of the repeated tag into the html element.
    if (t.kind == HtmlTokenKind::StartTag && tag == Tag::Html)
        return InBody(t);
    if (t.kind == HtmlTokenKind::StartTag && tag == Tag::Head) {
        Insert(t, Tag::Head);
        // Must be read straight after the insertion, while the head is on top. It serves AfterHead
        // and ResetMode long after the head has closed.
        m_headId = m_stack.back().id;
        m_mode = Mode::InHead;
        return false;
    }
    if (t.kind == HtmlTokenKind::EndTag && !OneOf(tag, {Tag::Head, Tag::Body, Tag::Html, Tag::Br}))
        return false;
    InsertImplied(Tag::Head);
    m_headId = m_stack.back().id;
    m_mode = Mode::InHead;
    return true;
}

// Also called from other modes for the elements that are at home in a head, such as script and
// template. They pass only tokens that return before the last lines, which pop the head and would
// otherwise take some other element off the stack.
bool TreeBuilder::InHead(HtmlToken& t) {
    if (t.kind == HtmlTokenKind::Doctype || t.kind == HtmlTokenKind::Comment ||
        (t.kind == HtmlTokenKind::Text && Whitespace(t)))
        return false;
    Tag tag = m_tag;
    if (t.kind == HtmlTokenKind::StartTag) {
        switch (tag) {
        case Tag::Html:
            return InBody(t);
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
            Insert(t, tag);
            Pop();
            return false;
        case Tag::Title:
            TextElement(t, tag, HtmlTokenizer::State::RcData);
            return false;
        // The content of a noscript in the head is read as markup, as a browser with scripting off
        // reads it.
        case Tag::Noscript:
            Insert(t, tag);
            m_mode = Mode::InHeadNoscript;
            return false;
        case Tag::Noframes:
        case Tag::Style:
            TextElement(t, tag, HtmlTokenizer::State::RawText);
            return false;
        case Tag::Script:
            TextElement(t, tag, HtmlTokenizer::State::ScriptData);
            return false;
        case Tag::Template:
            // A template keeps a mode of its own. It starts as InTemplate in both m_mode and the
            // list, and InTemplate replaces it once the first content shows what the template
            // holds.
            Insert(t, tag);
            m_framesetOk = false;
            m_mode = Mode::InTemplate;
            m_templateModes.push_back(Mode::InTemplate);
            return false;
        case Tag::Head:
            return false;
        default:
            break;
        }
    } else if (t.kind == HtmlTokenKind::EndTag) {
        if (tag == Tag::Head) {
            Pop();
            m_mode = Mode::AfterHead;
            return false;
        }
        if (tag == Tag::Template) {
            if (m_templates == 0)
                return false;
            // The order matters: the template is popped with its content, then its mode is
            // dropped, and only then can ResetMode find the mode of what surrounds it.
            ImpliedEnd(Tag::Other, true);
            PopUntil(Tag::Template);
            if (!m_templateModes.empty())
                m_templateModes.pop_back();
            ResetMode();
            return false;
        }
        // The end tags of body, html and br end the head and are read again after it; any other
        // end tag is dropped.
        if (!OneOf(tag, {Tag::Body, Tag::Html, Tag::Br}))
            return false;
    }
    Pop(); // the head
    m_mode = Mode::AfterHead;
    return true;
}

// Lets through only what may stand in a noscript of the head. Anything else closes the noscript
// and is read again in the head, so a p start tag goes on to close the head as well.
bool TreeBuilder::InHeadNoscript(HtmlToken& t) {
    if (t.kind == HtmlTokenKind::Doctype)
        return false;
    Tag tag = m_tag;
    if (t.kind == HtmlTokenKind::StartTag && tag == Tag::Html)
        return InBody(t);
    if (t.kind == HtmlTokenKind::EndTag && tag == Tag::Noscript) {
        Pop();
        m_mode = Mode::InHead;
        return false;
    }
    // InHead handles each of these without reaching its own closing of the head.
    if ((t.kind == HtmlTokenKind::Text && Whitespace(t)) || t.kind == HtmlTokenKind::Comment ||
        (t.kind == HtmlTokenKind::StartTag && OneOf(tag, {Tag::Basefont, Tag::Bgsound, Tag::Link,
                                                          Tag::Meta, Tag::Noframes, Tag::Style})))
        return InHead(t);
    if (t.kind == HtmlTokenKind::StartTag && (tag == Tag::Head || tag == Tag::Noscript))
        return false;
    if (t.kind == HtmlTokenKind::EndTag && tag != Tag::Br)
        return false;
    Pop(); // the noscript
    m_mode = Mode::InHead;
    return true;
}

bool TreeBuilder::AfterHead(HtmlToken& t) {
    if (t.kind == HtmlTokenKind::Doctype || t.kind == HtmlTokenKind::Comment ||
        (t.kind == HtmlTokenKind::Text && Whitespace(t)))
        return false;
    Tag tag = m_tag;
    if (t.kind == HtmlTokenKind::StartTag) {
        switch (tag) {
        case Tag::Html:
            return InBody(t);
        case Tag::Body:
            Insert(t, tag);
            m_bodyAttrs.clear();
            for (const HtmlAttribute& a : t.attrs)
                m_bodyAttrs.insert(a.name);
            // A body tag written out rules out a later frameset. The implied body at the end of
            // this method leaves the flag as it is, so a frameset can still replace that one.
            m_framesetOk = false;
            m_mode = Mode::InBody;
            return false;
        case Tag::Frameset:
            Insert(t, tag);
            m_mode = Mode::InFrameset;
            return false;
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
        case Tag::Noframes:
        case Tag::Script:
        case Tag::Style:
        case Tag::Template:
        case Tag::Title: {
            // Into the head, which goes back on the stack for it.
            Push({Tag::Head, HtmlNs::Html, false, m_headId, {}});
            bool again = InHead(t);
            // Searched for by id because the new element may stand above the head: a script or a
            // template stays open, and the head must be taken out from beneath it. The mode was
            // not changed to InHead, so a text element returns to AfterHead.
            for (size_t i = m_stack.size(); i-- > 0;)
                if (m_stack[i].id == m_headId && m_stack[i].tag == Tag::Head) {
                    Erase(i);
                    break;
                }
            return again;
        }
        case Tag::Head:
            return false;
        default:
            break;
        }
    } else if (t.kind == HtmlTokenKind::EndTag) {
        if (tag == Tag::Template)
            return InHead(t);
        if (!OneOf(tag, {Tag::Body, Tag::Html, Tag::Br}))
            return false;
    }
    InsertImplied(Tag::Body);
    m_bodyAttrs.clear();
    m_mode = Mode::InBody;
    return true;
}

// Many other modes fall back on this one for what they do not handle themselves. m_mode is then
// still theirs, so a text element opened from here returns to the mode that called.
bool TreeBuilder::InBody(HtmlToken& t) {
    switch (t.kind) {
    case HtmlTokenKind::Text:
        // Text in the body goes nowhere from here; it matters only for whether a frameset may
        // still come. The cheap flag is tested first, so later text is not examined at all.
        if (m_framesetOk && !Whitespace(t) && !OnlyNulAndSpaces(t))
            m_framesetOk = false;
        return false;
    case HtmlTokenKind::Comment:
    case HtmlTokenKind::Doctype:
        return false;
    case HtmlTokenKind::Eof:
        // Templates left open at the end of the input are closed one after another by InTemplate.
        if (!m_templateModes.empty())
            return InTemplate(t);
        return false;
    case HtmlTokenKind::StartTag:
        return BodyStart(t, m_tag);
    case HtmlTokenKind::EndTag:
        return BodyEnd(t, m_tag);
    }
    return false;
}

bool TreeBuilder::BodyStart(HtmlToken& t, Tag tag) {
    switch (tag) {
    case Tag::Html:
        // Inside a template the tag is ignored, as it does not concern the page's html element.
        if (m_templates == 0)
            MergeAttributes(t, m_htmlAttrs);
        return false;
    case Tag::Base:
    case Tag::Basefont:
    case Tag::Bgsound:
    case Tag::Link:
    case Tag::Meta:
    case Tag::Noframes:
    case Tag::Script:
    case Tag::Style:
    case Tag::Template:
    case Tag::Title:
        return InHead(t);
    case Tag::Body:
        // Applies only when the page's own body is the second element of the stack; with a
        // frameset in its place the tag is ignored.
        if (m_stack.size() < 2 || m_stack[1].tag != Tag::Body || m_templates > 0)
            return false;
        m_framesetOk = false;
        MergeAttributes(t, m_bodyAttrs);
        return false;
    case Tag::Frameset:
        if (m_stack.size() < 2 || m_stack[1].tag != Tag::Body || !m_framesetOk)
            return false;
        // The sink has already been told of the body and perhaps of elements in it, so it hears
        // that they are gone before the frameset is inserted.
        m_sink.BodyRemoved();
        // Keeps the html element at index 0, into which the frameset then goes.
        while (m_stack.size() > 1)
            Pop();
        Insert(t, tag);
        m_mode = Mode::InFrameset;
        return false;
    case Tag::Address:
    case Tag::Article:
    case Tag::Aside:
    case Tag::Blockquote:
    case Tag::Center:
    case Tag::Details:
    case Tag::Dialog:
    case Tag::Dir:
    case Tag::Div:
    case Tag::Dl:
    case Tag::Fieldset:
    case Tag::Figcaption:
    case Tag::Figure:
    case Tag::Footer:
    case Tag::Header:
    case Tag::Hgroup:
    case Tag::Main:
    case Tag::Menu:
    case Tag::Nav:
    case Tag::Ol:
    case Tag::P:
    case Tag::Search:
    case Tag::Section:
    case Tag::Summary:
    case Tag::Ul:
        // A p cannot hold a block, so an open one ends here: p followed by div gives siblings. A p
        // outside an enclosing button stays open.
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        Insert(t, tag);
        return false;
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        // Only a heading directly on top is closed: h1 followed by h2 gives siblings, but with a
        // span open inside the h1 the h2 nests.
        if (!m_stack.empty() && m_stack.back().ns == HtmlNs::Html && IsHeading(m_stack.back().tag))
            Pop();
        Insert(t, tag);
        return false;
    case Tag::Pre:
    case Tag::Listing:
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        Insert(t, tag);
        m_framesetOk = false;
        return false;
    case Tag::Form:
        // Forms do not nest, so a second start tag is dropped while one is recorded. Inside a
        // template the record is neither consulted nor changed.
        if (m_formId && m_templates == 0)
            return false;
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        Insert(t, tag);
        if (m_templates == 0)
            m_formId = m_stack.back().id;
        return false;
    default:
        return BodyStartMore(t, tag);
    }
}

bool TreeBuilder::BodyStartMore(HtmlToken& t, Tag tag) {
    switch (tag) {
    case Tag::Li:
    case Tag::Dd:
    case Tag::Dt: {
        m_framesetOk = false;
        // Looks for an item that the new one ends. Special elements stop the walk, except address,
        // div and p: with ul, li and div open a new li closes the first, but with ul, li and ul
        // open the inner ul stops the walk and the new li nests.
        for (size_t i = m_stack.size(); i-- > 0;) {
            const Open& e = m_stack[i];
            bool match =
                e.ns == HtmlNs::Html &&
                (tag == Tag::Li ? e.tag == Tag::Li : (e.tag == Tag::Dd || e.tag == Tag::Dt));
            if (match) {
                // Copied because e refers into the stack and is no longer valid once elements are
                // popped.
                Tag close = e.tag;
                ImpliedEnd(close);
                PopUntil(close);
                break;
            }
            if (IsSpecial(e) &&
                !(e.ns == HtmlNs::Html && OneOf(e.tag, {Tag::Address, Tag::Div, Tag::P})))
                break;
        }
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        Insert(t, tag);
        return false;
    }
    case Tag::Plaintext:
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        Insert(t, tag);
        // The mode does not change, as no end tag leads out: the tokenizer gives the rest of the
        // page as text.
        m_tok.SetState(HtmlTokenizer::State::PlainText);
        return false;
    case Tag::Button:
        if (InScope(Tag::Button)) {
            ImpliedEnd();
            PopUntil(Tag::Button);
        }
        Insert(t, tag);
        m_framesetOk = false;
        return false;
    case Tag::A:
        // Links do not nest, so an open one is ended before the new one is inserted. The walk
        // stops at the same markers as in Adoption: a link outside a table cell does not count
        // inside it.
        for (size_t i = m_stack.size(); i-- > 0;) {
            const Open& e = m_stack[i];
            if (e.ns == HtmlNs::Html && e.tag == Tag::A) {
                Adoption(t, Tag::A);
                // Adoption has changed the stack, so neither the reference nor the index may be
                // used again.
                break;
            }
            if (e.ns == HtmlNs::Html && OneOf(e.tag, {Tag::Td, Tag::Th, Tag::Caption, Tag::Template,
                                                      Tag::Applet, Tag::Object, Tag::Marquee}))
                break;
        }
        Insert(t, tag);
        return false;
    case Tag::Nobr:
        if (InScope(Tag::Nobr))
            Adoption(t, Tag::Nobr);
        Insert(t, tag);
        return false;
    case Tag::Applet:
    case Tag::Marquee:
    case Tag::Object:
        Insert(t, tag);
        m_framesetOk = false;
        return false;
    case Tag::Table:
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        Insert(t, tag);
        m_framesetOk = false;
        m_mode = Mode::InTable;
        return false;
    case Tag::Area:
    case Tag::Br:
    case Tag::Embed:
    case Tag::Img:
    case Tag::Keygen:
    case Tag::Wbr:
    case Tag::Input:
    case Tag::Param:
    case Tag::Source:
    case Tag::Track:
    case Tag::Hr:
        BodyStartVoid(t, tag);
        return false;
    case Tag::Image:
        // Reads the tag once more as img. The name and m_tag must change together, because the
        // handlers go by the tag while the sink is given the name.
        t.name = "img";
        m_tag = Tag::Img;
        return true;
    case Tag::Textarea:
        m_framesetOk = false;
        TextElement(t, tag, HtmlTokenizer::State::RcData);
        return false;
    case Tag::Xmp:
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        m_framesetOk = false;
        TextElement(t, tag, HtmlTokenizer::State::RawText);
        return false;
    case Tag::Iframe:
        m_framesetOk = false;
        TextElement(t, tag, HtmlTokenizer::State::RawText);
        return false;
    case Tag::Noembed:
        TextElement(t, tag, HtmlTokenizer::State::RawText);
        return false;
    case Tag::Select:
        // A select start tag inside an open select acts as its end tag and inserts nothing.
        if (InScope(Tag::Select)) {
            PopUntil(Tag::Select);
            return false;
        }
        Insert(t, tag);
        m_framesetOk = false;
        return false;
    case Tag::Optgroup:
    case Tag::Option:
        if (Current(Tag::Option))
            Pop();
        Insert(t, tag);
        return false;
    case Tag::Rb:
    case Tag::Rtc:
        if (InScope(Tag::Ruby))
            ImpliedEnd();
        Insert(t, tag);
        return false;
    case Tag::Rp:
    case Tag::Rt:
        // An open rtc may hold rt and rp, so it is kept: with ruby, rtc and rt open, a new rt pops
        // only the old rt. For rb and rtc above, the rtc is closed too.
        if (InScope(Tag::Ruby))
            ImpliedEnd(Tag::Rtc);
        Insert(t, tag);
        return false;
    case Tag::Math:
        InsertForeign(t, HtmlNs::MathMl);
        return false;
    case Tag::Svg:
        InsertForeign(t, HtmlNs::Svg);
        return false;
    // Parts of a table or frameset mean nothing in the body and are dropped. Inside a table its
    // own modes handle them before InBody is asked.
    case Tag::Caption:
    case Tag::Col:
    case Tag::Colgroup:
    case Tag::Frame:
    case Tag::Head:
    case Tag::Tbody:
    case Tag::Td:
    case Tag::Tfoot:
    case Tag::Th:
    case Tag::Thead:
    case Tag::Tr:
        return false;
    default:
        Insert(t, tag); // a "/>" closes no HTML element that is not void
        return false;
    }
}

// The void elements of in body: inserted and popped at once.
void TreeBuilder::BodyStartVoid(const HtmlToken& t, Tag tag) {
    switch (tag) {
    case Tag::Area:
    case Tag::Br:
    case Tag::Embed:
    case Tag::Img:
    case Tag::Keygen:
    case Tag::Wbr:
        Insert(t, tag);
        Pop();
        m_framesetOk = false;
        return;
    case Tag::Input: {
        // An input cannot stand in a select, so an open select is closed first.
        if (InScope(Tag::Select))
            PopUntil(Tag::Select);
        Insert(t, tag);
        Pop();
        const HtmlAttribute* type = t.Find("type");
        // A hidden input shows nothing and so leaves a frameset possible; one without a type, or
        // with any other, does not.
        if (!type || !EqualsIgnoreAsciiCase(
                         DecodeHtmlText(m_tok.Input().substr(type->begin, type->end - type->begin),
                                        HtmlTextMode::Attribute),
                         "hidden"))
            m_framesetOk = false;
        return;
    }
    case Tag::Param:
    case Tag::Source:
    case Tag::Track:
        Insert(t, tag);
        Pop();
        return;
    case Tag::Hr:
        if (InScope(Tag::P, Scope::Button))
            CloseP();
        Insert(t, tag);
        Pop();
        m_framesetOk = false;
        return;
    default:
        break;
    }
}

bool TreeBuilder::BodyEnd(HtmlToken& t, Tag tag) {
    switch (tag) {
    case Tag::Template:
        return InHead(t);
    case Tag::Body:
        // The body is not popped: content after its end tag still goes into it, once AfterBody
        // switches the mode back.
        if (InScope(Tag::Body))
            m_mode = Mode::AfterBody;
        return false;
    case Tag::Html:
        if (!InScope(Tag::Body))
            return false;
        // The token is read again so that AfterBody sees the end of html itself and moves on to
        // AfterAfterBody.
        m_mode = Mode::AfterBody;
        return true;
    case Tag::Address:
    case Tag::Article:
    case Tag::Aside:
    case Tag::Blockquote:
    case Tag::Button:
    case Tag::Center:
    case Tag::Details:
    case Tag::Dialog:
    case Tag::Dir:
    case Tag::Div:
    case Tag::Dl:
    case Tag::Fieldset:
    case Tag::Figcaption:
    case Tag::Figure:
    case Tag::Footer:
    case Tag::Header:
    case Tag::Hgroup:
    case Tag::Listing:
    case Tag::Main:
    case Tag::Menu:
    case Tag::Nav:
    case Tag::Ol:
    case Tag::Pre:
    case Tag::Search:
    case Tag::Section:
    case Tag::Select:
    case Tag::Summary:
    case Tag::Ul:
    case Tag::Applet:
    case Tag::Marquee:
    case Tag::Object:
        // With no such element in scope the end tag is ignored. Otherwise all that is open inside
        // the element closes with it, however badly nested.
        if (!InScope(tag))
            return false;
        ImpliedEnd();
        PopUntil(tag);
        return false;
    case Tag::Form:
        if (m_templates == 0) {
            // The record is cleared even when the form is no longer on the stack, as with a form
            // in a table, which InTable pops at once. From here on a new form is accepted.
            unsigned id = m_formId;
            m_formId = 0;
            for (size_t i = m_stack.size(); id && i-- > 0;) {
                if (m_stack[i].id == id) {
                    ImpliedEnd();
                    for (size_t k = m_stack.size(); k-- > 0;)
                        if (m_stack[k].id == id) {
                            // Only the form leaves the stack; what was opened inside it and not
                            // yet closed stays open. With form and div open, the form's end tag
                            // leaves the div.
                            Erase(k);
                            break;
                        }
                    break;
                }
                if (Bounds(m_stack[i], Scope::Default))
                    break;
            }
            return false;
        }
        // Inside a template a form is an ordinary element and closes with its content.
        if (InScope(Tag::Form)) {
            ImpliedEnd();
            PopUntil(Tag::Form);
        }
        return false;
    case Tag::P:
        // An end tag without an open p makes an empty one, which is then closed. It is given the
        // byte range of the end tag, so the sink can place it.
        if (!InScope(Tag::P, Scope::Button)) {
            HtmlToken p;
            p.kind = HtmlTokenKind::StartTag;
            p.name = "p";
            p.begin = t.begin;
            p.end = t.end;
            Insert(p, Tag::P);
        }
        CloseP();
        return false;
    case Tag::Li:
        if (InScope(Tag::Li, Scope::ListItem)) {
            ImpliedEnd(Tag::Li);
            PopUntil(Tag::Li);
        }
        return false;
    case Tag::Dd:
    case Tag::Dt:
        if (InScope(tag)) {
            ImpliedEnd(tag);
            PopUntil(tag);
        }
        return false;
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
        // Any open heading matches, so h1 may be ended by the end tag of h2.
        if (HeadingInScope()) {
            ImpliedEnd();
            PopUntilHeading();
        }
        return false;
    case Tag::Br: {
        // An end tag for br counts as a br start tag without attributes. The copy keeps the place
        // in the input.
        HtmlToken br = t;
        br.kind = HtmlTokenKind::StartTag;
        br.attrs.clear();
        Insert(br, Tag::Br);
        Pop();
        m_framesetOk = false;
        return false;
    }
    default:
        if (IsFormatting(tag)) {
            Adoption(t, tag);
            return false;
        }
        return AnyOtherEnd(t);
    }
}

bool TreeBuilder::TextMode(HtmlToken& t) {
    if (t.kind == HtmlTokenKind::Text) {
        // The sink hears only the text of HTML style and script elements, and only outside
        // templates. That of a title or a textarea is passed over.
        if (Current(Tag::Style) && m_templates == 0)
            m_sink.StyleText(t);
        else if (Current(Tag::Script) && m_templates == 0)
            m_sink.ScriptText(t);
        return false;
    }
    // Whatever is not text ends the element. An end tag is used up by this; Eof is read again in
    // the mode returned to, so that templates still open are closed there.
    Pop();
    m_mode = m_original;
    return t.kind == HtmlTokenKind::Eof;
}

bool TreeBuilder::InTable(HtmlToken& t) {
    Tag tag = m_tag;
    switch (t.kind) {
    case HtmlTokenKind::Text:
        if (m_framesetOk && !Whitespace(t))
            m_framesetOk = false; // foster parented, as in body
        return false;
    case HtmlTokenKind::Comment:
    case HtmlTokenKind::Doctype:
        return false;
    case HtmlTokenKind::Eof:
        return InBody(t);
    case HtmlTokenKind::StartTag:
        switch (tag) {
        case Tag::Caption:
            // Closes whatever is open inside the table, such as a colgroup, so that the new part
            // becomes a child of the table itself.
            ClearTo({Tag::Table, Tag::Template, Tag::Html});
            Insert(t, tag);
            m_mode = Mode::InCaption;
            return false;
        case Tag::Colgroup:
            ClearTo({Tag::Table, Tag::Template, Tag::Html});
            Insert(t, tag);
            m_mode = Mode::InColumnGroup;
            return false;
        case Tag::Col:
            ClearTo({Tag::Table, Tag::Template, Tag::Html});
            // A col needs a colgroup around it, so one is made and the token is read again in the
            // mode for it.
            InsertImplied(Tag::Colgroup);
            m_mode = Mode::InColumnGroup;
            return true;
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
            ClearTo({Tag::Table, Tag::Template, Tag::Html});
            Insert(t, tag);
            m_mode = Mode::InTableBody;
            return false;
        case Tag::Td:
        case Tag::Th:
        case Tag::Tr:
            ClearTo({Tag::Table, Tag::Template, Tag::Html});
            // A td written straight in a table is read three times: here a tbody is implied, in
            // InTableBody a tr, and in InRow the cell is inserted.
            InsertImplied(Tag::Tbody);
            m_mode = Mode::InTableBody;
            return true;
        case Tag::Table:
            // A table directly in a table ends the first one. The token is then read again in the
            // mode of what surrounds it.
            if (!InScope(Tag::Table, Scope::Table))
                return false;
            PopUntil(Tag::Table);
            ResetMode();
            return true;
        case Tag::Style:
        case Tag::Script:
        case Tag::Template:
            return InHead(t);
        case Tag::Input: {
            const HtmlAttribute* type = t.Find("type");
            // Only a hidden input may stay in the table. Any other breaks out of the inner switch
            // and goes to InBody.
            if (!type ||
                !EqualsIgnoreAsciiCase(
                    DecodeHtmlText(m_tok.Input().substr(type->begin, type->end - type->begin),
                                   HtmlTextMode::Attribute),
                    "hidden"))
                break;
            Insert(t, tag);
            Pop();
            return false;
        }
        case Tag::Form:
            if (m_templates > 0 || m_formId)
                return false;
            Insert(t, tag);
            // A form between the parts of a table holds nothing, so it is popped at once. Its id
            // stays recorded, and later forms are dropped until a form end tag clears it.
            m_formId = m_stack.back().id;
            Pop();
            return false;
        default:
            break;
        }
        break;
    case HtmlTokenKind::EndTag:
        if (tag == Tag::Table) {
            if (InScope(Tag::Table, Scope::Table)) {
                PopUntil(Tag::Table);
                ResetMode();
            }
            return false;
        }
        if (OneOf(tag, {Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Tbody,
                        Tag::Td, Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr}))
            return false;
        if (tag == Tag::Template)
            return InHead(t);
        break;
    }
    return InBody(t); // foster parented
}

bool TreeBuilder::InCaption(HtmlToken& t) {
    Tag tag = m_tag;
    bool start = t.kind == HtmlTokenKind::StartTag, end = t.kind == HtmlTokenKind::EndTag;
    if (end && tag == Tag::Caption) {
        if (InScope(Tag::Caption, Scope::Table)) {
            ImpliedEnd();
            PopUntil(Tag::Caption);
            m_mode = Mode::InTable;
        }
        return false;
    }
    if ((start && OneOf(tag, {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Td,
                              Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr})) ||
        (end && tag == Tag::Table)) {
        // Without a caption in table scope there is nothing to close, and reading the token again
        // would change nothing, so it is dropped. Otherwise the caption ends and InTable reads the
        // token.
        if (!InScope(Tag::Caption, Scope::Table))
            return false;
        ImpliedEnd();
        PopUntil(Tag::Caption);
        m_mode = Mode::InTable;
        return true;
    }
    if (end && OneOf(tag, {Tag::Body, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Tbody, Tag::Td,
                           Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr}))
        return false;
    return InBody(t);
}

bool TreeBuilder::InColumnGroup(HtmlToken& t) {
    Tag tag = m_tag;
    bool start = t.kind == HtmlTokenKind::StartTag, end = t.kind == HtmlTokenKind::EndTag;
    if ((t.kind == HtmlTokenKind::Text && Whitespace(t)) || t.kind == HtmlTokenKind::Comment ||
        t.kind == HtmlTokenKind::Doctype)
        return false;
    if (start && tag == Tag::Html)
        return InBody(t);
    if (start && tag == Tag::Col) {
        Insert(t, tag);
        Pop();
        return false;
    }
    if (end && tag == Tag::Colgroup) {
        if (Current(Tag::Colgroup)) {
            Pop();
            m_mode = Mode::InTable;
        }
        return false;
    }
    if (end && tag == Tag::Col)
        return false;
    if ((start || end) && tag == Tag::Template)
        return InHead(t);
    if (t.kind == HtmlTokenKind::Eof)
        return InBody(t);
    // In a template this mode can be entered with no colgroup open; there is then nothing to close
    // and the token is dropped.
    if (!Current(Tag::Colgroup))
        return false;
    Pop();
    m_mode = Mode::InTable;
    return true;
}

bool TreeBuilder::InTableBody(HtmlToken& t) {
    Tag tag = m_tag;
    bool start = t.kind == HtmlTokenKind::StartTag, end = t.kind == HtmlTokenKind::EndTag;
    // Leaves the open tbody, thead or tfoot on top, so that the Pop after it takes off just that
    // section.
    auto clear = [&] { ClearTo({Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html}); };
    if (start && tag == Tag::Tr) {
        clear();
        Insert(t, tag);
        m_mode = Mode::InRow;
        return false;
    }
    if (start && (tag == Tag::Th || tag == Tag::Td)) {
        clear();
        // A cell outside a row gets one implied; InRow then inserts the cell itself.
        InsertImplied(Tag::Tr);
        m_mode = Mode::InRow;
        return true;
    }
    if (end && OneOf(tag, {Tag::Tbody, Tag::Tfoot, Tag::Thead})) {
        if (InScope(tag, Scope::Table)) {
            clear();
            Pop();
            m_mode = Mode::InTable;
        }
        return false;
    }
    if ((start &&
         OneOf(tag, {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Tfoot, Tag::Thead})) ||
        (end && tag == Tag::Table)) {
        // In a template rows may stand without a section, and then there is none to end.
        if (!InScope(Tag::Tbody, Scope::Table) && !InScope(Tag::Thead, Scope::Table) &&
            !InScope(Tag::Tfoot, Scope::Table))
            return false;
        clear();
        Pop();
        m_mode = Mode::InTable;
        return true;
    }
    if (end && OneOf(tag, {Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Td,
                           Tag::Th, Tag::Tr}))
        return false;
    return InTable(t);
}

bool TreeBuilder::InRow(HtmlToken& t) {
    Tag tag = m_tag;
    bool start = t.kind == HtmlTokenKind::StartTag, end = t.kind == HtmlTokenKind::EndTag;
    auto clear = [&] { ClearTo({Tag::Tr, Tag::Template, Tag::Html}); };
    if (start && (tag == Tag::Th || tag == Tag::Td)) {
        clear();
        Insert(t, tag);
        m_mode = Mode::InCell;
        return false;
    }
    if (end && tag == Tag::Tr) {
        if (InScope(Tag::Tr, Scope::Table)) {
            clear();
            Pop();
            m_mode = Mode::InTableBody;
        }
        return false;
    }
    if ((start && OneOf(tag, {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Tfoot,
                              Tag::Thead, Tag::Tr})) ||
        (end && tag == Tag::Table)) {
        if (!InScope(Tag::Tr, Scope::Table))
            return false;
        // After the clearing the tr is on top and the Pop removes it. InTableBody reads the token
        // next and may close the section in turn, until a mode is reached that takes it.
        clear();
        Pop();
        m_mode = Mode::InTableBody;
        return true;
    }
    if (end && OneOf(tag, {Tag::Tbody, Tag::Tfoot, Tag::Thead})) {
        // The end of a section ends the row first, so both must be open. An end tag for thead
        // inside a tbody is ignored.
        if (!InScope(tag, Scope::Table) || !InScope(Tag::Tr, Scope::Table))
            return false;
        clear();
        Pop();
        m_mode = Mode::InTableBody;
        return true;
    }
    if (end &&
        OneOf(tag, {Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Td, Tag::Th}))
        return false;
    return InTable(t);
}

// Closes the innermost cell, td or th alike, together with what is open in it. It returns true so
// that the caller's token is read again, now in InRow.
bool TreeBuilder::CloseCell() {
    ImpliedEnd();
    while (!m_stack.empty()) {
        bool cell = Current(Tag::Td) || Current(Tag::Th);
        Pop();
        if (cell)
            break;
    }
    m_mode = Mode::InRow;
    return true;
}

bool TreeBuilder::InCell(HtmlToken& t) {
    Tag tag = m_tag;
    bool start = t.kind == HtmlTokenKind::StartTag, end = t.kind == HtmlTokenKind::EndTag;
    if (end && (tag == Tag::Td || tag == Tag::Th)) {
        if (InScope(tag, Scope::Table)) {
            ImpliedEnd();
            PopUntil(tag);
            m_mode = Mode::InRow;
        }
        return false;
    }
    // A td start tag inside an open td ends that cell first and is then inserted by InRow as its
    // sibling.
    if (start && OneOf(tag, {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Td, Tag::Tfoot,
                             Tag::Th, Tag::Thead, Tag::Tr})) {
        if (!InScope(Tag::Td, Scope::Table) && !InScope(Tag::Th, Scope::Table))
            return false;
        return CloseCell();
    }
    if (end && OneOf(tag, {Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html}))
        return false;
    if (end && OneOf(tag, {Tag::Table, Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Tr})) {
        // Looks for the element that the end tag names, not for the cell: an end tag for thead
        // inside a tbody closes nothing.
        if (!InScope(tag, Scope::Table))
            return false;
        return CloseCell();
    }
    return InBody(t);
}

bool TreeBuilder::InTemplate(HtmlToken& t) {
    Tag tag = m_tag;
    // Replaces the mode of the innermost template by one that suits the content found, and has the
    // token read again in it. A tr start tag sets InTableBody, which inserts the row. The list
    // must change as well as m_mode, since ResetMode comes back to it after a nested table.
    auto switchTo = [&](Mode mode) {
        if (!m_templateModes.empty())
            m_templateModes.pop_back();
        m_templateModes.push_back(mode);
        m_mode = mode;
        return true;
    };
    switch (t.kind) {
    case HtmlTokenKind::Text:
    case HtmlTokenKind::Comment:
    case HtmlTokenKind::Doctype:
        return InBody(t);
    case HtmlTokenKind::StartTag:
        switch (tag) {
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
        case Tag::Noframes:
        case Tag::Script:
        case Tag::Style:
        case Tag::Template:
        case Tag::Title:
            return InHead(t);
        case Tag::Caption:
        case Tag::Colgroup:
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
            return switchTo(Mode::InTable);
        case Tag::Col:
            return switchTo(Mode::InColumnGroup);
        case Tag::Tr:
            return switchTo(Mode::InTableBody);
        case Tag::Td:
        case Tag::Th:
            return switchTo(Mode::InRow);
        default:
            return switchTo(Mode::InBody);
        }
    case HtmlTokenKind::EndTag:
        return tag == Tag::Template ? InHead(t) : false;
    // Each reading closes one template and gives the mode to what surrounds it. An outer template
    // still open is closed when Eof is read again.
    case HtmlTokenKind::Eof:
        if (m_templates == 0)
            return false;
        PopUntil(Tag::Template);
        if (!m_templateModes.empty())
            m_templateModes.pop_back();
        ResetMode();
        return true;
    }
    return false;
}

bool TreeBuilder::AfterBody(HtmlToken& t) {
    bool afterAfter = m_mode == Mode::AfterAfterBody;
    if (t.kind == HtmlTokenKind::Comment || t.kind == HtmlTokenKind::Eof ||
        (!afterAfter && t.kind == HtmlTokenKind::Doctype))
        return false;
    // White space goes through InBody without changing the mode, and an html start tag may still
    // add attributes there.
    if ((t.kind == HtmlTokenKind::Text && Whitespace(t)) || t.kind == HtmlTokenKind::Doctype ||
        (t.kind == HtmlTokenKind::StartTag && t.name == "html"))
        return InBody(t);
    if (!afterAfter && t.kind == HtmlTokenKind::EndTag && t.name == "html") {
        m_mode = Mode::AfterAfterBody;
        return false;
    }
    // Content after the end of the body goes back into it. The body was never popped, so no new
    // one is needed.
    m_mode = Mode::InBody;
    return true;
}

bool TreeBuilder::InFrameset(HtmlToken& t) {
    Tag tag = m_tag;
    if (t.kind == HtmlTokenKind::StartTag) {
        switch (tag) {
        case Tag::Html:
            return InBody(t);
        case Tag::Frameset:
            Insert(t, tag);
            return false;
        case Tag::Frame:
            Insert(t, tag);
            Pop();
            return false;
        case Tag::Noframes:
            return InHead(t);
        default:
            return false;
        }
    }
    if (t.kind == HtmlTokenKind::EndTag && tag == Tag::Frameset) {
        // The html element must stay, so the last entry of the stack is not popped.
        if (Current(Tag::Html) || m_stack.size() <= 1)
            return false;
        Pop();
        // With nested framesets the mode changes only when the outermost one has closed.
        if (!Current(Tag::Frameset))
            m_mode = Mode::AfterFrameset;
    }
    return false;
}

bool TreeBuilder::AfterFrameset(HtmlToken& t) {
    Tag tag = m_tag;
    if (t.kind == HtmlTokenKind::StartTag && tag == Tag::Html)
        return InBody(t);
    if (t.kind == HtmlTokenKind::StartTag && tag == Tag::Noframes)
        return InHead(t);
    if (m_mode == Mode::AfterFrameset && t.kind == HtmlTokenKind::EndTag && tag == Tag::Html)
        m_mode = Mode::AfterAfterFrameset;
    return false;
}

// ---- foreign content

bool TreeBuilder::Foreign(HtmlToken& t) {
    Tag tag = m_tag;
    switch (t.kind) {
    case HtmlTokenKind::Text:
        if (m_framesetOk && !Whitespace(t) && !OnlyNulAndSpaces(t))
            m_framesetOk = false;
        if (m_stack.back().ns == HtmlNs::Svg && m_stack.back().tag == Tag::Style &&
            m_templates == 0)
            m_sink.StyleText(t); // an SVG style sheet, its text read as markup
        return false;
    case HtmlTokenKind::Comment:
    case HtmlTokenKind::Doctype:
    case HtmlTokenKind::Eof:
        return false;
    case HtmlTokenKind::StartTag:
        // An HTML tag that has no place in SVG or MathML ends the foreign elements up to an HTML
        // element or an integration point, and is then read by the HTML rules. With svg and g
        // open, a div start tag pops both and is inserted as HTML.
        if (BreaksOut(t, tag)) {
            while (!m_stack.empty() && m_stack.back().ns != HtmlNs::Html &&
                   !m_stack.back().integration &&
                   !(m_stack.back().ns == HtmlNs::MathMl &&
                     OneOf(m_stack.back().tag, {Tag::Mi, Tag::Mo, Tag::Mn, Tag::Ms, Tag::Mtext})))
                Pop();
            return true;
        }
        // A foreign element passes its namespace on to its children, whatever their names.
        InsertForeign(t, m_stack.back().ns);
        return false;
    case HtmlTokenKind::EndTag:
        break;
    }
    if (tag == Tag::Br || tag == Tag::P) {
        while (!m_stack.empty() && m_stack.back().ns != HtmlNs::Html &&
               !m_stack.back().integration &&
               !(m_stack.back().ns == HtmlNs::MathMl &&
                 OneOf(m_stack.back().tag, {Tag::Mi, Tag::Mo, Tag::Mn, Tag::Ms, Tag::Mtext})))
            Pop();
        return true;
    }
    // Matches the end tag by name from the innermost foreign element outwards. With div, svg and g
    // open, an end tag for svg pops g and svg.
    for (size_t i = m_stack.size(); i-- > 0;) {
        const Open& e = m_stack[i];
        // The bottom of the stack is never closed from here.
        if (i == 0)
            return false;
        if (e.ns != HtmlNs::Html && EqualsIgnoreAsciiCase(e.name, t.name)) {
            while (m_stack.size() > i)
                Pop();
            return false;
        }
        // The next element outwards is HTML, so the insertion mode decides. An end tag for div
        // inside an svg thus closes the div, and the svg with it.
        if (m_stack[i - 1].ns == HtmlNs::Html)
            return InMode(m_mode, t);
    }
    return false;
}

} // namespace

// All calls to the sink are made before this returns, in the order in which the tokens are read.
// The input has to stay valid for that long.
void BuildHtmlTree(std::string_view input, HtmlTreeSink& sink) {
    TreeBuilder builder(input, sink);
    builder.Run();
}

// Gives a foreign element's attribute its written case: "viewbox" in SVG becomes "viewBox". The
// name must come in lower case, as the tokenizer gives it. An unknown name comes back as the same
// view and lives only as long as the caller's string.
std::string_view ForeignAttributeName(std::string_view name, HtmlNs ns) {
    if (ns == HtmlNs::Svg)
        return Lookup(kSvgAttributes, name);
    if (ns == HtmlNs::MathMl && name == "definitionurl")
        return "definitionURL";
    return name;
}
