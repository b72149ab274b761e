/*
 * Checks whether a domain user is in the domain database, which has one table per domain. For
 * "CORP\alice" it searches table "CORP" for the full name "CORP\alice", ignoring ASCII case, and
 * hands back the spelling stored there. It returns 1 when found, 0 when not found or when the
 * query fails, and -1 for bad arguments.
 */
#include <sqlite3.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/user.h"
#include "tarv/wins.h"

int TARVWinDBCheckDomainUserExist(sqlite3 *pDomainDb, const char *szName, char *szRealName, int cbRealName)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pDomainDb) || !TLIBC_CHECK_ARG(((void *)0) != szName) ||
        !TLIBC_CHECK_ARG(((void *)0) != szRealName) || !TLIBC_CHECK_ARG(0 < cbRealName))
        return -1;
    const std::string name(szName, strnlen(szName, 1023));
    const auto slash = name.find('\\');
    if (slash == std::string::npos)
        return 0;
    const std::string domain = name.substr(0, slash);
    // %Q quotes the table and the name as SQL strings.
    char *sql = sqlite3_mprintf("SELECT Name FROM %Q WHERE Name=%Q COLLATE NOCASE", domain.c_str(), name.c_str());
    if (sql == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return 0;
    }
    char **rows = nullptr;
    int nRows = 0, nCols = 0;
    char *err = nullptr;
    const int rc = sqlite3_get_table(pDomainDb, sql, &rows, &nRows, &nCols, &err);
    sqlite3_free(sql);
    if (rc != SQLITE_OK) {
        TARV_LOG(LOG_ERR, "get table error: %s\n", err != nullptr ? err : "");
        sqlite3_free(err);
        sqlite3_free_table(rows);
        return 0;
    }
    int found = 0;
    // sqlite3_get_table puts the column names first, so with one column rows[0] is the heading and
    // rows[nCols], here rows[1], is the first match.
    if (nRows < 1 || nCols < 1 || rows[nCols] == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
    } else {
        snprintf(szRealName, static_cast<size_t>(cbRealName), "%s", rows[nCols]);
        found = 1;
    }
    sqlite3_free_table(rows);
    return found;
}
