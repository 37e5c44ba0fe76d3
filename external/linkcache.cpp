#include "external/linkcache.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS answers(url TEXT PRIMARY KEY, status INTEGER NOT NULL,"
    " error TEXT NOT NULL, final TEXT NOT NULL, moved TEXT NOT NULL, anchors TEXT,"
    " checked INTEGER NOT NULL)";

// Waits this long for another run's write before giving up on the cache.
constexpr int kBusyMs = 15000;

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The folders of `path`, made as needed (only the user may read them: they tell what the
// user's sites link to).
void MakeFolders(const std::string& path) {
    for (size_t i = 1; (i = path.find('/', i)) != std::string::npos; ++i)
        ::mkdir(path.substr(0, i).c_str(), 0700);
}

// Whether the file is a cache of ours that answers: SQLITE_OK, or why not. A busy file or one
// that can not be read is only skipped; SQLITE_CORRUPT or SQLITE_NOTADB mean it is damaged or
// something else, and it is set aside.
int Usable(sqlite3* db) {
    sqlite3_busy_timeout(db, kBusyMs);
    // The table is made under a write lock taken at the start: two runs that both read, then
    // both ask to write, would have one of them refused at once, with no wait.
    if (!Exec(db, "PRAGMA journal_mode=WAL") || !Exec(db, "BEGIN IMMEDIATE"))
        return sqlite3_errcode(db);
    if (!Exec(db, kSchema) || !Exec(db, "COMMIT")) {
        int rc = sqlite3_errcode(db);
        Exec(db, "ROLLBACK");
        return rc;
    }
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        const unsigned char* verdict = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
        rc = rc != SQLITE_ROW ? sqlite3_errcode(db)
             : verdict && std::strcmp(reinterpret_cast<const char*>(verdict), "ok") == 0
                 ? SQLITE_OK
                 : SQLITE_CORRUPT;
    }
    sqlite3_finalize(check);
    // A table of that name with other columns is no cache of ours.
    if (rc == SQLITE_OK && !Exec(db, "SELECT url, status, error, final, moved, anchors, checked "
                                     "FROM answers LIMIT 0"))
        rc = SQLITE_NOTADB;
    return rc;
}

bool Damaged(int rc) {
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// The open cache, or null with the reason in `rc`.
sqlite3* OpenFile(const std::string& path, int& rc) {
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = Usable(db);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

struct LinkCache::Db {
    sqlite3* db = nullptr;
    sqlite3_stmt* find = nullptr;
    ~Db() {
        sqlite3_finalize(find);
        sqlite3_close(db);
    }
};

LinkCache::LinkCache(std::unique_ptr<Db> db) : m_db(std::move(db)) {}
LinkCache::~LinkCache() = default;

std::unique_ptr<LinkCache> LinkCache::Open(const std::string& path, std::string& warning) {
    MakeFolders(path);
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        warning = "the cache " + path + " is not a regular file; nothing is remembered";
        return nullptr;
    }
    int rc = SQLITE_OK;
    sqlite3* db = OpenFile(path, rc);
    // Another run making the same new file at this moment can still refuse a lock at once.
    for (int tries = 0; !db && (rc & 0xFF) == SQLITE_BUSY && tries < 20; ++tries) {
        ::usleep(50000);
        db = OpenFile(path, rc);
    }
    if (!db) {
        struct stat st {};
        if (!Damaged(rc) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            warning = "the cache " + path + " can not be opened (" + sqlite3_errstr(rc) +
                      "); nothing is remembered";
            return nullptr;
        }
        // Kept, not deleted: it may be worth a look, and it is not ours to lose.
        std::string aside = path + ".damaged-" + std::to_string(std::time(nullptr));
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            warning = "the cache " + path + " is damaged and can not be set aside (" +
                      std::strerror(errno) + "); nothing is remembered";
            return nullptr;
        }
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
        warning =
            "the cache " + path + " was damaged; it is kept as " + aside + " and a new one is made";
        db = OpenFile(path, rc);
        if (!db) {
            warning += ", which failed; nothing is remembered";
            return nullptr;
        }
    }
    auto owned = std::make_unique<Db>();
    owned->db = db;
    sqlite3_prepare_v2(db,
                       "SELECT status, error, final, moved, anchors FROM answers"
                       " WHERE url = ? AND checked >= ?",
                       -1, &owned->find, nullptr);
    return std::unique_ptr<LinkCache>(new LinkCache(std::move(owned)));
}

std::optional<CachedAnswer> LinkCache::Find(const std::string& url, int64_t since) {
    sqlite3_stmt* s = m_db->find;
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, url.data(), int(url.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, since);
    if (sqlite3_step(s) != SQLITE_ROW)
        return std::nullopt;
    CachedAnswer a;
    a.status = sqlite3_column_int(s, 0);
    a.error = Text(s, 1);
    a.finalUrl = Text(s, 2);
    a.movedTo = Text(s, 3);
    if (sqlite3_column_type(s, 4) != SQLITE_NULL)
        a.anchors = Text(s, 4);
    return a;
}

bool LinkCache::Store(const std::vector<std::pair<std::string, CachedAnswer>>& answers,
                      int64_t now) {
    sqlite3* db = m_db->db;
    if (answers.empty())
        return true;
    if (!Exec(db, "BEGIN IMMEDIATE"))
        return false;
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO answers VALUES (?, ?, ?, ?, ?, ?, ?)",
                                 -1, &s, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < answers.size(); ++i) {
        const auto& [url, a] = answers[i];
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, url.data(), int(url.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 2, a.status);
        sqlite3_bind_text(s, 3, a.error.data(), int(a.error.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 4, a.finalUrl.data(), int(a.finalUrl.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 5, a.movedTo.data(), int(a.movedTo.size()), SQLITE_STATIC);
        if (a.anchors)
            sqlite3_bind_text(s, 6, a.anchors->data(), int(a.anchors->size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(s, 6);
        sqlite3_bind_int64(s, 7, now);
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
    return Exec(db, ok ? "COMMIT" : "ROLLBACK") && ok;
}

std::string DefaultCachePath() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/tavisk/external.sqlite";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/tavisk/external.sqlite";
    return "";
}
