/*
 * Checks a site again each time its files change, until SIGINT or SIGTERM arrives. Run follows the
 * tree, reports a full first check, then waits for changes, checks anew and prints just the
 * findings gone and new, as text or as one JSON line per round. The signal handler reaches the
 * loop through two globals, a flag that ends it and a pointer to the watcher it may be waiting in,
 * so one watch at a time can run in the process. The exit status is that of the last check made.
 */
#include "cli/watchcli.h"

#include "check/pagecache.h"
#include "cli/checkdiff.h"
#include "cli/checkjob.h"
#include "cli/jsonwriter.h"
#include "site/sitewatcher.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <sstream>

namespace {

// Set only while an InterruptScope lives, and null otherwise, which the handler tests for.
std::atomic<SiteWatcher*> g_watching{nullptr};
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) {
    // The flag goes up before the wake, or the loop could wake, find it still 0 and wait again.
    g_interrupted = 1;
    if (SiteWatcher* w = g_watching.load())
        w->Wake();
}

// SIGINT and SIGTERM end the watch, for as long as it runs; the old handlers come back after.
class InterruptScope {
public:
    // The flag is cleared and the watcher published before the handlers are installed. Cleared
    // afterwards, it could wipe out a signal that had just come in.
    explicit InterruptScope(SiteWatcher& watcher) {
        g_interrupted = 0;
        g_watching = &watcher;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    // The old handlers return before the pointer is cleared, so that a signal meant for the watch
    // still finds its watcher until then.
    ~InterruptScope() {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        g_watching = nullptr;
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_oldInt {
    }, m_oldTerm{};
};

// The kernel's watches may be limited for a test: the limit is machine-wide, so a test can
// not lower it.
WatchOptions WatchOptionsFromEnvironment() {
    // Unset, the variable leaves the default limit; a text that does not start with a number is
    // read as 0.
    WatchOptions options;
    if (const char* limit = std::getenv("TAVISK_WATCH_LIMIT"))
        options.maxWatches = size_t(std::strtoul(limit, nullptr, 10));
    return options;
}

// A JSON document on one line: the writer's line breaks and indentation go. No string of it
// holds a raw line break, so only the layout changes.
std::string OneLine(const std::string& json) {
    std::string line;
    line.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\n') {
            line += json[i];
            continue;
        }
        // Only spaces that follow a line break are dropped, so those inside strings and after a
        // colon stay: a break and two spaces before "a": 1 vanish, the space before the 1 does
        // not.
        while (i + 1 < json.size() && json[i + 1] == ' ')
            ++i;
    }
    return line;
}

std::string JsonReport(const SiteCheck& check, const std::string& root, const ReportSet& reports) {
    std::ostringstream text;
    WriteCheckJson(check, root, reports, text);
    return OneLine(text.str());
}

// A change made to the report the watch itself writes is none of the site's.
bool IsOwnReport(const std::string& path, const std::string& htmlReal) {
    // Without this test, writing the HTML report would count as a change, start another check and
    // so write the report again, without end.
    if (htmlReal.empty())
        return false;
    size_t slash = path.rfind('/');
    // The folder is resolved because the watcher may spell it through another link than the option
    // did. The file's own name is not, so the match holds even when the file has just been
    // removed. realpath allocates the result, and freeing a null one does nothing.
    char* folder = ::realpath(path.substr(0, slash).c_str(), nullptr);
    bool own = folder && std::string(folder) + path.substr(slash) == htmlReal;
    std::free(folder);
    return own;
}

class Watch {
public:
    Watch(CheckJob& job, std::ostream& out, std::ostream& err)
        : m_job(job), m_out(out), m_err(err), m_watcher(WatchOptionsFromEnvironment()),
          m_json(job.Options().format == OutputFormat::Json) {
        // The job is left holding a pointer to this object's cache, so it must not check again
        // once the Watch is gone.
        m_job.Settings().pages = &m_cache;
        if (!job.HtmlPath().empty()) {
            size_t slash = job.HtmlPath().rfind('/');
            char* folder = ::realpath(job.HtmlPath().substr(0, slash).c_str(), nullptr);
            if (folder)
                m_htmlReal = std::string(folder) + job.HtmlPath().substr(slash);
            std::free(folder);
        }
    }

