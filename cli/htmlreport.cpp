/*
 * Builds the whole HTML report in memory and then writes it out in one go. WriteCheckHtml emits
 * the head, a table of counts and a section for each chosen report, in the order of kSections, and
 * ends with the findings grouped by page. The Page helper collects the markup in `html`, and its
 * section methods share Heading, Link and Referrers. A report's name from kReportNames serves as
 * its key in the chosen set, as its section's id and as the target of its link in the table, so
 * the three must stay the same.
 */
#include "cli/htmlreport.h"

#include "site/atomicfile.h"
#include "site/disk.h"
#include "site/utf8.h"
#include "sitemap/sitemapwriter.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <string_view>

namespace {

// More referrers than this are folded into a <details> element.
constexpr size_t kUnfoldedReferrers = 10;

// The page under construction. Add takes finished markup and appends it unescaped; anything from
// the site, such as paths, link text or messages, has to go through Text, Link or FileLink. `root`
// is a reference, so the caller's string must outlive the Page.
struct Page {
    const std::string& root;
    std::string html;

    void Add(std::string_view text) { html += text; }
    void Text(const std::string& bytes) { html += ShownHtml(bytes); }
    // Both arguments are escaped here, so callers pass them raw; escaping them beforehand would
    // show entities such as &amp; literally.
    void Link(const std::string& url, const std::string& shown) {
        html += "<a href=\"" + HtmlEscape(url) + "\">" + ShownHtml(shown) + "</a>";
    }
    void FileLink(const std::string& path) { Link(FileUrl(path), BelowRoot(path, root)); }

    // A long list of referrers is folded away, its count shown, so that the targets stay
    // readable one after the other.
    void Referrers(const std::vector<Referrer>& from) {
        // Ten referrers are still listed openly, eleven are folded. The same flag decides on the
        // closing tag below, so the two stay paired.
        bool fold = from.size() > kUnfoldedReferrers;
        if (fold)
            Add("<details><summary>" + std::to_string(from.size()) + " referrers</summary>\n");
        Add("<ul>\n");
        for (const Referrer& r : from) {
            Add("<li>");
            FileLink(r.page);
            Add("<span class=\"line\">:" + std::to_string(r.line) + "</span> <code>");
            Text(r.text);
            Add("</code></li>\n");
        }
        Add("</ul>\n");
        if (fold)
            Add("</details>\n");
    }

    // Leaves the section element open, also when the count is 0: whoever calls this must add the
    // closing tag.
    void Heading(const char* id, const char* title, size_t count) {
        Add(std::string("<section id=\"") + id + "\">\n<h2>" + title + " <span class=\"count\">" +
            std::to_string(count) + "</span></h2>\n");
        if (count == 0)
            Add("<p class=\"none\">None.</p>\n");
    }

    // How a group's targets are shown: as text (they do not exist), as a link to the file
    // that exists, or as a link to the address.
    enum class Targets { Text, Files, Addresses };

    // One block per target, in the order of the map, each with the places that refer to it.
    // `shown` changes only the heading of a block; the list of referrers is the same for all three
    // kinds.
    void Group(const char* id, const char* title, const ReferrerMap& group, Targets shown) {
        Heading(id, title, group.size());
        for (const auto& [target, from] : group) {
            Add("<div class=\"target\"><h3>");
            if (shown == Targets::Text)
                Text(BelowRoot(target, root));
            else if (shown == Targets::Files)
                Link(FileUrl(target.substr(0, target.rfind('#'))), BelowRoot(target, root));
            else if (target.compare(0, 2, "//") == 0) // the site's scheme, most likely https
                Link("https:" + target, target);
            else
                Link(target, target);
            Add("</h3>\n");
            Referrers(from);
            Add("</div>\n");
        }
        Add("</section>\n");
    }

    // Fetched addresses with what each answered, or the address it moved to.
    void Answers(const char* id, const char* title, const ReferrerMap& group, const SiteCheck& c,
                 bool moved) {
        Heading(id, title, group.size());
        for (const auto& [target, from] : group) {
            // A target without a recorded answer gets a default ExternalAnswer, so its block and
            // referrers are still written.
            auto it = c.externalAnswers.find(target);
            ExternalAnswer a = it == c.externalAnswers.end() ? ExternalAnswer{} : it->second;
            Add("<div class=\"target\"><h3>");
            Link(target, target);
            Add(" <span class=\"why\">");
            // A broken link shows its status and, if there is a final address, ", at " and that
            // address. A moved one leaves the status out and shows only where it went.
            if (!moved)
                Text(a.status);
            if (!a.finalUrl.empty()) {
                Add(moved ? "moved to: " : ", at ");
                Link(a.finalUrl, a.finalUrl);
            }
            Add("</span></h3>\n");
            Referrers(from);
            Add("</div>\n");
        }
        Add("</section>\n");
    }

