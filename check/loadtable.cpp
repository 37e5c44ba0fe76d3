/*
 * Answers whether an attribute of an element makes a browser load or link to something, and how. A
 * lookup first drops most attribute names by length and first letter, then goes to the group of
 * rules for that attribute and takes the first one whose namespace and element fit. The groups are
 * built from the constant table on the first lookup that gets past the filter, and are only read
 * afterwards.
 */
#include "check/loadtable.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr HtmlNs kHtml = HtmlNs::Html, kSvg = HtmlNs::Svg, kMath = HtmlNs::MathMl;

// The arguments fill LoadRule by position, so their order must follow its fields; `opens` and
// `source` are both bool, and swapping them would still compile.
constexpr LoadRule Rule(HtmlNs ns, std::string_view element, std::string_view attribute, Load load,
                        bool opens = false, bool source = false, std::string_view when = {},
                        std::string_view whenValue = {}) {
    return {ns, element, attribute, load, opens, source, when, whenValue};
}

// Rules for one element come before those for every element ("*").
constexpr LoadRule kLoads[] = {
    Rule(kHtml, "a", "href", Load::Url, true),
    Rule(kHtml, "a", "name", Load::AnchorName),
    Rule(kHtml, "area", "href", Load::Url, true),
    Rule(kHtml, "link", "href", Load::Url),
    Rule(kHtml, "link", "imagesrcset", Load::Srcset, false, false, "rel", "preload"),
    Rule(kHtml, "base", "href", Load::Base),
    Rule(kHtml, "img", "src", Load::Url, false, true),
    Rule(kHtml, "img", "srcset", Load::Srcset),
    Rule(kHtml, "img", "usemap", Load::UseMap),
    Rule(kHtml, "source", "src", Load::Url, false, true),
    Rule(kHtml, "source", "srcset", Load::Srcset),
    Rule(kHtml, "iframe", "src", Load::Url, true, true),
    Rule(kHtml, "iframe", "srcdoc", Load::Srcdoc),
    Rule(kHtml, "frame", "src", Load::Url, true, true),
    Rule(kHtml, "embed", "src", Load::Url, true, true),
    Rule(kHtml, "object", "data", Load::Url, true),
    Rule(kHtml, "script", "src", Load::Url, false, true),
    Rule(kHtml, "video", "src", Load::Url, false, true),
    Rule(kHtml, "video", "poster", Load::Url),
    Rule(kHtml, "audio", "src", Load::Url, false, true),
    Rule(kHtml, "track", "src", Load::Url, false, true),
    Rule(kHtml, "input", "src", Load::Url, false, true, "type", "image"),
    Rule(kHtml, "input", "formaction", Load::Url),
    Rule(kHtml, "button", "formaction", Load::Url),
    Rule(kHtml, "form", "action", Load::Url),
    Rule(kHtml, "body", "background", Load::Url),
    Rule(kHtml, "table", "background", Load::Url),
    Rule(kHtml, "thead", "background", Load::Url),
    Rule(kHtml, "tbody", "background", Load::Url),
    Rule(kHtml, "tfoot", "background", Load::Url),
    Rule(kHtml, "tr", "background", Load::Url),
    Rule(kHtml, "td", "background", Load::Url),
    Rule(kHtml, "th", "background", Load::Url),
    Rule(kHtml, "meta", "content", Load::Refresh, false, false, "http-equiv", "refresh"),
    Rule(kHtml, "map", "name", Load::MapName),
    Rule(kHtml, "*", "id", Load::Id),
    Rule(kHtml, "*", "style", Load::Style),
    Rule(kSvg, "a", "href", Load::Url, true),
    Rule(kSvg, "a", "xlink:href", Load::Url, true),
    Rule(kSvg, "use", "href", Load::Url, true),
    Rule(kSvg, "use", "xlink:href", Load::Url, true),
    Rule(kSvg, "*", "href", Load::Url),
    Rule(kSvg, "*", "xlink:href", Load::Url),
    Rule(kSvg, "*", "id", Load::Id),
    Rule(kSvg, "*", "style", Load::Style),
    Rule(kMath, "*", "id", Load::Id),
    Rule(kMath, "*", "style", Load::Style),
};

// Most attributes load nothing: those are told by their name's length and first letter.
bool MayLoad(std::string_view a) {
    // Each attribute named in kLoads must pass here, or its rules are never reached: "xlink:href"
    // has 10 characters and passes by its 'x'. A wrong yes, such as "height" failing but "hook"
    // passing, costs only a search that ends in null.
    switch (a.size()) {
    case 2:
        return a == "id";
    case 3:
        return a == "src";
    case 4:
        return a[0] == 'h' || a[0] == 'n' || a[0] == 'd';
    case 5:
        return a[0] == 's';
    case 6:
        return a[0] == 's' || a[0] == 'u' || a[0] == 'p' || a[0] == 'a';
    case 7:
        return a[0] == 'c';
    case 10:
        return a[0] == 'f' || a[0] == 'b' || a[0] == 'x';
    case 11:
        return a[0] == 'i';
    default:
        return false;
    }
}

} // namespace

const LoadRule* FindLoadRule(HtmlNs ns, std::string_view element, std::string_view attribute) {
    if (!MayLoad(attribute))
        return nullptr;
    // The rules of each attribute, in the table's order.
    static const auto kByAttribute = [] {
        // Built once, even when several threads make the first call, since a function's static is
        // initialized under a lock.
        std::vector<std::pair<std::string_view, std::vector<const LoadRule*>>> out;
        for (const LoadRule& r : kLoads) {
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const auto& e) { return e.first == r.attribute; });
            if (it == out.end())
                it = out.insert(out.end(), {r.attribute, {}});
            // The pointer stays valid for the whole run because kLoads is static; callers receive
            // this same pointer.
            it->second.push_back(&r);
        }
        return out;
    }();
    for (const auto& [name, rules] : kByAttribute) {
        if (name != attribute)
            continue;
        // The first match wins, so an svg "a" with "href" gets its own rule, which opens a
        // document, and not the "*" rule further down. `when` is not tested here: "src" of any
        // html input returns the rule that holds only for type "image", and the caller has to
        // check that condition.
        for (const LoadRule* r : rules)
            if (r->ns == ns && (r->element == element || r->element == "*"))
                return r;
        // Each attribute has a single group, so no later one can match; "href" on a MathML element
        // ends here.
        return nullptr;
    }
    return nullptr;
}
