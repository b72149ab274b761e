#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/lvm.h"

namespace {

LVM_LV_INFO *Lv(const char *name, uint64_t size)
{
    LVM_LV_INFO *lv = TARVLVMLVInfoAlloc();
    snprintf(lv->szName, sizeof(lv->szName), "%s", name);
    snprintf(lv->szPath, sizeof(lv->szPath), "/dev/vg1/%s", name);
    snprintf(lv->szRefPath, sizeof(lv->szRefPath), "/volume_%s", name);
    lv->type = 1;
    lv->size = size;
    return lv;
}

std::vector<std::string> Names(const LVM_LV_INFO *list)
{
    std::vector<std::string> names;
    for (; list != nullptr; list = list->next)
        names.push_back(list->szName);
    return names;
}

TEST(LvmRecords, AGroupTakenTwiceIsFreedByItsLastHolder)
{
    LVM_VG_INFO *vg = TARVLVMVGInfoAlloc();
    ASSERT_NE(vg, nullptr);
    EXPECT_EQ(vg->refCount, 0u);
    ASSERT_NE(vg->pvList, nullptr);
    EXPECT_EQ(vg->pvList->nItem, 0);
    ASSERT_EQ(TLIBCSzListPush(&vg->pvList, "/dev/md2"), 0);
    TARVLVMLVInfoListAppend(&vg->lvList, Lv("volume_1", 1));

    vg->refCount = 2;
    TARVLVMVGInfoFree(vg);
    // Still the first holder's: its lists are intact.
    EXPECT_EQ(vg->refCount, 1u);
    EXPECT_STREQ(TLIBCSzListGet(vg->pvList, 0), "/dev/md2");
    EXPECT_STREQ(vg->lvList->szName, "volume_1");
    TARVLVMVGInfoFree(vg);  // the sanitizer sees a leak if this frees nothing
    TARVLVMVGInfoFree(nullptr);
}

TEST(LvmRecords, ListsOfVolumes)
{
    LVM_LV_INFO *list = nullptr;
    LVM_LV_INFO *a = Lv("volume_1", 10), *b = Lv("volume_2", 20), *c = Lv("iscsi_0", 30);
    c->next = a;  // a stale link is cleared by the append
    EXPECT_EQ(TARVLVMLVInfoListAppend(&list, a), nullptr);
    EXPECT_EQ(TARVLVMLVInfoListAppend(&list, b), a);
    EXPECT_EQ(TARVLVMLVInfoListAppend(&list, c), b);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"volume_1", "volume_2", "iscsi_0"}));

    LVM_LV_INFO *copy = TARVLVMLVInfoListDup(list);
    TARVLVMLVInfoListFree(list);  // the copy owns records of its own
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"volume_1", "volume_2", "iscsi_0"}));
    uint64_t sizes = 0;
    for (LVM_LV_INFO *lv = copy; lv != nullptr; lv = lv->next) {
        sizes = sizes * 100 + lv->size;
        EXPECT_EQ(lv->type, 1);
        EXPECT_EQ(std::string(lv->szRefPath), std::string("/volume_") + lv->szName);
        EXPECT_EQ(std::string(lv->szPath), std::string("/dev/vg1/") + lv->szName);
    }
    EXPECT_EQ(sizes, 102030u);
    TARVLVMLVInfoListFree(copy);
    EXPECT_EQ(TARVLVMLVInfoListDup(nullptr), nullptr);
}

