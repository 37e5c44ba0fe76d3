#pragma once

// Every reference a browser would follow or load from one page, found with libxml2's HTML
// parser fed in chunks: href, src, every srcset candidate, action, background, poster, data,
// the refresh target of a meta tag, url() in style attributes and style elements. A base
// element's href is kept for the references after it. Also the page's anchor names (id
// attributes and a name), so that fragments can be checked.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct PageRef {
    std::string text;         // as written in the page, references decoded as a browser does
    int line;                 // 1-based line of the element that holds it
    std::string base;         // the base href in force for it, or empty
    bool emptySource = false; // src="", which a browser resolves to the page itself
    // The target opens as a document of its own (a link, a frame, an object, an embed, an SVG
    // <use>), where it loads what it refers to; an image or a background loads nothing more.
    bool opens = false;
    // 1-based, in the stored bytes of its line, of the "<" of the element that holds it (in a
    // style sheet or style element: of the CSS token); 0 when not known. A UTF-16 page counts
    // its stored bytes too, two for each code unit, its byte order mark on the first line, as
    // a UTF-8 page's mark counts there: the same column in the same file for every encoding.
    int column = 0;
};

struct PageRefs {
    std::vector<PageRef> refs;
    std::set<std::string> anchors;
    // usemap="#name" where the page has no <map> of that name or id: the image map does
    // nothing. `text` is the usemap value as written.
    std::vector<PageRef> missingMaps;
    // Markup that hides the rest of the page in a browser, such as a self-closed <iframe/>:
    // a browser reads on as the element's text to its end tag. `text` shows the tag.
    std::vector<PageRef> hidingMarkup;
};

PageRefs CollectPageRefs(std::string_view html);

// The same, for a page read piece by piece, so that it is never held whole.
class PageParser {
public:
    PageParser();
    ~PageParser();
    PageParser(const PageParser&) = delete;
    PageParser& operator=(const PageParser&) = delete;

    void Feed(std::string_view text);
    PageRefs Finish(); // once, after the last piece

private:
    struct State;
    std::unique_ptr<State> m_state;
};
