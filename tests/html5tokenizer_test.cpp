// The page reader's tokenizer against every case of the html5lib project's tokenizer tests
// (../shared/html5lib-tests/tokenizer/*.test beside the project's root). Parse errors are not
// compared: the reader reports none.
//
// Cases left out, with the reason:
// - an input or output holding a lone surrogate (\uD800-\uDFFF): the reader reads bytes, and
//   UTF-8 cannot hold one, so the case cannot be given to it.

#include "check/htmltokenizer.h"

#include "site/utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path TestsFolder() {
    // The ".." stays in the path as written; the test tidies it only for its skip message.
    return fs::path(TAVISK_SOURCE_DIR) / ".." / "shared" / "html5lib-tests";
}

// "\\uHHHH" sequences of a doubleEscaped case as UTF-8; false for a lone surrogate.
bool Unescape(std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs six characters, so a backslash with fewer than five after it, or one not
        // followed by "u", is copied through as it stands.
        if (s[i] != '\\' || i + 5 >= s.size() || s[i + 1] != 'u') {
            out += s[i];
            continue;
        }
        uint32_t cp = std::stoul(s.substr(i + 2, 4), nullptr, 16);
        // Leaves i on the last hex digit; the loop's ++i then steps past the escape.
        i += 5;
        if (cp >= 0xD800 && cp <= 0xDBFF && s.compare(i + 1, 2, "\\u") == 0) {
            uint32_t low = std::stoul(s.substr(i + 3, 4), nullptr, 16);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, uint32_t(cp)); // lone surrogates were refused above
    }
    // The argument is replaced only on success; a refused string keeps its escapes.
    s = std::move(out);
    return true;
}

// True when the UTF-8 the JSON reader made holds an encoded surrogate.
bool HoldsSurrogate(const std::string& s) {
    // U+D800 to U+DFFF would encode as 0xED followed by 0xA0 to 0xBF, which the 0xE0 mask picks
    // out; U+D7FF, with 0x9F as its second byte, does not match. Writing i + 1 < size keeps the
    // bound from wrapping on an empty string.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xED &&
            (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0)
            return true;
    return false;
}

HtmlTokenizer::State StateNamed(const std::string& name) {
    if (name == "PLAINTEXT state")
        return HtmlTokenizer::State::PlainText;
    if (name == "RCDATA state")
        return HtmlTokenizer::State::RcData;
    if (name == "RAWTEXT state")
        return HtmlTokenizer::State::RawText;
    if (name == "Script data state")
        return HtmlTokenizer::State::ScriptData;
    if (name == "CDATA section state")
        return HtmlTokenizer::State::CdataSection;
    // "Data state" has no branch of its own and lands here, as does any other name.
    return HtmlTokenizer::State::Data;
}

