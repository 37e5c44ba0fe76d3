#pragma once

// Runs the site checks on a worker thread, one at a time, and hands the outcome back to the
// window's thread.

#include "app/healthrows.h"
#include "check/pagecache.h"
#include "check/sitecheck.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QTimer;

struct CheckRequest {
    std::string startFile; // as spelled on disk
    std::string root;      // as spelled on disk, with a trailing "/"
    // The site's settings with the pane's choices (start name, ignore, site addresses, clean
    // URLs); the runner adds its own stop flag, page cache and progress.
    CheckOptions options;
    bool external = false; // the external addresses fetched too
    std::string cachePath; // where their answers are remembered; empty: nowhere
};

// What a finished check found, as the library gives it and as the health pane shows it.
struct CheckOutcome {
    CheckRequest request;
    SiteCheck check;
    std::vector<HealthRow> groups;     // one per report
    std::vector<std::string> warnings; // about the cache of external answers
};

class CheckRunner : public QObject {
    Q_OBJECT
public:
    explicit CheckRunner(QObject* parent = nullptr);
    // A running check is stopped and waited for.
    ~CheckRunner() override;

    // Starts a check; one that runs is stopped first, and this one starts when it has ended.
    void Start(const CheckRequest& request);
    // Stops the running check; its outcome is dropped. Returns at once.
    void Cancel();
    // Stops the running check and waits until its thread has ended.
    void CancelAndWait();
    bool Running() const { return m_worker.joinable() || m_next.has_value(); }

    // Pages read and pages found so far by the running check.
    size_t PagesRead() const { return m_read.load(); }
    size_t PagesFound() const { return m_found.load(); }
    // True while external addresses are fetched: the counts above are then addresses.
    bool Fetching() const { return m_fetching.load(); }

signals:
    void Progress(size_t read, size_t found);
    void Finished(std::shared_ptr<const CheckOutcome> outcome);
    void Cancelled();

private:
    void Launch(const CheckRequest& request);
    void WorkerDone(unsigned launch, unsigned generation,
                    std::shared_ptr<const CheckOutcome> outcome);
    void Join();

    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_read{0}, m_found{0};
    std::atomic<bool> m_fetching{false};
    unsigned m_generation = 0;          // bumped by each start and each cancel
    unsigned m_launch = 0;              // bumped by each thread started
    std::optional<CheckRequest> m_next; // to start once the stopped check has ended
    // The pages of the last checks, read again only when their files change; one check at
    // a time uses them.
    CheckPageCache m_pages;
    QTimer* m_pTicker;
};
