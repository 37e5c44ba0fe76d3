/*
 * Scans stored bytes for the values that refer to other files and pairs them with the references a
 * parser already reported, giving a byte range for each reference. FindInPage walks the tags,
 * AddTag hands attribute values to the reader for their syntax, and these append to one list of
 * Found in page order. Match then joins that list to the parsed one by position, or by text when
 * the counts differ. The scan must therefore add and leave out entries just as the parser does,
 * since one extra or lost entry ends the pairing by position. Nothing is kept between calls.
 */
#include "check/refspans.h"

#include "check/charrefs.h"
#include "check/cssrefs.h"
#include "check/htmlinput.h"
#include "site/paths.h"

#include <algorithm>
#include <cstring>

namespace {

// A value found in the stored bytes, before it is matched with a parsed reference.
struct Found {
    // Half open, and counted from the start of the whole stored text once in the list; CssValueAt
    // alone returns offsets within the CSS it was given.
    size_t begin, end;
    // Reason the range can't be rewritten, copied into the RefSpan by Match; empty while no
    // obstacle is known.
    std::string stuck;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII letters only, whatever the locale: a "<" opens a start tag only before one of these.
bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// [b, e) without the white space around it.
void TrimRange(std::string_view s, size_t& b, size_t& e) {
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
}

// A value that is empty or all white space adds no entry.
void AddRange(std::vector<Found>& out, std::string_view s, size_t b, size_t e) {
    TrimRange(s, b, e);
    if (b < e)
        out.push_back({b, e, {}});
}

// The value inside a CSS token that starts at `at`: a string, or url( with or without quotes.
Found CssValueAt(std::string_view s, size_t at) {
    size_t i = at;
    if (i < s.size() && s[i] != '"' && s[i] != '\'') {
        // The length is tested first so that a token cut off near the end of the text isn't
        // compared as "url(".
        if (s.size() - i >= 4 && EqualsIgnoreAsciiCase(s.substr(i, 4), "url("))
            i += 4;
        while (i < s.size() && IsSpace(s[i]))
            ++i;
    }
    if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        size_t close = s.find(s[i], i + 1);
        if (close == std::string_view::npos)
            close = s.size();
        return {i + 1, close, {}};
    }
    size_t e = i;
    while (e < s.size() && !IsSpace(s[e]) && s[e] != ')')
        ++e;
    return {i, e, {}};
}

// The CSS references of `css`, which starts at `offset` in the stored bytes.
void AddCss(std::vector<Found>& out, std::string_view s, size_t offset, size_t size, bool imports) {
    std::string_view css = s.substr(offset, size);
    for (const CssRef& r : CssRefs(css, imports)) {
        Found f = CssValueAt(css, r.offset);
        // From here the range counts in `s`, the whole stored text, as Match expects. The entry is
        // added even if it is empty, so there is one for every CssRef.
        f.begin += offset;
        f.end += offset;
        TrimRange(s, f.begin, f.end);
        if (s.substr(f.begin, f.end - f.begin).find('\\') != std::string_view::npos)
            f.stuck = "a CSS escape in the stored form";
        out.push_back(std::move(f));
    }
}

// "a.png 1x, b.png 2x": the first word of every candidate, as the parser's reader splits it.
void AddSrcset(std::vector<Found>& out, std::string_view s, size_t b, size_t e) {
    size_t i = b;
    while (i < e) {
        while (i < e && (IsSpace(s[i]) || s[i] == ','))
            ++i;
        if (i >= e)
            break;
        size_t end = i;
        // Only white space ends the word, so a comma inside a URL stays part of it; commas at its
        // end are taken off below.
        while (end < e && !IsSpace(s[end]))
            ++end;
        size_t wordEnd = end;
        while (wordEnd > i && s[wordEnd - 1] == ',')
            --wordEnd;
        AddRange(out, s, i, wordEnd);
        // Skips the descriptor. In "a.png 1x, b.png 2x" the first word is [0, 5), the comma is at
        // 8, and the next candidate is read from 9. The search is cut at `e` so that it can't run
        // past the attribute.
        size_t comma = s.substr(0, e).find(',', end);
        i = comma == std::string_view::npos ? e : comma + 1;
    }
}

// content="5; url=next.htm"
void AddRefresh(std::vector<Found>& out, std::string_view s, size_t b, size_t e) {
    // Lowering ASCII letters keeps the length, so a position in the copy is also a position in the
    // value. With b = 100 and "5; url=next.htm", "=" is at 6 and the range becomes [107, 115).
    std::string lower(s.substr(b, e - b));
    ToLowerAscii(lower);
    size_t at = lower.find("url");
    size_t eq = at == std::string::npos ? at : lower.find('=', at);
    if (eq == std::string::npos)
        return;
    size_t vb = b + eq + 1, ve = e;
    TrimRange(s, vb, ve);
    // Quotes are dropped only as a pair; a single one stays in the range.
    if (ve - vb >= 2 && (s[vb] == '\'' || s[vb] == '"') && s[ve - 1] == s[vb])
        ++vb, --ve;
    AddRange(out, s, vb, ve);
}

bool IsUrlAttribute(const std::string& element, const std::string& attr) {
    for (const char* a : {"href", "src", "action", "background", "poster", "xlink:href"})
        if (attr == a)
            return true;
    // "data" is a URL on an object only; the names above count on every element.
    return attr == "data" && element == "object";
}

// The references of one start tag, in the order the parser's reader takes them.
void AddTag(std::vector<Found>& out, std::string_view s, const std::string& element,
            const std::vector<TagAttribute>& attrs) {
    bool meta = element == "meta", refresh = false;
    // An iframe that has a srcdoc never asks for its src: no reference, as for the check.
    bool srcdoc = element == "iframe" && std::any_of(attrs.begin(), attrs.end(), [](const auto& a) {
                      return a.name == "srcdoc";
                  });
    const TagAttribute* content = nullptr;
    for (const TagAttribute& a : attrs) {
        std::string_view value = s.substr(a.begin, a.end - a.begin);
        // Entries from here on come from this attribute, so the entity mark below reaches them and
        // no earlier ones.
        size_t before = out.size();
        // Anchor names, a base's href and the src beside a srcdoc are not in the parser's list of
        // references, so an entry for them would put the two lists out of step.
        if (a.name == "id" || (a.name == "name" && element == "a") ||
            (a.name == "href" && element == "base") || (srcdoc && a.name == "src"))
            continue;
        if (a.name == "srcdoc" && element == "iframe") {
            // The references of the document it holds, each in place, so that the lists keep
            // in step; their stored form is markup inside a value, which is left as it is.
            size_t n = CollectPageRefs(DecodeAttributeValue(value)).refs.size();
            // All n entries share the range of the whole srcdoc value. The `continue` passes over
            // the entity check, so this reason is kept.
            out.insert(out.end(), n, Found{a.begin, a.end, "inside an iframe's srcdoc"});
            continue;
        }
        if (a.name == "srcset")
            AddSrcset(out, s, a.begin, a.end);
        else if (a.name == "style")
            AddCss(out, s, a.begin, a.end - a.begin, false);
        else if (meta && a.name == "http-equiv") {
            size_t b = a.begin, e = a.end;
            TrimRange(s, b, e);
            // Only noted here, because content may stand before http-equiv in the tag; the target
            // is read after the loop, when both are known.
            refresh = EqualsIgnoreAsciiCase(s.substr(b, e - b), "refresh");
        } else if (meta && a.name == "content")
            content = &a;
        else if (IsUrlAttribute(element, a.name))
            AddRange(out, s, a.begin, a.end);
        // One "&" anywhere in the value marks all its entries, even a srcset candidate that has
        // none itself.
        if (value.find('&') != std::string_view::npos)
            for (size_t k = before; k < out.size(); ++k)
                out[k].stuck = "an entity in the stored form";
    }
    if (refresh && content) {
        size_t before = out.size();
        AddRefresh(out, s, content->begin, content->end);
        if (s.substr(content->begin, content->end - content->begin).find('&') !=
            std::string_view::npos)
            for (size_t k = before; k < out.size(); ++k)
                out[k].stuck = "an entity in the stored form";
    }
}

// Where the raw text of `element` ends: its end tag, in any case.
size_t RawTextEnd(std::string_view s, size_t from, const std::string& element) {
    // No end tag closes plaintext: the rest of the page is its text.
    if (element == "plaintext")
        return s.size();
    std::string close = "</" + element;
    for (size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2))
        if (s.size() - i >= close.size() && EqualsIgnoreAsciiCase(s.substr(i, close.size()), close))
            return i;
    return s.size();
}

