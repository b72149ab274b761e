/*
 * Builds the SQLite database of domain users or groups from the per-domain list files, one table
 * for each domain. Build works on a temporary file beside the target and renames it into place
 * only after all tables are committed and the handle is closed, so a failed build leaves the
 * previous database as it was. DomainTable fills one table, and Exec runs each statement and sets
 * the error code. The first domain that fails ends the whole build.
 */
#include <sqlite3.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/unicode.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

// Runs one statement formatted with %Q quoting (nullptr from the formatter: no memory).
bool Exec(sqlite3 *db, char *sql)
{
    if (sql == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The statement text is freed on success and failure alike, so callers hand the formatter's
    // result straight in.
    sqlite3_free(sql);
    if (rc != SQLITE_OK) {
        TARV_LOG(LOG_ERR, "SQL error: %s", err != nullptr ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return false;
    }
    return true;
}

// One domain's table from its list file, in a transaction of its own.
bool DomainTable(sqlite3 *db, const char *listBase, const char *domain)
{
    // The list is named after the upper-cased domain; the table keeps the name as listed.
    char upper[128];
    if (TLIBCUnicodeUTF8StrUpper(domain, upper, sizeof upper) < 0)
        return false;
    const std::string path = std::string(listBase) + "." + upper;
    tarv::FilePtr fp(fopen(path.c_str(), "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    // The early returns below leave the transaction open; closing the handle rolls it back, and
    // Build then deletes the file.
    if (!Exec(db, sqlite3_mprintf("BEGIN TRANSACTION;")) ||
        !Exec(db, sqlite3_mprintf("CREATE TABLE %Q(Id INTEGER PRIMARY KEY,Name VARCHAR(20) COLLATE NOCASE);", domain)))
        return false;
    tarv::file::LineReader reader(fp.get());
    std::string line;
    while (reader.Next(line)) {
        // Only the line end goes: "\r\n" or "\n".
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
        }
        if (line.empty())
            continue;
        // %Q adds the quotes and doubles those inside, so O'Neil becomes 'O''Neil'. The null Id
        // lets SQLite number the row.
        if (!Exec(db, sqlite3_mprintf("INSERT INTO %Q ('Id', 'Name') VALUES (null, %Q);", domain, line.c_str())))
            return false;
    }
    // Next ends the loop at the end of the file and on a read error alike; without this check a
    // cut-off list would be committed as complete.
    if (reader.Failed()) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    const std::string index = std::string(domain) + "_Index";
    return Exec(db, sqlite3_mprintf("CREATE INDEX %Q on %Q('Name');", index.c_str(), domain)) &&
           Exec(db, sqlite3_mprintf("COMMIT;"));
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int Build(const char *dbPath, const char *listBase)
{
    // The process id keeps two processes from sharing a temporary file, and the same directory
    // keeps the rename within one file system.
    const std::string tmpDb = std::string(dbPath) + "." + std::to_string(static_cast<unsigned>(getpid()));
    const std::string journal = tmpDb + "-journal";
    // Whatever an earlier build left at these names is not built upon.
    unlink(tmpDb.c_str());
    // SQLite takes a journal of this name as belonging to the database and could roll it back into
    // the new file.
    unlink(journal.c_str());
    bool ok = false;
    sqlite3 *db = nullptr;
    if (sqlite3_open(tmpDb.c_str(), &db) != SQLITE_OK) {
        TARV_LOG(LOG_ERR, "Can't open database: %s", db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    } else {
        tarv::ListOwner list(TLIBCSzListAlloc(1024));
        // With no list ok stays false, while an empty list counts as success and gives a database
        // without tables.
        if (list.p != nullptr && TARVWinDomainListGet(list.addr()) == 0) {
            ok = true;
            for (int i = 0; ok && i < list.p->nItem; ++i)
                ok = DomainTable(db, listBase, TLIBCSzListGet(list.p, i));
        }
    }
    // Must come before the rename, so that the file is finished when it takes its final name.
    // Closing a null handle does nothing and succeeds.
    if (sqlite3_close(db) != SQLITE_OK)
        ok = false;
    if (ok && TLIBCFileRename(tmpDb.c_str(), dbPath) != 0) {
        TARV_LOG(LOG_ERR, "fail mv %s %s", tmpDb.c_str(), dbPath);
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        ok = false;
    }
    if (!ok && Exists(tmpDb))
        unlink(tmpDb.c_str());
    if (Exists(journal))
        unlink(journal.c_str());
    return ok ? 0 : -1;
}

}  // namespace

int TARVWinBuildDomainDB(int iType)
{
    const tarv::wins::DomainListFiles *files = tarv::wins::DomainListFilesOf(iType);
    if (files == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] { return Build(files->db, files->list); });
}