    // The handlers are in place before the first check, so a signal during it is remembered: the
    // check is reported, the loop is not entered and its status is returned.
    int Run(bool errIsTerminal) {
        InterruptScope interrupts(m_watcher);
        // Watched before the first check, so that nothing changed while it runs is missed.
        m_watcher.WatchTree(m_job.Root());
        Tell();
        SiteCheck last = m_job.Check(m_err, errIsTerminal);
        int status = First(last);
        while (!g_interrupted) {
            SiteChanges changes;
            // Going round again tests the flag, which is how a wake by the handler ends the loop.
            if (!m_watcher.Next(changes) || g_interrupted)
                continue;
            std::erase_if(changes.paths,
                          [this](const std::string& p) { return IsOwnReport(p, m_htmlReal); });
            // An overflow means the list of paths may be incomplete, so a check is made even when
            // no path is left.
            if (changes.paths.empty() && !changes.overflow)
                continue;
            if (changes.overflow) // folders made meanwhile may have gone untold
                m_watcher.WatchTree(m_job.Root());
            SiteCheck now = m_job.Check(m_err, false, &last);
            // A failure to write the HTML report replaces the status of the check, whatever it
            // found.
            status = m_job.WriteHtml(now, m_err) ? m_job.Status(now) : kCheckCouldNotRun;
            Changed(changes, last, now, status);
            // Moved only now, since Changed still compares the two results.
            last = std::move(now);
            Tell();
        }
        return status;
    }

private:
    int First(const SiteCheck& result) {
        WatchPages(result);
        if (!m_json)
            return m_job.Report(result, m_out, m_err);
        m_out << JsonReport(result, m_job.Root(), m_job.ReportsFor(result)) << '\n';
        // Flushed each round, because the watch goes on running and a reader on a pipe would
        // otherwise wait for the buffer to fill.
        m_out.flush();
        return m_job.WriteHtml(result, m_err) ? m_job.Status(result) : kCheckCouldNotRun;
    }

    // The folders of pages read below hidden folders are followed too.
    void WatchPages(const SiteCheck& result) {
        // Repeated after each check, as a change may bring in pages from folders not followed yet.
        // Pages outside the root are passed over.
        for (const std::string& page : result.pages)
            if (page.compare(0, m_job.Root().size(), m_job.Root()) == 0)
                m_watcher.Watch(page.substr(0, page.rfind('/')));
    }

    void Tell() {
        // The notice is taken even with --quiet, and then dropped.
        std::string notice = m_watcher.TakeNotice();
        if (!notice.empty() && !m_job.Options().quiet)
            m_err << "tavisk-scan: " << notice << '\n';
    }

    // The union of both: a report that only the older check calls for is still needed to show its
    // findings as gone.
    ReportSet Reports(const SiteCheck& a, const SiteCheck& b) const {
        ReportSet reports = m_job.ReportsFor(a);
        reports.merge(m_job.ReportsFor(b));
        return reports;
    }

    void Changed(const SiteChanges& changes, const SiteCheck& last, const SiteCheck& now,
                 int status) {
        WatchPages(now);
        ReportSet reports = Reports(last, now);
        CheckDiff diff = DiffChecks(last, now, reports);
        if (m_json)
            WriteJson(changes, diff, reports, status);
        else
            WriteText(changes, diff);
        m_out.flush();
    }

    void WriteText(const SiteChanges& changes, const CheckDiff& diff) {
        const std::string& root = m_job.Root();
        if (changes.paths.size() == 1)
            m_out << ShownPath(BelowRoot(changes.paths[0], root)) << " changed: ";
        else
            m_out << changes.paths.size() << " files changed: ";
        if (diff.Empty())
            m_out << "no finding gone or new\n";
        else
            m_out << diff.goneCount << (diff.goneCount == 1 ? " finding" : " findings") << " gone, "
                  << diff.addedCount << " new\n";
        WriteSide("gone", diff.gone);
        WriteSide("new", diff.added);
    }

    // Only reports with findings on this side are named to the writers, and a side with none
    // prints no title either.
    void WriteSide(const char* title, const SiteCheck& side) {
        ReportSet shown;
        for (const auto& [report, name] : kReportNames)
            if (ReportSize(side, report) > 0)
                shown.insert(name);
        if (shown.empty())
            return;
        m_out << title << ":\n";
        if (m_job.Options().byPage)
            WriteCheckByPage(side, m_job.Root(), shown, m_out);
        else
            WriteCheckText(side, m_job.Root(), shown, m_out);
    }

    // The head is written as a whole object so that the writer can close it properly. OneLine
    // drops any line break after it, which leaves "}" as the last character to remove; the two
    // reports then follow as the members "gone" and "new", and the object is closed by hand.
    void WriteJson(const SiteChanges& changes, const CheckDiff& diff, const ReportSet& reports,
                   int status) {
        std::ostringstream head;
        JsonWriter json(head);
        json.BeginObject(JsonWriter::Inline);
        json.Key("changed");
        json.BeginArray(JsonWriter::Inline);
        for (const std::string& path : changes.paths)
            json.String(BelowRoot(path, m_job.Root()));
        json.EndArray();
        json.Key("overflow");
        json.Bool(changes.overflow);
        json.Key("status");
        json.Number(status);
        json.EndObject();
        std::string line = OneLine(head.str());
        line.pop_back(); // the closing brace: the two sides follow
        m_out << line << ",\"gone\":" << JsonReport(diff.gone, m_job.Root(), reports)
              << ",\"new\":" << JsonReport(diff.added, m_job.Root(), reports) << "}\n";
    }

    CheckJob& m_job;
    std::ostream& m_out;
    std::ostream& m_err;
    SiteWatcher m_watcher;
    CheckPageCache m_cache;
    bool m_json;
    // Empty when no HTML report is asked for or its folder could not be resolved; no change is
    // then taken for the watch's own.
    std::string m_htmlReal;
};

} // namespace

int RunCheckWatch(CheckJob& job, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    Watch watch(job, out, err);
    return watch.Run(errIsTerminal);
}
