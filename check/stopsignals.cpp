/*
 * Replaces the actions of three signals with a handler that notes the first to arrive, then on
 * destruction restores the old ones and raises the noted signal again.
 */
#include "check/stopsignals.h"

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_caught = 0;

void Note(int sig) {
    if (g_caught == 0)
        g_caught = sig;
}

} // namespace

StopSignals::StopSignals() : m_old{} {
    g_caught = 0;
    struct sigaction note {};
    note.sa_handler = Note;
    note.sa_flags = SA_RESTART;
    sigemptyset(&note.sa_mask);
    for (int i = 0; i < 3; ++i)
        if (::sigaction(kSignals[i], &note, &m_old[i]) == 0 && m_old[i].sa_handler == SIG_IGN)
            ::sigaction(kSignals[i], &m_old[i], nullptr); // ignored it was, ignored it stays
}

StopSignals::~StopSignals() {
    // The old actions go back before the raise; with Note still installed, the signal would merely
    // be noted again.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &m_old[i], nullptr);
    int sig = g_caught;
    g_caught = 0;
    if (sig != 0)
        ::raise(sig);
}

int StopSignals::Caught() const {
    return g_caught;
}