    // Each entry pairs the target as referred to with the path found on disk and the referrers.
    // Only the path on disk becomes a link, as the target's own spelling matched no file exactly.
    void Case(const char* id, const char* title, const SiteCheck& c) {
        Heading(id, title, c.caseOnly.size());
        for (const auto& [target, found] : c.caseOnly) {
            Add("<div class=\"target\"><h3>");
            Text(BelowRoot(target, root));
            Add(" <span class=\"ondisk\">on disk: ");
            FileLink(found.first);
            Add("</span></h3>\n");
            Referrers(found.second);
            Add("</div>\n");
        }
        Add("</section>\n");
    }

    // The list element is written only when there are entries; for none, Heading has already put
    // "None." there.
    void Unreadable(const char* id, const char* title, const SiteCheck& c) {
        Heading(id, title, c.unreadable.size());
        if (!c.unreadable.empty()) {
            Add("<ul>\n");
            for (const auto& [path, why] : c.unreadable) {
                Add("<li>");
                FileLink(path);
                Add(" <span class=\"why\">");
                Text(why);
                Add("</span></li>\n");
            }
            Add("</ul>\n");
        }
        Add("</section>\n");
    }

    void Orphans(const char* id, const char* title, const SiteCheck& c) {
        Heading(id, title, c.orphans.size());
        // With no orphans the table is left out, but the section that Heading opened still has to
        // be closed.
        if (c.orphans.empty())
            return Add("</section>\n");
        Add("<table>\n<tr><th>File</th><th>Bytes</th><th>Linked only from orphans</th></tr>\n");
        for (const Orphan& o : c.orphans) {
            Add("<tr><td>");
            FileLink(o.path);
            Add("</td><td class=\"size\">" + std::to_string(o.size) + "</td><td>");
            for (size_t i = 0; i < o.from.size(); ++i) {
                Add(i ? ", " : "");
                FileLink(o.from[i]);
            }
            Add("</td></tr>\n");
        }
        Add("</table>\n</section>\n");
    }

    // Per referring page, what is wrong in it: line, report, target, reference as written.
    void ByPage(const SiteCheck& c, const ReportSet& reports) {
        // The map puts the pages in path order. The count in the heading is that of pages, not of
        // findings, and the id "pages" is what the link below the summary table points to.
        std::map<std::string, std::vector<PageFinding>> pages = FindingsByPage(c, reports);
        Heading("pages", "By page", pages.size());
        for (const auto& [path, found] : pages) {
            Add("<div class=\"page\"><h3>");
            FileLink(path);
            Add("</h3>\n<table>\n<tr><th>Line</th><th>Report</th><th>Target</th>"
                "<th>Reference</th></tr>\n");
            for (const PageFinding& f : found) {
                Add("<tr><td class=\"line\">" + std::to_string(f.line) + "</td><td>" +
                    ReportNameOf(f.report) + "</td><td>");
                Text(BelowRoot(f.target, root));
                Add("</td><td><code>");
                Text(f.text);
                Add("</code></td></tr>\n");
            }
            Add("</table>\n</div>\n");
        }
        Add("</section>\n");
    }
};

struct Section {
    Report report;
    const char* title;
};

// The page's sections in the order it shows them, each with its heading.
const Section kSections[] = {{Report::Broken, "Broken links"},
                             {Report::Anchors, "Missing anchors"},
                             {Report::Orphans, "Orphans"},
                             {Report::Case, "Found only without regard to case"},
                             {Report::External, "External addresses"},
                             {Report::ExternalBroken, "Broken external links"},
                             {Report::Redirected, "Moved for good"},
                             {Report::Local, "Works only on this machine"},
                             {Report::Markup, "Markup that hides the rest of the page"},
                             {Report::Unreadable, "Pages that could not be read"}};
// Stops the build when a report is added to kReportNames without a row here. Only the counts are
// compared, so the rows themselves must be kept in step by hand.
static_assert(std::size(kSections) == std::size(kReportNames));

// The name is looked up and not repeated in kSections, so that ids and chosen reports use one
// spelling.
const char* IdOf(Report report) {
    for (const auto& r : kReportNames)
        if (r.report == report)
            return r.name;
    return "";
}

// The class selectors match the class names written by Page's methods and the summary table;
// renaming one there without changing it here loses its styling.
const char kStyle[] =
    "body{font:15px/1.45 system-ui,sans-serif;margin:2em auto;max-width:60em;padding:0 1em;"
    "color:#222}\n"
    "h1{font-size:1.5em}h2{font-size:1.2em;border-bottom:1px solid #ccc;margin-top:2em}\n"
    "h3{font-size:1em;margin:1em 0 .2em}ul{margin:0;padding-left:1.5em}\n"
    ".count{background:#eee;border-radius:1em;padding:0 .6em;font-weight:normal}\n"
    ".summary td,.summary th,table td,table th{padding:.2em .8em;text-align:left}\n"
    ".summary .found td:last-child{color:#b00;font-weight:bold}\n"
    ".line,.ondisk,.none,.why{color:#666}code{background:#f4f4f4;padding:0 .2em}\n"
    ".size{text-align:right}table{border-collapse:collapse}tr:nth-child(even){background:#f8f8f8}"
    "\n"
    "summary{cursor:pointer;color:#444}.page table{margin-left:1.5em}\n";

} // namespace

