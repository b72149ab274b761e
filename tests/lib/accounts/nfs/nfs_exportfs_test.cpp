// The exports file as the NFS server's own exportfs reads it. Without an nfsd in the
// kernel, "exportfs -ra" still parses /etc/exports, warns on its error output and records
// every client with its options in /var/lib/nfs/etab, which is what these tests read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tarv/nfs.h"
#include "tarv_test.h"

using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// The export library the writer copies other entries through.
void PlaceLibrary()
{
    WriteFile(NFS_EXPORT_LIB, ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_exportent_standin.so"), 0755);
}

struct Rule {
    TARVNFSEXTRULE *rule = static_cast<TARVNFSEXTRULE *>(calloc(1, sizeof(TARVNFSEXTRULE)));
    explicit Rule(const std::string &path) { snprintf(rule->szPath, sizeof(rule->szPath), "%s", path.c_str()); }
    ~Rule() { TARVNFSExtRuleFree(rule); }
    Rule(const Rule &) = delete;
    Rule &operator=(const Rule &) = delete;
    // sec: {sys, krb5, krb5i, krb5p}
    void Add(const std::string &host, int privilege, int rootSquash, int sync, int insecure, std::vector<int> sec)
    {
        auto *c = static_cast<TARVNFSEXTCLIENT *>(calloc(1, sizeof(TARVNFSEXTCLIENT)));
        snprintf(c->szHost, sizeof(c->szHost), "%s", host.c_str());
        c->privilege = privilege;
        c->rootSquash = rootSquash;
        c->sync = sync;
        c->insecure = insecure;
        c->sys = sec[0];
        c->krb5 = sec[1];
        c->krb5i = sec[2];
        c->krb5p = sec[3];
        TARVNFSEXTCLIENT **tail = &rule->pClient;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = c;
    }
};

// The "\ooo" escapes of an etab path undone.
std::string Unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// (path, client) -> the option words exportfs recorded for it.
using Etab = std::map<std::pair<std::string, std::string>, std::set<std::string>>;

struct Exportfs {
    tarvtest::RunResult run;
    Etab etab;
    std::vector<std::string> etabLines;
};

Exportfs RunExportfs()
{
    tarvtest::RemoveAll("/var/lib/nfs/etab");
    Exportfs r;
    r.run = tarvtest::Run({"/usr/sbin/exportfs", "-ra"});
    std::istringstream in(ReadFile("/var/lib/nfs/etab"));
    for (std::string line; std::getline(in, line);) {
        r.etabLines.push_back(line);
        const size_t tab = line.find('\t'), open = line.find('(', tab);
        if (tab == std::string::npos || open == std::string::npos || line.back() != ')')
            continue;
        std::set<std::string> words;
        std::istringstream opts(line.substr(open + 1, line.size() - open - 2));
        for (std::string w; std::getline(opts, w, ',');)
            words.insert(w);
        r.etab[{Unescape(line.substr(0, tab)), line.substr(tab + 1, open - tab - 1)}] = words;
    }
    return r;
}

// Each option word of want that exportfs recorded for the client, and none of not.
void ExpectOptions(const Etab &etab, const std::string &path, const std::string &client,
                   const std::vector<std::string> &want, const std::vector<std::string> &unwanted = {})
{
    SCOPED_TRACE(path + " " + client);
    const auto it = etab.find({path, client});
    ASSERT_NE(it, etab.end());
    for (const std::string &w : want)
        EXPECT_TRUE(it->second.count(w)) << w;
    for (const std::string &w : unwanted)
        EXPECT_FALSE(it->second.count(w)) << w;
}

// A network namespace of its own: exportfs resolves no name of the host's network.
class NfsExportfsNetNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlaceLibrary();
        tarvtest::RemoveAll("/etc/exports.d");
        for (const char *dir : {"/volume1/my share", "/volume1/J\xc3\xb6rg #1", "/volume2/many", "/volume1/hand"})
            tarvtest::MakeDirs(dir);
    }
};

