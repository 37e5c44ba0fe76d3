/*
 * Runs a site check on a worker thread and brings the outcome back by a queued call to WorkerDone,
 * which joins the thread and emits Finished. Start during a run only stores the request and raises
 * the stop flag; WorkerDone launches the stored request later. Two counters sort out late results:
 * m_launch tells which thread a result came from, m_generation whether it was cancelled.
 */
#include "app/checkrunner.h"

#include "external/externalcheck.h"

#include <QMetaObject>
#include <QTimer>

namespace {

// The external addresses of the check fetched, the counts going to `done` and `all`.
void FetchExternal(CheckOutcome& outcome, const std::atomic<bool>* stop, std::atomic<size_t>& done,
                   std::atomic<size_t>& all) {
    ExternalOptions options;
    options.cachePath = outcome.request.cachePath;
    options.fetch.stop = stop;
    options.fetch.progress = [&done, &all](size_t n, size_t of) {
        all = of;
        done = n;
    };
    outcome.warnings = CheckExternal(outcome.check, options).warnings;
}

std::shared_ptr<CheckOutcome> RunCheck(const CheckRequest& request, const CheckOptions& options,
                                       std::atomic<bool>& fetching, std::atomic<size_t>& done,
                                       std::atomic<size_t>& all) {
    auto outcome = std::make_shared<CheckOutcome>();
    outcome->request = request;
    outcome->check = CheckSite(request.startFile, request.root, options);
    // `options.stop` is used without a null test, so the caller must set it, as Launch does.
    if (request.external && !options.stop->load()) {
        fetching = true;
        FetchExternal(*outcome, options.stop, done, all);
    }
    // An outcome without groups is never shown: whoever raises the stop flag also cancels, queues
    // another check or destroys the runner.
    if (options.stop->load())
        return outcome;
    outcome->groups = GroupsFromCheck(outcome->check, request.root);
    return outcome;
}

} // namespace

CheckRunner::CheckRunner(QObject* parent) : QObject(parent), m_pTicker(new QTimer(this)) {
    m_pTicker->setInterval(50);
    connect(m_pTicker, &QTimer::timeout, this, [this] { emit Progress(m_read, m_found); });
}

CheckRunner::~CheckRunner() {
    m_next.reset();
    m_stop = true;
    Join();
}

void CheckRunner::Start(const CheckRequest& request) {
    // The thread stays joinable until WorkerDone has joined it, so a request made just after a
    // check ended is queued too, and still starts.
    if (m_worker.joinable()) {
        m_next = request;
        m_stop = true;
        return;
    }
    Launch(request);
}

void CheckRunner::Cancel() {
    bool running = Running();
    m_next.reset();
    m_stop = true;
    ++m_generation; // whatever the stopped thread still hands back is dropped
    if (running) {
        m_pTicker->stop();
        emit Cancelled();
    }
}

void CheckRunner::CancelAndWait() {
    Cancel();
    Join();
}

void CheckRunner::Join() {
    if (m_worker.joinable())
        m_worker.join();
}

void CheckRunner::Launch(const CheckRequest& request) {
    // The worker shares these, so they are reset only while no thread runs. Assigning to a
    // joinable std::thread would end the program.
    m_stop = false;
    m_read = 0;
    m_found = 0;
    m_fetching = false;
    unsigned generation = ++m_generation;
    unsigned launch = ++m_launch;
    m_pTicker->start();
    m_worker = std::thread([this, request, generation, launch] {
        CheckOptions options = request.options;
        options.stop = &m_stop;
        options.pages = &m_pages;
        options.progress = [this](size_t read, size_t found) {
            m_read = read;
            m_found = found;
        };
        std::shared_ptr<const CheckOutcome> outcome =
            RunCheck(request, options, m_fetching, m_read, m_found);
        // Back on the window's thread; dropped if the runner is gone by then.
        QMetaObject::invokeMethod(
            this, [this, launch, generation, outcome] { WorkerDone(launch, generation, outcome); },
            Qt::QueuedConnection);
    });
}

void CheckRunner::WorkerDone(unsigned launch, unsigned generation,
                             std::shared_ptr<const CheckOutcome> outcome) {
    // After CancelAndWait the call of thread 1 may still be queued; if thread 2 has started since,
    // joining here would block the window until that check ended.
    if (launch != m_launch)
        return; // its thread was waited for already, and another one runs now
    Join();
    // Tested before the generation, because Cancel followed by Start leaves an outdated generation
    // and a request that must run.
    if (m_next) { // a restart was asked for while this one ran
        CheckRequest next = std::move(*m_next);
        m_next.reset();
        Launch(next);
        return;
    }
    if (generation != m_generation)
        return; // cancelled
    m_pTicker->stop();
    // The last tick may be up to 50 ms old, so the final counts are sent once more.
    emit Progress(m_read, m_found);
    emit Finished(std::move(outcome));
}