// Works byte by byte, so a space becomes %20 and a UTF-8 "é" becomes %C3%A9. The slash is kept as
// the path separator, while "?", "#" and "%" are encoded, so that a browser takes them as part of
// the file name.
std::string FileUrl(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The byte must be unsigned: a negative char would make c >> 4 a negative index into kHex.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// Invalid bytes are first turned into plain ASCII, then the whole string is escaped once. A lone
// byte 0xE9 comes out as the four characters \xE9, and reading goes on at the next byte.
std::string ShownHtml(const std::string& bytes) {
    std::string valid;
    for (size_t i = 0; i < bytes.size();) {
        int n = Utf8SequenceAt(bytes, i);
        if (n <= 0) {
            char hex[8];
            // Without the cast, a char that is negative would be widened to an int and printed as
            // FFFFFFE9 instead of E9.
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(bytes[i]));
            valid += hex;
            ++i;
        } else {
            valid.append(bytes, i, size_t(n));
            i += size_t(n);
        }
    }
    return HtmlEscape(valid);
}

// Stops in the middle of the title, just before the root, so that it is the same in every report.
// After a change here, report pages written earlier no longer begin with it.
const char* const kCheckHtmlStart = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
                                    "charset=\"utf-8\">\n<title>Site check: ";

bool WriteCheckHtml(const SiteCheck& c, const std::string& root, const ReportSet& reports,
                    const std::string& path, std::string& error, const ReportSet* byPage) {
    Page page{root, {}};
    page.Add(kCheckHtmlStart);
    page.Text(root);
    page.Add(std::string("</title>\n<style>\n") + kStyle +
             "</style>\n</head>\n<body>\n<h1>"
             "Site check of <code>");
    page.Text(root);
    page.Add("</code></h1>\n<p>" + std::to_string(c.pages.size()) +
             " pages read.</p>\n<table class=\"summary\">\n");
    for (const auto& [report, title] : kSections) {
        const char* id = IdOf(report);
        // The same test stands in the loop that writes the sections, so every link in the summary
        // table has a section to lead to.
        if (!reports.count(id))
            continue;
        // Any count above zero marks the row "found", which kStyle uses to show the number in bold
        // red.
        size_t n = ReportSize(c, report);
        page.Add(std::string("<tr") + (n ? " class=\"found\"" : "") + "><td><a href=\"#" + id +
                 "\">" + title + "</a></td><td>" + std::to_string(n) + "</td></tr>\n");
    }
    page.Add("</table>\n<p><a href=\"#pages\">By page</a></p>\n");
    for (const auto& [report, title] : kSections) {
        const char* id = IdOf(report);
        if (!reports.count(id))
            continue;
        // There is no default: a new Report value needs its own case, or its row in the summary
        // table would link to a section that was never written.
        switch (report) {
        case Report::Broken:
            page.Group(id, title, c.broken, Page::Targets::Text);
            break;
        case Report::Anchors:
            page.Group(id, title, c.anchors, Page::Targets::Files);
            break;
        case Report::External:
            page.Group(id, title, c.external, Page::Targets::Addresses);
            break;
        case Report::ExternalBroken:
            page.Answers(id, title, c.externalBroken, c, false);
            break;
        case Report::Redirected:
            page.Answers(id, title, c.redirected, c, true);
            break;
        case Report::Local:
            page.Group(id, title, c.local, Page::Targets::Text);
            break;
        case Report::Markup:
            page.Group(id, title, c.markup, Page::Targets::Files);
            break;
        case Report::Case:
            page.Case(id, title, c);
            break;
        case Report::Unreadable:
            page.Unreadable(id, title, c);
            break;
        case Report::Orphans:
            page.Orphans(id, title, c);
            break;
        }
    }
    // Written even when no page has findings, since the link to "#pages" above is unconditional.
    page.ByPage(c, byPage ? *byPage : reports);
    page.Add("</body>\n</html>\n");
    // The file is created only now that the page is complete. The report takes its place at `path`
    // through Commit, whose result is the one returned; a failed Create ends here with `error`
    // set.
    AtomicFile file;
    if (!file.Create(disk::OnDiskPath(path), error))
        return false;
    file.Write(page.html);
    return file.Commit(error);
}
