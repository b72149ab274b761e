/*
 * Fills the name, id and description files of the group cache through a list of steps handed to
 * RunBuild. The steps draw on the group file, the LDAP groups and the description file. Group
 * lines pass through GroupValue, which swaps the member list for the one the user database
 * returns.
 */
#include <syslog.h>

#include <cstdlib>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "group/group_internal.h"
#include "group/user_hooks.h"
#include "tarv/error.h"
#include "tarv/group.h"

namespace {

using UsersOwner = tarv::Owner<_tag_TARVUSERDB_, tarv::group::UserDbClose>;

// Expands a member list as the user database knows it; without a group database, so a
// member written "@group" fails.
int ExpandMembers(const std::string &members, _tag_TARVUSERDB_ *users, std::string *out)
{
    out->clear();
    if (members.empty())
        return 0;
    char *buf = nullptr;
    int cb = 0;
    const int rc = tarv::group::ValidUserList(members.c_str(), &buf, &cb, users);
    // A successful call that yields no buffer leaves the result empty. The buffer belongs to this
    // function and is freed on failure too, as free accepts null.
    if (rc == 0 && buf != nullptr)
        out->assign(buf);
    free(buf);
    return rc;
}

// A group's value: its line with the member list expanded, sized for the whole expanded
// list so that no member is ever cut off.
int GroupValue(_tag_TARVUSERDB_ *users, const std::string &line, size_t gidEnd, std::string *value)
{
    std::string members;
    // gidEnd is the index of the colon after the gid and must lie inside the line. For
    // "staff:x:100:ann,bob" it is 11: the members start at 12 and the first 11 characters are kept
    // unchanged.
    if (ExpandMembers(line.substr(gidEnd + 1), users, &members) != 0) {
        TARV_LOG(LOG_ERR, "TARVUserGetValidUserList2() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    *value = line.substr(0, gidEnd) + ":" + members;
    return 0;
}

}  // namespace

int TARVGroupDBBuild(TARVGROUPDB *pDb)
{
    if (pDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBBDB **files = pDb->pDb;
    // Filled by the open callback below and captured by reference, so it must outlive the build.
    // Its destructor closes the user database on every return.
    UsersOwner users;
    const tarv::bdbcache::IdSource groups{
        tarv::group::kGroup, 129,
        [&users] {
            users.reset(tarv::group::UserDbOpen());
            if (!users)
                TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return users ? 0 : -1;
        },
        [&users](const std::string &line, size_t gidEnd, std::string *value) {
            return GroupValue(users.get(), line, gidEnd, value);
        }};
    static constexpr tarv::bdbcache::IdRange kGids{tarv::group::kGroup,        "_@GID__INDEX@_", 65536, 95536,
                                                   TARV_GROUP_DB_KEY_CURRENT_GID, TARV_GROUP_DB_KEY_CURRENT_GID_LEN};
    static constexpr tarv::bdbcache::LineSource kDesc{tarv::group::kGroupDesc, ':', 128, "group", false, false,
                                                      "feof failed."};
    // The steps capture locals by reference and are therefore valid only during this call.
    const tarv::bdbcache::BuildStep steps[] = {
        {"GroupDBGroupBuild",
         [&] { return tarv::bdbcache::BuildIdSource(groups, files[TARV_GROUP_DB_NAME], files[TARV_GROUP_DB_ID]); }},
        {"GroupDBNextGidBuild", [&] { return tarv::bdbcache::BuildNextId(kGids, files[TARV_GROUP_DB_ID]); }},
        {"GroupDBLDAPBuild", [&] { return GroupDBLDAPBuild(files[TARV_GROUP_DB_NAME]); }, ""},
        {"GroupDBDescBuild", [&] { return tarv::bdbcache::BuildLines(kDesc, files[TARV_GROUP_DB_DESC]); }},
        {"GroupDbConfSyncTimeSet", [&] { return GroupDbConfSyncTimeSet(pDb, nullptr, nullptr); }},
    };
    return tarv::bdbcache::RunBuild(tarv::group::Cache().Spec(), files, steps, sizeof steps / sizeof steps[0]);
}