TEST(LvmRecords, SearchByUuidOrArray)
{
    LVM_VG_SB_LIST *list = nullptr;
    const char *names[] = {"vg2", "vg1"};
    const char *uuids[] = {"uuid-2", "uuid-1"};
    const char *pvs[] = {"/dev/md4", "/dev/md3"};
    for (int i = 0; i < 2; ++i) {
        LVM_VG_SB *sb = TARVLVMVGSBAlloc();
        ASSERT_NE(sb, nullptr);
        snprintf(sb->szName, sizeof(sb->szName), "%s", names[i]);
        snprintf(sb->szUUID, sizeof(sb->szUUID), "%s", uuids[i]);
        TLIBCSzListPush(&sb->pvList, pvs[i]);
        if (i == 1)
            TLIBCSzListPush(&sb->pvList, "/dev/md2");
        TARVLVMLVInfoListAppend(&sb->lvList, Lv("volume_1", 1));
        auto *node = static_cast<LVM_VG_SB_LIST *>(calloc(1, sizeof(LVM_VG_SB_LIST)));
        node->sb = sb;
        node->next = list;
        list = node;
    }

    struct Case {
        const char *uuid, *pv;
        int rc;
        const char *name;
    } cases[] = {
        {"uuid-2", nullptr, 1, "vg2"},
        {nullptr, "/dev/md2", 1, "vg1"},
        {"uuid-9", "/dev/md4", 1, "vg2"},
        {"uuid-9", "/dev/md", 0, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.uuid ? c.uuid : "-") + " " + (c.pv ? c.pv : "-"));
        LVM_VG_SB_FILTER filter{c.uuid, c.pv};
        LVM_VG_SB *found = reinterpret_cast<LVM_VG_SB *>(&filter);
        EXPECT_EQ(TARVLVMVGSBListSearch(list, &filter, &found), c.rc);
        if (c.name == nullptr)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_STREQ(found->szName, c.name);
    }
    LVM_VG_SB *found = nullptr;
    EXPECT_EQ(TARVLVMVGSBListSearch(list, nullptr, &found), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    LVM_VG_SB_FILTER any{"uuid-1", nullptr};
    EXPECT_EQ(TARVLVMVGSBListSearch(list, &any, nullptr), -1);
    TARVLVMVGSBListFree(list);
}

TEST(LvmRecords, PhysicalVolumeLinesAndList)
{
    struct Case {
        const char *line;
        const char *pv, *vgPath, *uuid;
        int count;
    } cases[] = {
        {"  /dev/md2|vg1|AbC-1|2\n", "/dev/md2", "/dev/vg1", "AbC-1", 2},
        {"  /dev/md4|data|DdD-4|1", "/dev/md4", "", "DdD-4", 1},
        // Outside any group: the empty fields vanish and the count is taken for the group.
        {"  /dev/md5|||0\n", "/dev/md5", "", "", 0},
        {"", "", "", "", 0},
    };
    LVM_PV_SB_LIST *list = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        auto *pv = static_cast<LVM_PV_SB *>(malloc(sizeof(LVM_PV_SB)));
        memset(pv, 'x', sizeof(*pv));
        ASSERT_EQ(TARVLVMPVParseLine(c.line, pv), 0);
        EXPECT_STREQ(pv->szPVPath, c.pv);
        EXPECT_STREQ(pv->szVGPath, c.vgPath);
        EXPECT_STREQ(pv->szVGUUID, c.uuid);
        EXPECT_EQ(pv->pvCount, c.count);
        ASSERT_EQ(TARVLVMPVSBListPush(&list, pv), 0);
    }
    // Pushed at the head.
    EXPECT_STREQ(list->pv->szPVPath, "");
    EXPECT_STREQ(list->next->pv->szPVPath, "/dev/md5");
    EXPECT_STREQ(list->next->next->next->pv->szPVPath, "/dev/md2");

    LVM_PV_SB pv;
    EXPECT_EQ(TARVLVMPVParseLine(nullptr, &pv), -1);
    EXPECT_EQ(TARVLVMPVParseLine("x", nullptr), -1);
    EXPECT_EQ(TARVLVMPVSBListPush(&list, nullptr), -1);
    EXPECT_EQ(TARVLVMPVSBListPush(nullptr, &pv), -1);
    TARVLVMPVSBListFree(list);
}

}  // namespace
