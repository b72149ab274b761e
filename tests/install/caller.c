/* A program of the appliance that uses the installed library, built outside the project
 * both through pkg-config and through the CMake package. Each of its calls reaches a hook
 * table of a lower module: the share database builds the group database (user), the new
 * share asks the service manager (services), the eSATA volume's share comes from share,
 * and the default status of "homes" from the service manager. It prints what it read, one
 * "what: value" line each, for the test to compare; the first failed call ends it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/list.h"
#include "tarv/sata.h"
#include "tarv/service.h"
#include "tarv/share.h"
#include "tarv/user.h"
#include "tarv/volume.h"

static int Fail(const char *what)
{
    printf("failed: %s (0x%x)\n", what, (unsigned)TLIBCErrGet());
    return 1;
}

int main(void)
{
    TARVSHAREDB *db = TARVShareDBOpenDefault();
    if (db == NULL)
        return Fail("TARVShareDBOpenDefault");
    TARVSHARE *share = NULL;
    if (TARVShareDBGet(db, "data", &share) != 0)
        return Fail("TARVShareDBGet");
    printf("share: %s %s\n", share->szName, share->szPath);
    TARVShareFree(share);
    TARVShareDBClose(db);

    TARVSHARE create;
    memset(&create, 0, sizeof create);
    create.szName = "docs";
    create.szPath = "/volumeSATA1/satashare/docs";
    create.fType = TARV_SHARE_FTYPE_RW;
    create.blBrowseable = 1;
    if (TARVShareSet(NULL, &create, NULL) != 0)
        return Fail("TARVShareSet");
    TLIBSZLIST *names = TLIBCSzListAlloc(512);
    if (names == NULL || TARVShareEnum(&names, TARV_SHARE_ENUM_ALL) < 0)
        return Fail("TARVShareEnum");
    printf("shares:");
    for (int i = 0; i < names->nItem; ++i)
        printf(" %s", TLIBCSzListGet(names, i));
    printf("\n");
    TLIBCSzListFree(names);

    TARVUSER *user = NULL;
    if (TARVUserGet("u1", &user) != 0)
        return Fail("TARVUserGet");
    printf("user: %s %u %u %s\n", user->szName, (unsigned)user->uid, (unsigned)user->gid, user->szHome);
    TARVUserFree(user);

    /* The group's members are the valid users of its line, which the user module gives. */
    TARVGROUPDB *groups = TARVGroupDBOpen();
    if (groups == NULL)
        return Fail("TARVGroupDBOpen");
    void *value = NULL;
    int cbValue = 0;
    if (TLIBCBdbGet(groups->pDb[TARV_GROUP_DB_NAME], "STAFF", 6, &value, &cbValue) != 0)
        return Fail("TLIBCBdbGet STAFF");
    printf("group: %.*s\n", cbValue, (const char *)value);
    TLIBCBdbFree(value);
    TARVGroupDBClose(groups);

    VOLUME_PARTS_INFO *parts = calloc(1, sizeof *parts);
    if (parts == NULL || TARVVolumePartsInfoGetByDev("sdv", parts, 0) != 0)
        return Fail("TARVVolumePartsInfoGetByDev");
    for (int i = 0; i < parts->nPart; ++i)
        printf("volume: %s share %s at %s\n", parts->partitions[i].info.szMountPath,
               parts->partitions[i].info.szShareName, parts->partitions[i].info.szSharePath);
    free(parts);
    DISK_VOL_INFO sata;
    memset(&sata, 0, sizeof sata);
    if (TARVSATAGetVolInfo("sdv", &sata) != 0)
        return Fail("TARVSATAGetVolInfo");
    printf("esata: %s share %s\n", sata.szMountPath, sata.szShareName);

    printf("service id of homes: %d\n", TARVServiceIdGet("homes"));
    printf("homes is a service share: %s\n",
           (TARVShareDefaultStatusGet("homes") & TARV_SHARE_STATUS_SERVICE) != 0 ? "yes" : "no");
    return 0;
}
