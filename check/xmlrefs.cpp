#include "check/xmlrefs.h"

#include "check/namedrefs.h"
#include "check/refcollector.h"
#include "site/paths.h"
#include "site/utf8.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <memory>

namespace {

constexpr const char* kXhtml = "http://www.w3.org/1999/xhtml";
constexpr const char* kSvg = "http://www.w3.org/2000/svg";
constexpr const char* kMathMl = "http://www.w3.org/1998/Math/MathML";

// libxml2 tells which elements there are, in which namespace, and where the document stops;
// the page reader's tokenizer, in step with it over the same text, where each tag and value
// stands.
class XmlReader {
public:
    XmlReader(PageBytes& bytes, RefCollector& sink) : m_tok(bytes.Text()), m_sink(sink) {
        m_tok.AllowCdata(true);
    }

    void Start(const char* localName, const char* uri) {
        if (!NextStartTag())
            return;
        HtmlNs ns = HtmlNs::Html;
        bool known = uri && (std::strcmp(uri, kXhtml) == 0 || std::strcmp(uri, kSvg) == 0 ||
                             std::strcmp(uri, kMathMl) == 0);
        if (known && std::strcmp(uri, kSvg) == 0)
            ns = HtmlNs::Svg;
        else if (known && std::strcmp(uri, kMathMl) == 0)
            ns = HtmlNs::MathMl;
        m_open.push_back(known ? localName : "");
        if (known)
            m_sink.Element(m_token, ns, localName);
        m_text = known && (m_open.back() == "style" || m_open.back() == "script");
        m_textIsStyle = m_open.back() == "style";
        if (m_token.selfClosing)
            End();
    }

    void End() {
        if (m_open.empty())
            return;
        // The text of a style or script element, up to its end tag.
        if (m_text && !m_token.selfClosing) {
            for (m_tok.Next(m_textToken); m_textToken.kind == HtmlTokenKind::Text ||
                                          m_textToken.kind == HtmlTokenKind::Comment;
                 m_tok.Next(m_textToken))
                if (m_textToken.kind == HtmlTokenKind::Text) {
                    if (m_textIsStyle)
                        m_sink.StyleText(m_textToken);
                    else
                        m_sink.ScriptText(m_textToken);
                }
        }
        m_text = false;
        m_token.selfClosing = false;
        m_open.pop_back();
    }

private:
    // The tokenizer's next start tag, which is the one libxml2 reports.
    bool NextStartTag() {
        for (m_tok.Next(m_token); m_token.kind != HtmlTokenKind::Eof; m_tok.Next(m_token))
            if (m_token.kind == HtmlTokenKind::StartTag)
                return true;
        return false;
    }

    HtmlTokenizer m_tok;
    RefCollector& m_sink;
    HtmlToken m_token, m_textToken;
    std::vector<std::string> m_open;
    bool m_text = false, m_textIsStyle = false;
};

struct Context {
    XmlReader* reader;
    xmlParserCtxtPtr ctxt = nullptr;
    std::string error;
    bool xhtml = false; // the DOCTYPE names one of the XHTML DTDs
};

// The callbacks get the parser's context; ours rides along in it.
Context& Our(void* ctx) {
    return *static_cast<Context*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void InternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId,
                    const xmlChar* systemId) {
    xmlSAX2InternalSubset(ctx, name, externalId, systemId);
    std::string_view id = externalId ? reinterpret_cast<const char*>(externalId) : "";
    Our(ctx).xhtml =
        id.find("XHTML") != std::string_view::npos || id.find("MathML") != std::string_view::npos;
}

// An entity the document declares, or, in a page whose DOCTYPE names an XHTML DTD, one of
// HTML's named character references, as a browser supplies them for such pages.
xmlEntityPtr GetEntity(void* ctx, const xmlChar* name) {
    if (xmlEntityPtr e = xmlSAX2GetEntity(ctx, name))
        return e;
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (!Our(ctx).xhtml || !ctxt->myDoc || !ctxt->myDoc->intSubset)
        return nullptr;
    std::string semicolon = std::string(reinterpret_cast<const char*>(name)) + ";";
    const NamedReference* r = FindNamedReference(semicolon.substr(0, semicolon.size() - 1));
    if (!r)
        return nullptr;
    std::string text;
    AppendUtf8(text, r->first);
    if (r->second)
        AppendUtf8(text, r->second);
    return xmlAddDocEntity(ctxt->myDoc, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr,
                           reinterpret_cast<const xmlChar*>(text.c_str()));
}

void StartElement(void* ctx, const xmlChar* localName, const xmlChar* /*prefix*/,
                  const xmlChar* uri, int, const xmlChar**, int, int, const xmlChar**) {
    Our(ctx).reader->Start(reinterpret_cast<const char*>(localName),
                           reinterpret_cast<const char*>(uri));
}

void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Our(ctx).reader->End();
}

// The first error ends the document, as it ends a browser's reading of it.
void Error(void* ctx, xmlErrorPtr e) {
    Context* c = &Our(ctx);
    if (!e || e->level < XML_ERR_ERROR || !c->error.empty())
        return;
    std::string message = e->message ? e->message : "not well-formed";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    c->error = "not well-formed XML at line " + std::to_string(e->line) + ": " + message +
               "; a browser reads no further";
    if (c->ctxt)
        xmlStopParser(c->ctxt);
}

} // namespace

bool IsXmlPage(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string_view ext = std::string_view(path).substr(dot + 1);
    return EqualsIgnoreAsciiCase(ext, "xhtml") || EqualsIgnoreAsciiCase(ext, "svg");
}

PageRefs CollectXmlRefs(std::string_view stored, std::string& error, bool scripts) {
    PageBytes bytes(stored);
    PageRefs out;
    RefCollector collector(bytes, out, scripts);
    XmlReader reader(bytes, collector);
    Context c{&reader, nullptr, {}};
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = StartElement;
    sax.endElementNs = EndElement;
    sax.serror = Error;
    // The document node and its DTD only, for the entities it declares.
    sax.startDocument = xmlSAX2StartDocument;
    sax.internalSubset = InternalSubset;
    sax.entityDecl = xmlSAX2EntityDecl;
    sax.getEntity = GetEntity;
    auto free = [](xmlParserCtxtPtr p) {
        if (p->myDoc)
            xmlFreeDoc(p->myDoc);
        p->myDoc = nullptr;
        xmlFreeParserCtxt(p);
    };
    std::unique_ptr<xmlParserCtxt, decltype(free)> ctxt(
        xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr), free);
    if (!ctxt) {
        error = "not enough memory to read it";
        return out;
    }
    ctxt->_private = &c;
    c.ctxt = ctxt.get();
    // No network, no external entities or DTDs: the page's own bytes only.
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0; at < stored.size() && c.error.empty(); at += kPiece) {
        std::string_view piece = stored.substr(at, kPiece);
        xmlParseChunk(ctxt.get(), piece.data(), int(piece.size()), 0);
    }
    if (c.error.empty())
        xmlParseChunk(ctxt.get(), nullptr, 0, 1);
    collector.Finish();
    error = std::move(c.error);
    return out;
}