std::vector<Found> FindInPage(std::string_view s) {
    std::vector<Found> out;
    size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        if (s.substr(i, 4) == "<!--") {
            // "<!-->" and "<!--->" end where they begin; "--!>" ends one too
            size_t e = std::min(s.find("-->", i + 2), s.find("--!>", i + 4));
            i = e == std::string_view::npos ? s.size() : e + (s[e + 2] == '!' ? 4 : 3);
            continue;
        }
        if (i + 1 >= s.size() || !IsAlpha(s[i + 1])) {
            bool markup = s[i + 1] == '!' || s[i + 1] == '?' || s[i + 1] == '/';
            // End tags, declarations and "<?" are skipped to their ">"; any other "<", as in "a <
            // b", is plain text and is passed alone.
            size_t e = markup ? s.find('>', i) : i + 1;
            i = e == std::string_view::npos ? s.size() : e + (markup ? 1 : 0);
            continue;
        }
        size_t n = i + 1;
        while (n < s.size() && !IsSpace(s[n]) && s[n] != '/' && s[n] != '>')
            ++n;
        std::string element(s.substr(i + 1, n - i - 1));
        ToLowerAscii(element);
        std::vector<TagAttribute> attrs;
        // Reading attributes also finds the end of the tag, so a ">" inside a quoted value doesn't
        // end it.
        i = ReadAttributes(s, n, attrs);
        AddTag(out, s, element, attrs);
        if (HoldsRawText(element)) {
            size_t end = RawTextEnd(s, i, element);
            if (element == "style")
                AddCss(out, s, i, end - i, true);
            // Resumes at the "</" of the end tag, so a "<" within the raw text starts no tag.
            i = end;
        }
    }
    return out;
}

