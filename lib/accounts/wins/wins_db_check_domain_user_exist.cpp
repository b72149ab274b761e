/*
 * Looks up a "DOMAIN\name" account in a SQLite table named after the domain and hands back the
 * name as stored there. FirstName runs both lookups: an equality query that ignores ASCII case,
 * then, only if that found nothing and the name holds a non-ASCII byte, a range query whose rows
 * are compared one by one. Bad arguments give -1, a match gives 1, and a missing user or a failed
 * query gives 0.
 */
#include <sqlite3.h>
#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/unicode.h"
#include "tarv/wins.h"

namespace {

using SqlText = tarv::Owner<char, sqlite3_free>;

// Runs a query of names; the first name the match accepts is kept. false on a query error
// (logged).
bool FirstName(sqlite3 *db, const char *sql, const std::function<bool(const char *)> &match, std::string &name,
               bool &found)
{
    // sqlite3_exec takes a plain function pointer, so the callback cannot capture; its state
    // travels through the void pointer instead.
    struct Ctx {
        const std::function<bool(const char *)> *match;
        std::string *name;
        bool *found;
    } ctx{&match, &name, &found};
    char *err = nullptr;
    const int rc = sqlite3_exec(
        db, sql,
        [](void *p, int nCols, char **values, char **) -> int {
            auto *c = static_cast<Ctx *>(p);
            if (nCols < 1 || values[0] == nullptr || !(*c->match)(values[0]))
                return 0;
            c->name->assign(values[0]);
            *c->found = true;
            return 1;  // the first match is enough
        },
        &ctx, &err);
    // The callback's return of 1 makes sqlite3_exec end with SQLITE_ABORT, so an abort with a
    // match in hand is success. This needs found to be false on entry.
    if (rc != SQLITE_OK && !(rc == SQLITE_ABORT && found)) {
        TARV_LOG(LOG_ERR, "get table error: %s\n", err != nullptr ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        return false;
    }
    sqlite3_free(err);
    return true;
}

}  // namespace

int TARVWinDBCheckDomainUserExist(sqlite3 *pDomainDb, const char *szName, char *szRealName, int cbRealName)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pDomainDb) || !TLIBC_CHECK_ARG(((void *)0) != szName) ||
        !TLIBC_CHECK_ARG(((void *)0) != szRealName) || !TLIBC_CHECK_ARG(0 < cbRealName))
        return -1;
    return tarv::OrOutOfMemory(0, [&] {
        const std::string name(szName, strnlen(szName, 1023));
        const auto slash = name.find('\\');
        if (slash == std::string::npos)
            return 0;
        // Only the table name is cut at the first backslash; the Name column is compared with the
        // whole "DOMAIN\name".
        const std::string domain = name.substr(0, slash);
        std::string stored;
        bool found = false;
        // %Q quotes the table and the names as SQL strings.
        SqlText sql(sqlite3_mprintf("SELECT Name FROM %Q WHERE Name=%Q COLLATE NOCASE", domain.c_str(), name.c_str()));
        if (sql.get() == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return 0;
        }
        if (!FirstName(pDomainDb, sql.get(), [](const char *) { return true; }, stored, found))
            return 0;
        const auto nonAscii = std::find_if(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
        if (!found && nonAscii != name.end()) {
            // NOCASE folds ASCII letters only ("ö" is not "Ö" to it). The name's ASCII start
            // still narrows the rows through the index; the rest is compared as UTF-8.
            const std::string prefix(name.begin(), nonAscii);
            // For "CORP\jörg" the range runs from "CORP\j" up to "CORP\j" plus byte 0xFF. That
            // byte occurs in no UTF-8 text, so in byte order the bound lies past every name with
            // this prefix.
            sql.reset(sqlite3_mprintf("SELECT Name FROM %Q WHERE Name>=%Q AND Name<%Q ORDER BY Id", domain.c_str(),
                                      prefix.c_str(), (prefix + '\xff').c_str()));
            if (sql.get() == nullptr) {
                TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
                return 0;
            }
            const auto same = [&](const char *row) { return TLIBCUnicodeUTF8StrCaseCmp(row, name.c_str()) == 0; };
            if (!FirstName(pDomainDb, sql.get(), same, stored, found))
                return 0;
        }
        if (!found) {
            TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
            return 0;
        }
        // A stored name longer than the buffer is cut to fit, and the result is still 1.
        snprintf(szRealName, static_cast<size_t>(cbRealName), "%s", stored.c_str());
        return 1;
    });
}