TEST_F(NfsExportfsNetNs, EveryClientIsReadWithItsOptionsAndNoWarning)
{
    Rule blank("/volume1/my share");
    blank.Add("10.0.0.1", 1, 0, 1, 0, {1, 0, 0, 0});
    blank.Add("10.0.0.0/24", 0, 1, 0, 1, {0, 1, 0, 1});
    Rule utf8("/volume1/J\xc3\xb6rg #1");
    utf8.Add("*", 1, 2, 1, 0, {1, 0, 1, 0});
    Rule many("/volume2/many");
    for (int i = 1; i <= 40; ++i)
        many.Add("192.0.2." + std::to_string(i), i % 2, 0, 1, 0, {1, 0, 0, 0});
    for (Rule *r : {&blank, &utf8, &many})
        ASSERT_EQ(TARVNFSExtRuleSetAll(r->rule->szPath, r->rule), 0) << r->rule->szPath;

    const Exportfs seen = RunExportfs();
    EXPECT_EQ(seen.run.status, 0);
    EXPECT_EQ(seen.run.err, "") << ReadFile(NFS_EXPORTS_FILE);
    EXPECT_EQ(seen.etab.size(), 43u) << ReadFile("/var/lib/nfs/etab");
    ExpectOptions(seen.etab, "/volume1/my share", "10.0.0.1",
                  {"rw", "sync", "no_wdelay", "secure", "no_root_squash", "no_subtree_check", "insecure_locks",
                   "sec=sys", "anonuid=1025", "anongid=100"});
    ExpectOptions(seen.etab, "/volume1/my share", "10.0.0.0/24",
                  {"ro", "async", "insecure", "root_squash", "no_subtree_check", "sec=krb5:krb5p", "anonuid=1024"},
                  {"rw", "sync", "subtree_check"});
    ExpectOptions(seen.etab, "/volume1/J\xc3\xb6rg #1", "*",
                  {"rw", "root_squash", "no_subtree_check", "sec=sys:krb5i", "anonuid=1025"});
    ExpectOptions(seen.etab, "/volume2/many", "192.0.2.1", {"rw", "no_subtree_check"});
    ExpectOptions(seen.etab, "/volume2/many", "192.0.2.40", {"ro", "no_subtree_check"});
}

TEST_F(NfsExportfsNetNs, EntriesWrittenByHandKeepTheirMeaningThroughARewrite)
{
    // As a person writes it: blanks between the clients, options left to the server.
    WriteFile(NFS_EXPORTS_FILE, "\n/volume1/hand 10.1.0.0/16(rw,no_root_squash) *(ro,async,insecure)");
    const Exportfs before = RunExportfs();
    ASSERT_EQ(before.run.status, 0);
    // The server names what it assumed.
    EXPECT_NE(before.run.err.find("Neither 'subtree_check' or 'no_subtree_check' specified"), std::string::npos)
        << before.run.err;
    ASSERT_EQ(before.etab.size(), 2u) << ReadFile("/var/lib/nfs/etab");

    Rule added("/volume1/my share");
    added.Add("10.0.0.9", 1, 1, 1, 0, {1, 0, 0, 0});
    ASSERT_EQ(TARVNFSExtRuleSetAll(added.rule->szPath, added.rule), 0);
    const Exportfs after = RunExportfs();
    EXPECT_EQ(after.run.status, 0);
    EXPECT_EQ(after.run.err, "") << ReadFile(NFS_EXPORTS_FILE);
    // Removing the added rule leaves the hand-written export as the server read it first.
    ASSERT_EQ(TARVNFSExtRuleSetAll("/volume1/my share", nullptr), 0);
    const Exportfs removed = RunExportfs();
    EXPECT_EQ(removed.run.err, "");
    EXPECT_EQ(removed.etab.size(), 2u);
    // Every option but the write delay: the writer names "no_wdelay" for every client, as
    // the file's format has it.
    const auto withoutDelay = [](std::set<std::string> words) {
        words.erase("wdelay");
        words.erase("no_wdelay");
        return words;
    };
    for (const Exportfs *later : {&after, &removed}) {
        for (const auto &[key, words] : before.etab) {
            SCOPED_TRACE(key.first + " " + key.second);
            const auto it = later->etab.find(key);
            ASSERT_NE(it, later->etab.end());
            EXPECT_EQ(withoutDelay(it->second), withoutDelay(words));
        }
    }
    ExpectOptions(after.etab, "/volume1/my share", "10.0.0.9", {"rw", "root_squash", "no_subtree_check"});
    EXPECT_EQ(after.etab.size(), 3u);
}

}  // namespace
