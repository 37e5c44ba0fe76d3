/*
 * Maps an element name to its Tag value through one constant table, and gives Tag::Other for a
 * name the table lacks. The first lookup spreads the table's entries over buckets keyed by name
 * length and first letter; each later one goes straight to its bucket. Nothing changes after that
 * setup, so lookups share the buckets without a lock.
 */
#include "check/htmltags.h"

#include <array>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Sorted by name, for a binary search.
constexpr std::pair<std::string_view, Tag> kTags[] = {
    {"a", Tag::A},
    {"address", Tag::Address},
    {"annotation-xml", Tag::AnnotationXml},
    {"applet", Tag::Applet},
    {"area", Tag::Area},
    {"article", Tag::Article},
    {"aside", Tag::Aside},
    {"b", Tag::B},
    {"base", Tag::Base},
    {"basefont", Tag::Basefont},
    {"bgsound", Tag::Bgsound},
    {"big", Tag::Big},
    {"blockquote", Tag::Blockquote},
    {"body", Tag::Body},
    {"br", Tag::Br},
    {"button", Tag::Button},
    {"caption", Tag::Caption},
    {"center", Tag::Center},
    {"code", Tag::Code},
    {"col", Tag::Col},
    {"colgroup", Tag::Colgroup},
    {"dd", Tag::Dd},
    {"desc", Tag::Desc},
    {"details", Tag::Details},
    {"dialog", Tag::Dialog},
    {"dir", Tag::Dir},
    {"div", Tag::Div},
    {"dl", Tag::Dl},
    {"dt", Tag::Dt},
    {"em", Tag::Em},
    {"embed", Tag::Embed},
    {"fieldset", Tag::Fieldset},
    {"figcaption", Tag::Figcaption},
    {"figure", Tag::Figure},
    {"font", Tag::Font},
    {"footer", Tag::Footer},
    {"foreignobject", Tag::ForeignObject},
    {"form", Tag::Form},
    {"frame", Tag::Frame},
    {"frameset", Tag::Frameset},
    {"h1", Tag::H1},
    {"h2", Tag::H2},
    {"h3", Tag::H3},
    {"h4", Tag::H4},
    {"h5", Tag::H5},
    {"h6", Tag::H6},
    {"head", Tag::Head},
    {"header", Tag::Header},
    {"hgroup", Tag::Hgroup},
    {"hr", Tag::Hr},
    {"html", Tag::Html},
    {"i", Tag::I},
    {"iframe", Tag::Iframe},
    {"image", Tag::Image},
    {"img", Tag::Img},
    {"input", Tag::Input},
    {"keygen", Tag::Keygen},
    {"li", Tag::Li},
    {"link", Tag::Link},
    {"listing", Tag::Listing},
    {"main", Tag::Main},
    {"malignmark", Tag::Malignmark},
    {"marquee", Tag::Marquee},
    {"math", Tag::Math},
    {"menu", Tag::Menu},
    {"meta", Tag::Meta},
    {"mglyph", Tag::Mglyph},
    {"mi", Tag::Mi},
    {"mn", Tag::Mn},
    {"mo", Tag::Mo},
    {"ms", Tag::Ms},
    {"mtext", Tag::Mtext},
    {"nav", Tag::Nav},
    {"nobr", Tag::Nobr},
    {"noembed", Tag::Noembed},
    {"noframes", Tag::Noframes},
    {"noscript", Tag::Noscript},
    {"object", Tag::Object},
    {"ol", Tag::Ol},
    {"optgroup", Tag::Optgroup},
    {"option", Tag::Option},
    {"p", Tag::P},
    {"param", Tag::Param},
    {"plaintext", Tag::Plaintext},
    {"pre", Tag::Pre},
    {"rb", Tag::Rb},
    {"rp", Tag::Rp},
    {"rt", Tag::Rt},
    {"rtc", Tag::Rtc},
    {"ruby", Tag::Ruby},
    {"s", Tag::S},
    {"script", Tag::Script},
    {"search", Tag::Search},
    {"section", Tag::Section},
    {"select", Tag::Select},
    {"small", Tag::Small},
    {"source", Tag::Source},
    {"span", Tag::Span},
    {"strike", Tag::Strike},
    {"strong", Tag::Strong},
    {"style", Tag::Style},
    {"sub", Tag::Sub},
    {"summary", Tag::Summary},
    {"sup", Tag::Sup},
    {"svg", Tag::Svg},
    {"table", Tag::Table},
    {"tbody", Tag::Tbody},
    {"td", Tag::Td},
    {"template", Tag::Template},
    {"textarea", Tag::Textarea},
    {"tfoot", Tag::Tfoot},
    {"th", Tag::Th},
    {"thead", Tag::Thead},
    {"title", Tag::Title},
    {"tr", Tag::Tr},
    {"track", Tag::Track},
    {"tt", Tag::Tt},
    {"u", Tag::U},
    {"ul", Tag::Ul},
    {"var", Tag::Var},
    {"wbr", Tag::Wbr},
    {"xmp", Tag::Xmp},
};

} // namespace

// Matches exact lower-case names only: "div" is found, "DIV" gives Tag::Other, so a caller must
// fold case first.
Tag TagOf(std::string_view name) {
    // The names by length and first letter, so that a name is compared with one or two.
    constexpr size_t kLongest = 16;
    // Built once, on the first call; the language makes other threads wait until it is done. The
    // views kept in it point at string literals, which outlive it.
    static const auto kBuckets = [] {
        std::array<std::array<std::vector<std::pair<std::string_view, Tag>>, 26>, kLongest> out;
        // Nothing here checks the indexes: a name added to the table must be non-empty, start with
        // a to z and have at most 15 bytes, or this writes outside the arrays. "h1" goes to
        // [2][7], along with "h2" to "h6" and "hr".
        for (const auto& e : kTags)
            out[e.first.size()][size_t(e.first[0] - 'a')].push_back(e);
        return out;
    }();
    // The empty test must come before name[0] is read. The others keep both indexes in range:
    // length below 16, letter 0 to 25.
    if (name.empty() || name.size() >= kLongest || name[0] < 'a' || name[0] > 'z')
        return Tag::Other;
    // Names in a bucket agree only in length and first letter, so the whole name is still
    // compared: "dd", "dl" and "dt" share one.
    for (const auto& [n, tag] : kBuckets[name.size()][size_t(name[0] - 'a')])
        if (n == name)
            return tag;
    // A custom name such as "my-tag" ends here, after failing against "mglyph" in its bucket.
    return Tag::Other;
}
