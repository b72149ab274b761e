/*
 * These tests cover the layer map, a text file with one line per space: a UUID, then a quoted list
 * of "KEY:device" pairs. They follow the pairs from text to hash and back, then through set, get
 * and delete on the file, its backup copy and the lock file that guards both. Helper processes
 * hold the lock or run a call that might hang, because neither can be tried from within the test
 * process alone. The remaining tests put foreign files, links, FIFOs and directories at the map's
 * or the lock's name and check that readers ignore them and writers replace them. The ownership
 * checks expect uid 0, so the tests have to run as root.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "planted.h"
#include "tarv/error.h"
#include "tarv/virtual_space.h"
#include "tarv_test.h"
#include "virtual_space/virtual_space_internal.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// Keeps a missing key apart from an empty value.
std::string Get(TLIBSZHASH *h, const char *k)
{
    const char *v = TLIBCSzHashGetValue(h, k);
    return v ? v : "(absent)";
}

// Stands in for the wait between two lock attempts, so that running through all the retries takes
// no real time.
void NoPause() {}

// Gives each test a map directory, an empty hash and an empty log. The pause hook is global and is
// therefore taken back in TearDown.
class LayerMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarv::vspace::SetLockPause(NoPause);
        tarvtest::MakeDirs("/etc/space");
        hash_ = TLIBCSzHashAlloc(1024);
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        TLIBCSzHashFree(hash_);
        tarv::vspace::SetLockPause(nullptr);
    }
    void Set(const char *k, const char *v) { ASSERT_GE(TLIBCSzHashSetValue(&hash_, k, v), 0); }
    TLIBSZHASH *hash_ = nullptr;
};

TEST_F(LayerMap, ParseKeepsThePairsBeforeABadOne)
{
    VSPACE_LAYER_PAIR *list = nullptr;
    // The piece "bad" has no colon. Parsing stops there, so FCACHE after it is lost, yet the call
    // returns 0: a caller learns of the cut only from the log.
    ASSERT_EQ(TARVVirtualSpaceLayerEntryParse("SPACE:/dev/vg1/lv,SNAPSHOT_ORG:/dev/mapper/vol1-origin,bad,FCACHE:/dev/c",
                                              &hash_, &list),
              0);
    EXPECT_EQ(hash_->nUsed, 2);
    EXPECT_EQ(Get(hash_, "SPACE"), "/dev/vg1/lv");
    EXPECT_EQ(Get(hash_, "SNAPSHOT_ORG"), "/dev/mapper/vol1-origin");
    EXPECT_EQ(Get(hash_, "FCACHE"), "(absent)");
    EXPECT_TRUE(tarvtest::SyslogContains("bad entry [bad]"));
    ASSERT_NE(list, nullptr);
    // SPACE is no layer, so its list node has type -1. The list keeps the order of the text.
    EXPECT_EQ(list->type, -1);
    EXPECT_STREQ(list->szKey, "SPACE");
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->type, VSPACE_LAYER_SNAPSHOT_ORG);
    EXPECT_EQ(list->next->next, nullptr);
    // The caller owns the list. Freeing takes the pointer's address and sets it to null.
    VirtualSpaceLayerEntryListFree(&list);
    EXPECT_EQ(list, nullptr);

    // The first ":" splits; empty pieces are skipped.
    TLIBCSzHashClear(hash_);
    // The commas make four pieces, of which three are empty, so only HA is stored. The list
    // argument may be null when just the hash is wanted.
    ASSERT_EQ(TARVVirtualSpaceLayerEntryParse(",HA:/dev/x:y,,", &hash_, nullptr), 0);
    EXPECT_EQ(Get(hash_, "HA"), "/dev/x:y");
    EXPECT_EQ(TARVVirtualSpaceLayerEntryParse(nullptr, &hash_, nullptr), -1);
}

TEST_F(LayerMap, TextInTableOrderWithoutUuid)
{
    // The keys are set out of order on purpose: the text must come out as SPACE, the layers from
    // the bottom up, then REFERENCE, whatever order the hash has.
    Set("REFERENCE", "/volume1");
    Set("FCACHE", "/dev/c");
    Set("SPACE", "/dev/vg1/lv");
    Set("HA", "/dev/h");
    Set("UUID", "u-1");
    char *text = TARVVirtualSpaceLayerEntryTostr(hash_);
    ASSERT_NE(text, nullptr);
    // UUID is left out, as it is the name of the line and not one of its pairs.
    EXPECT_STREQ(text, "SPACE:/dev/vg1/lv,HA:/dev/h,FCACHE:/dev/c,REFERENCE:/volume1");
    // The text is allocated for the caller, who releases it with free.
    free(text);
    TLIBCSzHashClear(hash_);
    // An empty hash gives null and not an empty string, so the result needs a check before use.
    EXPECT_EQ(TARVVirtualSpaceLayerEntryTostr(hash_), nullptr);
    EXPECT_EQ(TARVVirtualSpaceLayerEntryTostr(nullptr), nullptr);
}

TEST_F(LayerMap, SetWritesRemovesAndCopies)
{
    Set("SPACE", "/dev/vg1/lv");
    Set("SNAPSHOT_ORG", "/dev/mapper/o");
    Set("REFERENCE", "/volume1");
    ASSERT_EQ(TARVVirtualSpaceLayerSet("u-1", hash_), 0);
    EXPECT_EQ(ReadFile(VSPACE_LAYER_FILE), "u-1=\"SPACE:/dev/vg1/lv,SNAPSHOT_ORG:/dev/mapper/o,REFERENCE:/volume1\"\n");
    // Each change of the map is carried over to the backup, which is compared again after every
    // step below.
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), ReadFile(VSPACE_LAYER_FILE));

    // Read back by UUID and by device path.
    TLIBSZHASH *got = TLIBCSzHashAlloc(1024);
    // A key names either the UUID or the space's device; the other member is null.
    VSPACE_LAYER_KEY byUuid{"u-1", nullptr};
    ASSERT_EQ(TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &byUuid, &got, nullptr), 0);
    EXPECT_EQ(Get(got, "SNAPSHOT_ORG"), "/dev/mapper/o");
    // UUID is not among the pairs in the file; the read adds it from the name of the line.
    EXPECT_EQ(Get(got, "UUID"), "u-1");
    TLIBCSzHashClear(got);
    VSPACE_LAYER_KEY byDev{nullptr, "/dev/vg1/lv"};
    ASSERT_EQ(TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &byDev, &got, nullptr), 0);
    EXPECT_EQ(Get(got, "UUID"), "u-1");
    EXPECT_EQ(Get(got, "REFERENCE"), "/volume1");
    // "/dev/vg1" is only the beginning of the stored "/dev/vg1/lv". A device must match in full,
    // or one space could be taken for another.
    VSPACE_LAYER_KEY other{nullptr, "/dev/vg1"};
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &other, &got, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    TLIBCSzHashFree(got);

    // No layer left: the line goes, and so does it from the copy.
    TLIBCSzHashRemoveKey(hash_, "SNAPSHOT_ORG");
    // SPACE and REFERENCE alone describe no layer, so setting such a hash removes the line instead
    // of writing it.
    ASSERT_EQ(TARVVirtualSpaceLayerSet("u-1", hash_), 0);
    EXPECT_EQ(ReadFile(VSPACE_LAYER_FILE), "");
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), "");

    // With the UUID key the hash is more than the two pairs: a line stays.
    Set("UUID", "u-1");
    // A hash filled by TARVVirtualSpaceLayerGet carries the UUID key, so setting it back after its
    // last layer is gone leaves a line, where a hash built by hand would not.
    ASSERT_EQ(TARVVirtualSpaceLayerSet("u-1", hash_), 0);
    EXPECT_EQ(ReadFile(VSPACE_LAYER_FILE), "u-1=\"SPACE:/dev/vg1/lv,REFERENCE:/volume1\"\n");
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), ReadFile(VSPACE_LAYER_FILE));

    ASSERT_EQ(TARVVirtualSpaceLayerDelete("u-1", 1), 0);
    EXPECT_EQ(ReadFile(VSPACE_LAYER_FILE), "");
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), "");
}

TEST_F(LayerMap, DeletingFromAMissingMapTouchesNothing)
{
    WriteFile(VSPACE_LAYER_BACKUP, "old copy\n");
    // With no map there is nothing to delete. That counts as success, and it must not replace the
    // backup with an empty copy.
    EXPECT_EQ(TARVVirtualSpaceLayerDelete("u-1", 1), 0);
    EXPECT_EQ(TARVVirtualSpaceLayerDelete(nullptr, 1), 0);
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), "old copy\n");
    EXPECT_FALSE(Exists(VSPACE_LAYER_FILE));

    WriteFile(VSPACE_LAYER_FILE, "u-1=\"SPACE:/dev/a,FCACHE:/dev/c,REFERENCE:/volume1\"\n");
    // A null UUID removes the map file itself, where deleting the last single line leaves an empty
    // file behind.
    ASSERT_EQ(TARVVirtualSpaceLayerDelete(nullptr, 0), 0);
    EXPECT_FALSE(Exists(VSPACE_LAYER_FILE));
}

// A child holds the exclusive lock until it is told to let go.
class LockHolder {
public:
    // Returns only after the child has reported, so held() is settled and a test can count on the
    // lock being taken.
    LockHolder()
    {
        // The first pipe carries the child's answer to the parent, go_ carries the order to let go
        // back to the child.
        int ready[2];
        if (pipe(ready) != 0 || pipe(go_) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            // Taken after the fork, so the lock belongs to the child alone and the parent competes
            // for it like any other process.
            VSPACE_LAYER_LOCK lock{};
            const char ok = TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, &lock) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(go_[0], &c, 1);
            TARVVirtualSpaceLayerUnlock(&lock);
            // Leaves without running the parent's destructors or flushing its copied output
            // buffers, which would repeat test output.
            _exit(0);
        }
        // With the parent's write end closed, the read below ends if the child dies without an
        // answer; got then stays 0 and held() is false.
        close(ready[1]);
        char got = 0;
        (void)!read(ready[0], &got, 1);
        close(ready[0]);
        held_ = got == 'y';
    }
    ~LockHolder() { Release(); }
    bool held() const { return held_; }
    // May be called more than once, as the destructor calls it again: pid_ is -1 after the first
    // time. Waiting for the child makes sure the lock is free on return.
    void Release()
    {
        if (pid_ > 0) {
            (void)!write(go_[1], "x", 1);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    bool held_ = false;
};

TEST_F(LayerMap, APlantedMapHasNoEntries)
{
    // Another user who put the map in "/tmp" first (a link to a map of root's, a FIFO, a map
    // of the user's own, a directory) decides no layer: every reader finds no entry, at once.
    const std::string map = "u-1=\"SPACE:/dev/a,FCACHE:/dev/c,REFERENCE:/volume1\"\n";
    // Goes through every kind of plant, each with a map text that would answer both lookups if it
    // were believed.
    for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(VSPACE_LAYER_FILE);
        ASSERT_TRUE(tarvtest::PlantAt(VSPACE_LAYER_FILE, c.plant, map));
        // Written after planting, so that a reader which went through a link to this file would
        // find the very entry it asks for and fail the test.
        WriteFile(tarvtest::kVictim, map);
        tarvtest::SyslogClear();
        // Both ways to look up an entry must refuse the map, and both report it as not found.
        for (const VSPACE_LAYER_KEY &key : {VSPACE_LAYER_KEY{"u-1", nullptr}, VSPACE_LAYER_KEY{nullptr, "/dev/a"}}) {
            TLIBCErrSet(0, nullptr, 0);
            EXPECT_EQ(TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &key, &hash_, nullptr), -1);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
        }
        EXPECT_TRUE(tarvtest::SyslogContains(std::string(VSPACE_LAYER_FILE) + " is "));
        VSPACE_LAYER_LOCK lock{};
        TLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(TARVVirtualSpaceLayerOpen(&lock, "r"), nullptr);
        // Opening the map tells of the refusal with another code than the lookups, which say not
        // found.
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
        // The lock was let go: a writer gets it at once.
        LockHolder writer;
        EXPECT_TRUE(writer.held());
    }
    // The counter-check: the same text in root's own file is found, so the failures above come
    // from the plant and not from the content.
    tarvtest::RemoveAll(VSPACE_LAYER_FILE);
    WriteFile(VSPACE_LAYER_FILE, map);
    VSPACE_LAYER_KEY byDev{nullptr, "/dev/a"};
    EXPECT_EQ(TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &byDev, &hash_, nullptr), 0);
    EXPECT_EQ(Get(hash_, "FCACHE"), "/dev/c");
}

TEST_F(LayerMap, TheBackupIsMadeOnlyFromRootsOwnMap)
{
    // A link at the map's name (to a file only root may read) or another user's map is
    // never copied into root's backup, which others may read.
    WriteFile(VSPACE_LAYER_BACKUP, "old copy\n", 0644);
    for (tarvtest::Plant plant : {tarvtest::Plant::kLink, tarvtest::Plant::kStrangersFile}) {
        SCOPED_TRACE(static_cast<int>(plant));
        tarvtest::RemoveAll(VSPACE_LAYER_FILE);
        ASSERT_TRUE(tarvtest::PlantAt(VSPACE_LAYER_FILE, plant, "u-9=\"SPACE:/dev/x,REFERENCE:/volume9\"\n"));
        // Readable by root only, while the backup is 0644: a copy made through the link would show
        // the text to others.
        WriteFile(tarvtest::kVictim, "root:$1$secret:19000:0:99999:7:::\n", 0600);
        // Declining to copy is not an error; the call returns 0 and the old backup keeps its text
        // and its mode.
        EXPECT_EQ(TARVVirtualSpaceLayerConfBackup(), 0);
        EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), "old copy\n");
        EXPECT_EQ(ReadFile(tarvtest::kVictim), "root:$1$secret:19000:0:99999:7:::\n");
        struct stat st;
        ASSERT_EQ(stat(VSPACE_LAYER_BACKUP, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }

    // Written through the open call, the map is root's own file in place of the plant, and
    // the copy follows it when it is closed.
    VSPACE_LAYER_LOCK lock{};
    // Opening for writing takes the lock, which stays with the caller until
    // TARVVirtualSpaceLayerClose. Close makes the backup and clears lock.fp.
    FILE *fp = TARVVirtualSpaceLayerOpen(&lock, "w");
    ASSERT_NE(fp, nullptr);
    fputs("u-1=\"SPACE:/dev/a,REFERENCE:/volume1\"\n", fp);
    TARVVirtualSpaceLayerClose(fp, &lock);
    EXPECT_EQ(lock.fp, nullptr);
    EXPECT_EQ(ReadFile(tarvtest::kVictim), "root:$1$secret:19000:0:99999:7:::\n");
    struct stat st;
    // Uses lstat, since stat would follow a link and report on its target.
    ASSERT_EQ(lstat(VSPACE_LAYER_FILE, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), "u-1=\"SPACE:/dev/a,REFERENCE:/volume1\"\n");
}

TEST_F(LayerMap, OpenModesAreTheStreamModes)
{
    // Both lines have the same length. That matters for "r+", which writes from the start without
    // cutting the file: line2 covers line1 exactly and nothing of it is left over.
    const std::string line1 = "u-1=\"SPACE:/dev/a,REFERENCE:/volume1\"\n";
    const std::string line2 = "u-2=\"SPACE:/dev/b,REFERENCE:/volume2\"\n";
    // The member after is compared only for modes that open; for the others the test checks just
    // whether the map exists.
    struct Case {
        const char *mode;
        bool mapBefore;
        bool opens;
        std::string after;  // what the map holds after line2 is written
    } cases[] = {
        {"w", true, true, line2},          {"w+", false, true, line2},
        {"a", true, true, line1 + line2},  {"a+", true, true, line1 + line2},
        {"r+", true, true, line2},         {"r+", false, false, ""},
        {"wx", true, false, line1},
    };
    // Two rows must fail: "r+" needs a map that is there, and "wx" needs one that is not.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        tarvtest::RemoveAll(VSPACE_LAYER_FILE);
        if (c.mapBefore)
            WriteFile(VSPACE_LAYER_FILE, line1);
        VSPACE_LAYER_LOCK lock{};
        TLIBCErrSet(0, nullptr, 0);
        FILE *fp = TARVVirtualSpaceLayerOpen(&lock, c.mode);
        EXPECT_EQ(fp != nullptr, c.opens);
        if (fp == nullptr) {
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
            // A failed open has already let go of the lock, so the caller must not close anything.
            EXPECT_EQ(lock.fp, nullptr);
            // A refused mode neither creates a missing map nor removes an existing one.
            EXPECT_EQ(Exists(VSPACE_LAYER_FILE), c.mapBefore);
            continue;
        }
        fputs(line2.c_str(), fp);
        TARVVirtualSpaceLayerClose(fp, &lock);
        EXPECT_EQ(ReadFile(VSPACE_LAYER_FILE), c.after);
        // The copy is made on close, whatever the mode, so it always matches what the writer left.
        EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), c.after);
    }
}

TEST_F(LayerMap, AReaderGivesUpAfter201TriesAndKeepsNoLock)
{
    WriteFile(VSPACE_LAYER_FILE, "u-1=\"SPACE:/dev/a,FCACHE:/dev/c,REFERENCE:/volume1\"\n");
    LockHolder holder;
    ASSERT_TRUE(holder.held());
    tarvtest::SyslogClear();
    VSPACE_LAYER_KEY key{"u-1", nullptr};
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &key, &hash_, nullptr), -1);
    // The code for a busy lock differs from the one for a missing entry, so a caller can tell "try
    // later" from "no such space".
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    // Each failed attempt logs one message, so counting the messages counts the attempts.
    int tries = 0;
    for (const auto &m : tarvtest::SyslogMessages())
        tries += m.find("failed to lock /tmp/vspace_layer.lock") != std::string::npos;
    EXPECT_EQ(tries, 201);

    // Comes back only when the child is gone, so the next read finds the lock free.
    holder.Release();
    // A failed read of a key that is not there lets go of its lock too.
    VSPACE_LAYER_KEY none{"u-9", nullptr};
    EXPECT_EQ(TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &none, &hash_, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    tarvtest::SyslogClear();
    Set("SPACE", "/dev/b");
    Set("HA", "/dev/h");
    Set("REFERENCE", "/volume2");
    // Setting needs the lock for itself. Had one of the two failed reads kept its own, this would
    // log the message searched for below.
    EXPECT_EQ(TARVVirtualSpaceLayerSet("u-2", hash_), 0);
    EXPECT_FALSE(tarvtest::SyslogContains("failed to lock"));
}

TEST_F(LayerMap, APlantedLinkIsNotFollowed)
{
    WriteFile("/tmp/precious", "keep me");
    // symlink fails when the name is taken, so no lock file may be there yet.
    ASSERT_EQ(symlink("/tmp/precious", VSPACE_LAYER_LOCK_FILE), 0);
    // The link goes and root's own lock takes its place; its target is never touched.
    VSPACE_LAYER_LOCK lock{};
    ASSERT_EQ(TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, &lock), 0);
    EXPECT_EQ(ReadFile("/tmp/precious"), "keep me");
    TARVVirtualSpaceLayerUnlock(&lock);
    // Removed so that the next call has to create the lock, whose type and mode are then looked
    // at.
    unlink(VSPACE_LAYER_LOCK_FILE);

    ASSERT_EQ(TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_SHARED, &lock), 0);
    struct stat st;
    ASSERT_EQ(lstat(VSPACE_LAYER_LOCK_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    TARVVirtualSpaceLayerUnlock(&lock);
    EXPECT_EQ(lock.fp, nullptr);
    // The mode must be shared or exclusive; 0 is neither and is refused.
    EXPECT_EQ(TARVVirtualSpaceLayerLock(0, &lock), -1);
}

// Runs body in a child, which a hanging open cannot outlive; its exit status, or -1 when it
// had to be killed.
int InChild(const std::function<int()> &body, int timeoutMs = 5000)
{
    const pid_t pid = fork();
    // An exit status has eight bits, so a body that returns -1 comes back as 255 and is not
    // mistaken for the -1 of a killed child.
    if (pid == 0)
        _exit(body() & 0xff);
    // Looks every 10 ms, so the default of 5000 ms allows 500 looks. waitpid with WNOHANG returns
    // 0 while the child still runs.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    // SIGKILL ends even a child stuck in an open, and the second waitpid then collects it so that
    // no zombie remains.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST_F(LayerMap, APlantedLockIsReplacedByRootsOwnNeverWaitedOn)
{
    // A FIFO at the lock's name would hold every layer operation; another user's file could
    // be swapped under a holder, so that two writers both hold "the lock".
    for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(VSPACE_LAYER_LOCK_FILE);
        // Clears what the plant before left aside, or the count further down would include it.
        for (const std::string &aside : tarvtest::MovedAside(VSPACE_LAYER_LOCK_FILE))
            tarvtest::RemoveAll(aside);
        ASSERT_TRUE(tarvtest::PlantAt(VSPACE_LAYER_LOCK_FILE, c.plant));
        // Run in a child, as a lock call that opened a FIFO could wait forever. The result is 1
        // when the lock was not gained, 2 when it is not root's own file, and -1 when the child
        // had to be killed.
        EXPECT_EQ(InChild([] {
                      VSPACE_LAYER_LOCK lock{};
                      if (TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, &lock) != 0)
                          return 1;
                      struct stat held{}, named{};
                      // The inode behind the open stream must be the one at the name. A lock on a
                      // file that no longer has the name would keep nobody out.
                      const bool roots = fstat(fileno(lock.fp), &held) == 0 &&
                                         lstat(VSPACE_LAYER_LOCK_FILE, &named) == 0 && held.st_ino == named.st_ino &&
                                         S_ISREG(named.st_mode) && named.st_uid == 0 && (named.st_mode & 07777) == 0600;
                      TARVVirtualSpaceLayerUnlock(&lock);
                      return roots ? 0 : 2;
                  }),
                  0);
        EXPECT_EQ(ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
        // Only a directory is moved to another name; the other plants leave nothing behind.
        EXPECT_EQ(tarvtest::MovedAside(VSPACE_LAYER_LOCK_FILE).size(), c.plant == tarvtest::Plant::kDirectory ? 1u : 0u);
        // Root's lock, once there, is the one every holder shares.
        LockHolder writer;
        ASSERT_TRUE(writer.held());
        VSPACE_LAYER_LOCK lock{};
        // The shared lock must fail while the child holds the exclusive one, which shows that both
        // processes use the same file.
        EXPECT_EQ(TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_SHARED, &lock), -1);
    }
}

TEST_F(LayerMap, AStrangersDirectoryAtTheMapIsMovedAsideBySet)
{
    tarvtest::RemoveAll(VSPACE_LAYER_FILE);
    ASSERT_TRUE(tarvtest::PlantAt(VSPACE_LAYER_FILE, tarvtest::Plant::kDirectory));
    // The inode is noted now, to recognise the directory again under its new name.
    struct stat planted{};
    ASSERT_EQ(lstat(VSPACE_LAYER_FILE, &planted), 0);
    Set("SPACE", "/dev/b");
    Set("HA", "/dev/h");
    Set("REFERENCE", "/volume2");
    EXPECT_EQ(TARVVirtualSpaceLayerSet("u-2", hash_), 0);
    struct stat st{};
    ASSERT_EQ(lstat(VSPACE_LAYER_FILE, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_NE(ReadFile(VSPACE_LAYER_FILE).find("u-2=\""), std::string::npos);
    const std::vector<std::string> aside = tarvtest::MovedAside(VSPACE_LAYER_FILE);
    ASSERT_EQ(aside.size(), 1u);
    struct stat moved{};
    ASSERT_EQ(lstat(aside[0].c_str(), &moved), 0);
    // The same inode means that the directory was renamed with what it holds, neither copied nor
    // replaced by a new one.
    EXPECT_EQ(moved.st_ino, planted.st_ino);
    EXPECT_TRUE(tarvtest::SyslogContains(std::string(VSPACE_LAYER_FILE) + " is another user's directory"));
    tarvtest::RemoveAll(aside[0]);
}

TEST_F(LayerMap, LookupsByReferenceAndByDevice)
{
    // The last line has no newline.
    WriteFile(VSPACE_LAYER_FILE,
              "u-0=\"SPACE:/dev/md2,HA:/dev/h0\"\n"
              "u-1=\"SPACE:/dev/vg1/lv,SNAPSHOT_ORG:/dev/mapper/o,FCACHE:/dev/c,REFERENCE:/volume1\"");
    char out[VSPACE_DEV_LEN] = "";
    // A path key gives the reference or the device, with the other member null.
    VSPACE_LAYER_PATH_KEY byRef{"/volume1", nullptr};
    ASSERT_EQ(TARVVirtualSpaceLayerPathGet(VSPACE_LAYER_FCACHE, &byRef, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "/dev/c");
    VSPACE_LAYER_PATH_KEY byDev{nullptr, "/dev/md2"};
    // The line of u-0 has no REFERENCE, so it can be found by its device only.
    ASSERT_EQ(TARVVirtualSpaceLayerPathGet(VSPACE_LAYER_HA, &byDev, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "/dev/h0");
    TLIBCErrSet(0, nullptr, 0);
    // Here the entry exists but has no FCACHE, which gives "not found". A space with no entry at
    // all gives "not running" below.
    EXPECT_EQ(TARVVirtualSpaceLayerPathGet(VSPACE_LAYER_FCACHE, &byDev, out, sizeof(out)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    VSPACE_LAYER_PATH_KEY nobody{"/volume7", nullptr};
    EXPECT_EQ(TARVVirtualSpaceLayerPathGet(VSPACE_LAYER_FCACHE, &nobody, out, sizeof(out)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_RUNNING);
    // 8 is no layer type and is refused as a bad parameter, even though the key itself would
    // match.
    EXPECT_EQ(TARVVirtualSpaceLayerPathGet(8, &byRef, out, sizeof(out)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // The lookup goes backwards: the space's own device and each layer's device lead to the same
    // SPACE device.
    for (const char *dev : {"/dev/vg1/lv", "/dev/mapper/o", "/dev/c"}) {
        SCOPED_TRACE(dev);
        char space[VSPACE_DEV_LEN] = "";
        ASSERT_EQ(TARVVirtualSpaceLayerSpacepathGet(dev, space, sizeof(space)), 0);
        EXPECT_STREQ(space, "/dev/vg1/lv");
    }
    char space[VSPACE_DEV_LEN] = "";
    EXPECT_EQ(TARVVirtualSpaceLayerSpacepathGet("/dev/zz", space, sizeof(space)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_RUNNING);
}

TEST_F(LayerMap, InfoCheckFillsAndClears)
{
    SPACE_INFO space{};
    snprintf(space.szDevPath, sizeof(space.szDevPath), "/dev/vg1/lv");
    // Old values in both fields show whether the check really writes them.
    snprintf(space.szTopDev, sizeof(space.szTopDev), "stale");
    snprintf(space.szSnapOrgDev, sizeof(space.szSnapOrgDev), "stale");
    WriteFile(VSPACE_LAYER_FILE, "u-1=\"SPACE:/dev/vg1/lv,SNAPSHOT_ORG:/dev/mapper/o,FCACHE:/dev/c,REFERENCE:/volume1\"\n");
    ASSERT_EQ(TARVVirtualSpaceInfoCheck(&space), 0);
    EXPECT_STREQ(space.szTopDev, "/dev/c");
    EXPECT_STREQ(space.szSnapOrgDev, "/dev/mapper/o");

    WriteFile(VSPACE_LAYER_FILE, "u-2=\"SPACE:/dev/md3,HA:/dev/h,REFERENCE:/volume2\"\n");
    // The map now knows only "/dev/md3". A space without an entry gets both fields emptied, so the
    // values from before do not linger, and the call still returns 0.
    ASSERT_EQ(TARVVirtualSpaceInfoCheck(&space), 0);
    EXPECT_STREQ(space.szTopDev, "");
    EXPECT_STREQ(space.szSnapOrgDev, "");
    unlink(VSPACE_LAYER_FILE);
    // A missing map and a null space both count as success, so a caller cannot learn from the
    // result whether an entry was found.
    EXPECT_EQ(TARVVirtualSpaceInfoCheck(&space), 0);
    EXPECT_EQ(TARVVirtualSpaceInfoCheck(nullptr), 0);
}

}  // namespace
