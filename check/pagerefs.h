#pragma once

// Every reference a browser would follow or load from one page, read by the page reader
// (check/htmltokenizer.h, check/htmltree.h) as a browser reads it: the elements and attributes
// of the table of what loads (check/loadtable.h) that are in the document, every srcset and
// imagesrcset candidate, the refresh target of a meta tag, url() in style attributes and style
// elements, the document of an iframe's srcdoc. The first base element's href is kept for every
// reference. Also the page's anchor names (ids and <a name>), so that fragments can be checked.
// Each reference carries where it stands in the stored bytes, so that a repair rewrites those.

#include <cstddef>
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
    // The reference as stored: [begin, end) of the page's bytes, blanks around it left out.
    size_t begin = 0, end = 0;
    // Why those bytes cannot be rewritten as they stand (an entity in them, say); null when
    // they can.
    const char* stuck = nullptr;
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
    // The first <base href>, where it stands; its text empty when there is none.
    PageRef base{{}, 0, {}, false, false, 0, 0, 0, nullptr};
    // The text of each script element, at its tag's place, when asked for (the repairs look
    // in it for names they cannot rewrite).
    std::vector<PageRef> scripts;
};

// The references of a page, from its stored bytes; `scripts`: with the scripts' text.
PageRefs CollectPageRefs(std::string_view stored, bool scripts = false);

// The same, for a page handed over piece by piece.
class PageParser {
public:
    PageParser();
    PageParser(const PageParser&) = delete;
    PageParser& operator=(const PageParser&) = delete;
    void Feed(std::string_view text) { m_stored.append(text); }
    // Once, after the last piece; with `xmlError`, the page is read as XML
    // (check/xmlrefs.h), and where it is not well-formed is told there.
    PageRefs Finish(std::string* xmlError = nullptr);

private:
    std::string& m_stored; // the thread's page buffer: one parser at a time on a thread
};
