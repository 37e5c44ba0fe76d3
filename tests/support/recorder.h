#pragma once

// A scan reporter that keeps what the scan tells it.

#include "site/scanstate.h"

#include <string>
#include <vector>

struct RecordingReporter : ScanReporter {
    std::vector<std::string> progress; // "count link", one per reference taken
    std::vector<std::string> failures; // "text|caption|path", one per page not opened
    std::vector<int> depths;           // one per rise of the depth being made

    void SetProgress(const std::string& link, const std::string& count) override {
        progress.push_back(count + " " + link);
    }
    void ShowOpenFailure(const std::string& text, const std::string& caption,
                         const std::string& path) override {
        failures.push_back(text + "|" + caption + "|" + path);
    }
    void SetDepth(int nLevel) override { depths.push_back(nLevel); }
};