bool SameText(std::string_view stored, const std::string& parsed) {
    // The parsed text is UTF-8, so a stored Latin-1 page matches only after conversion; plain
    // ASCII matches at once.
    return stored == parsed || Latin1ToUtf8(stored) == parsed;
}

// Pairs the values found with the references parsed: in step when both lists agree in length,
// else each reference with the next value that reads the same.
std::vector<RefSpan> Match(std::string_view s, const std::vector<Found>& found,
                           const PageRefs& refs) {
    std::vector<RefSpan> out(refs.refs.size());
    bool inStep = found.size() == refs.refs.size();
    size_t k = 0;
    for (size_t r = 0; r < refs.refs.size(); ++r) {
        const std::string& text = refs.refs[r].text;
        size_t at = k;
        // Skips found values the parser didn't report: with a, b, c found and a, c parsed, c
        // passes over b. If nothing matches, `k` stays put, so later references still search from
        // the same place.
        if (!inStep)
            while (at < found.size() &&
                   !SameText(s.substr(found[at].begin, found[at].end - found[at].begin), text))
                ++at;
        if (at >= found.size()) {
            out[r].stuck = "not found in the stored page";
            continue;
        }
        const Found& f = found[at];
        k = at + 1;
        out[r].begin = f.begin;
        out[r].end = f.end;
        out[r].stuck = f.stuck;
        // Pairing by position doesn't compare texts, so this keeps a pair that only happens to
        // line up from being rewritten. An earlier reason, such as an entity, is kept.
        if (out[r].stuck.empty() && !SameText(s.substr(f.begin, f.end - f.begin), text))
            out[r].stuck = "the stored form differs from the reference";
    }
    return out;
}

} // namespace

size_t ReadAttributes(std::string_view s, size_t i, std::vector<TagAttribute>& attrs) {
    for (;;) {
        while (i < s.size() && (IsSpace(s[i]) || s[i] == '/'))
            ++i;
        if (i >= s.size())
            return i;
        if (s[i] == '>')
            return i + 1;
        // The first character joins the name whatever it is, even "=", so each round moves on.
        size_t n = i++;
        while (i < s.size() && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=')
            ++i;
        TagAttribute a;
        a.name = std::string(s.substr(n, i - n));
        ToLowerAscii(a.name);
        // A second index looks past white space for "="; if there is none, `i` still stands at the
        // end of the name and the next word is read as another attribute.
        size_t j = i;
        while (j < s.size() && IsSpace(s[j]))
            ++j;
        if (j < s.size() && s[j] == '=') {
            ++j;
            while (j < s.size() && IsSpace(s[j]))
                ++j;
            if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
                size_t close = s.find(s[j], j + 1);
                if (close == std::string_view::npos)
                    close = s.size();
                a.begin = j + 1, a.end = close;
                i = close + 1;
            } else {
                a.begin = j;
                // A "/" doesn't end an unquoted value: href=a/b> gives a/b.
                while (j < s.size() && !IsSpace(s[j]) && s[j] != '>')
                    ++j;
                a.end = i = j;
            }
        } else
            a.begin = a.end = i;
        bool repeat = false; // a repeated attribute is dropped, as the parser does
        for (const TagAttribute& b : attrs)
            repeat = repeat || b.name == a.name;
        if (!repeat)
            attrs.push_back(std::move(a));
    }
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80)
            out += char(c);
        else {
            // Two bytes cover all of 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<RefSpan> LocatePageRefs(std::string_view stored, const PageRefs& refs) {
    return Match(stored, FindInPage(stored), refs);
}

std::vector<RefSpan> LocateSheetRefs(std::string_view stored, const PageRefs& refs) {
    std::vector<Found> found;
    // The whole text is read as one style sheet, with imports included as for a style element; a
    // style attribute is read without them.
    AddCss(found, stored, 0, stored.size(), true);
    return Match(stored, found, refs);
}
