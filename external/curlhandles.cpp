#include "external/curlhandles.h"

#include "external/fetcher.h"

#include <fstream>
#include <mutex>
#include <sstream>

void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string HostOf(const std::string& url) {
    CURLU* u = curl_url();
    std::string host;
    char* scheme = nullptr;
    char* name = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &name, 0) == CURLUE_OK) {
        std::string s = scheme;
        if (s == "http" || s == "https")
            host = name;
    }
    curl_free(scheme);
    curl_free(name);
    curl_url_cleanup(u);
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return host;
}

namespace {

std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string TrustedCertificates(const FetchOptions& options) {
    if (options.caFile.empty())
        return "";
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::string bundle = info->cainfo ? ReadText(info->cainfo) : "";
    return bundle + "\n" + ReadText(options.caFile.c_str());
}