// The tokens in the suite's form, adjacent characters joined.
json Tokenize(const std::string& input, HtmlTokenizer::State state, const std::string& last) {
    HtmlTokenizer tokenizer(input);
    tokenizer.SetState(state);
    tokenizer.SetLastStartTag(last);
    // An explicit array, so that input without tokens gives [] as in Expected, and not null.
    json out = json::array();
    std::string text;
    auto flush = [&] {
        if (!text.empty())
            out.push_back({"Character", text});
        text.clear();
    };
    HtmlToken t;
    for (tokenizer.Next(t); t.kind != HtmlTokenKind::Eof; tokenizer.Next(t)) {
        // Text tokens carry offsets into input, not characters. Their decoded text gathers in one
        // string until another kind of token arrives, so "a" then "b" becomes a single
        // ["Character", "ab"].
        if (t.kind == HtmlTokenKind::Text) {
            DecodeHtmlText(std::string_view(input).substr(t.begin, t.end - t.begin), t.textMode,
                           text);
            continue;
        }
        flush();
        switch (t.kind) {
        case HtmlTokenKind::StartTag: {
            // JSON objects compare by key, so the order of the attributes does not matter.
            json attrs = json::object();
            for (const HtmlAttribute& a : t.attrs)
                attrs[a.name] =
                    DecodeHtmlText(std::string_view(input).substr(a.begin, a.end - a.begin),
                                   HtmlTextMode::Attribute);
            json tag = {"StartTag", t.name, attrs};
            // The fourth element is present only when true; a trailing false would make the arrays
            // unequal.
            if (t.selfClosing)
                tag.push_back(true);
            out.push_back(tag);
            // From here on this tag's name replaces the one the case supplied.
            tokenizer.SetLastStartTag(t.name);
            break;
        }
        case HtmlTokenKind::EndTag:
            out.push_back({"EndTag", t.name});
            break;
        case HtmlTokenKind::Comment:
            out.push_back({"Comment", t.data});
            break;
        case HtmlTokenKind::Doctype:
            // A missing name or identifier is null, which differs from an empty string. The last
            // element is the inverse of forceQuirks.
            out.push_back({"DOCTYPE", t.hasName ? json(t.name) : json(nullptr),
                           t.hasPublic ? json(t.publicId) : json(nullptr),
                           t.hasSystem ? json(t.systemId) : json(nullptr), !t.forceQuirks});
            break;
        default:
            break;
        }
    }
    // The loop ends at Eof without flushing, so text at the end of the input is added here.
    flush();
    return out;
}

// The expected tokens, adjacent characters joined as the reader joins them.
json Expected(const json& output, bool doubleEscaped, bool& usable) {
    // usable is only ever turned from true to false here, so a refusal of the input by the caller
    // stands. Each token is copied before its strings are rewritten, leaving the suite's own data
    // unchanged.
    json out = json::array();
    for (json token : output) {
        if (doubleEscaped) {
            for (json& part : token)
                if (part.is_string()) {
                    std::string s = part.get<std::string>();
                    // Once one string is refused the rest stay escaped, which is harmless because
                    // the caller drops the whole case.
                    usable = usable && Unescape(s);
                    part = s;
                } else if (part.is_object()) {
                    for (auto& [key, value] : part.items()) {
                        std::string s = value.get<std::string>();
                        usable = usable && Unescape(s);
                        value = s;
                    }
                }
        }
        if (token[0] == "Character" && !out.empty() && out.back()[0] == "Character")
            out.back()[1] = out.back()[1].get<std::string>() + token[1].get<std::string>();
        else
            out.push_back(token);
    }
    return out;
}

} // namespace

TEST(Html5Tokenizer, EveryCaseOfTheSuite) {
    fs::path folder = TestsFolder() / "tokenizer";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no " << folder.lexically_normal() << " (a clone on its own)";
    size_t run = 0, left = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
        if (file.path().extension() != ".test")
            continue;
        std::ifstream in(file.path());
        // Exceptions are on and comments are not accepted, so a malformed file throws instead of
        // being passed over.
        json suite = json::parse(in, nullptr, true, false);
        for (const json& test : suite.value("tests", json::array())) {
            std::string input = test["input"];
            bool doubleEscaped = test.value("doubleEscaped", false);
            // Unescape rewrites input in place, so this has to come before Tokenize is given it.
            bool usable = !HoldsSurrogate(input) && (!doubleEscaped || Unescape(input));
            json expected = Expected(test["output"], doubleEscaped, usable);
            if (!usable || HoldsSurrogate(expected.dump())) {
                ++left;
                continue;
            }
            // A case naming several states runs once in each and counts that often in run, while a
            // case left out counts once in left.
            json states = test.value("initialStates", json::array({"Data state"}));
            for (const json& state : states) {
                ++run;
                json got = Tokenize(input, StateNamed(state), test.value("lastStartTag", ""));
                EXPECT_EQ(got, expected)
                    << file.path().filename() << ": " << test["description"] << " in " << state;
            }
        }
    }
    // Without this bound, a folder holding no cases would pass with nothing compared.
    EXPECT_GT(run, 6000u);
    EXPECT_LT(left, 100u); // only the lone surrogates
}
