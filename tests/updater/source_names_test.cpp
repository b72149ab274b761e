// Modules whose log lines and error records carry the name the module has on the
// appliance rather than their file's base name, and the unity build that must keep such a
// name inside its own file.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tarv/boot.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/sched_backend.h"
#include "tarv/system.h"
#include "tarv/virtual_space.h"
#include "tarv_test.h"
#include "updater/config_steps.h"
#include "updater/config_update.h"

namespace {

namespace fs = std::filesystem;

// The line begins with the source, the line number in the form the line uses
// ("name:42 text" or "name(42): text"), and then holds the text.
bool Carries(const std::string &line, const std::string &source, bool parenthesised, const std::string &text)
{
    if (line.rfind(source, 0) != 0)
        return false;
    size_t at = source.size();
    if (at >= line.size() || line[at] != (parenthesised ? '(' : ':'))
        return false;
    const size_t digits = ++at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    const std::string after = parenthesised ? "): " : " ";
    return at > digits && line.compare(at, after.size(), after) == 0 && line.find(text, at) != std::string::npos;
}

struct NamedSource {
    const char *source;
    bool parenthesised;  // "%s(%d): " instead of "%s:%d "
    const char *text;    // what the call logs after the source
    bool recordsError;   // the call sets the error record itself
    std::function<void()> call;
};

}  // namespace

TEST(SourceNames, LinesAndErrorRecordsOfTheNamedModules)
{
    const std::vector<NamedSource> cases = {
        {"updater_lib", false, "refused HOSTNAME -x from /etc/sysconfig/network[0x0D00 updater_lib:", true,
         [] {
             tarvtest::WriteFile("/etc/sysconfig/network", "HOSTNAME=\"-x\"\n");
             EXPECT_EQ(UpdateHostnameConf(), -1);
         }},
        {"libconfigupdate", false, "bad parameters", false,
         [] { EXPECT_EQ(TARVConfigUpdateInfoGet(nullptr, nullptr, nullptr), -1); }},
        {"boot_lock.c", true, "failed to open " TARV_BOOT_INSTALL_FLAG, false,
         [] {
             tarvtest::RemoveAll(TARV_BOOT_INSTALL_FLAG);
             EXPECT_EQ(TARVBootLockRelease(), 0);
         }},
        {"system_patch_file_get.c", false, "parameter cannot be NULL", false,
         [] { EXPECT_EQ(TARVSystemPatchFileGet(nullptr, 0, nullptr), -1); }},
        {"virtual_space_implement_op_lib", false, "Not found implementation of 99", true,
         [] {
             SPACE_INFO space{};
             snprintf(space.szDevPath, sizeof space.szDevPath, "/dev/md2");
             TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
             char out[128] = "";
             EXPECT_EQ(TARVVirtualSpaceImplementCreate(99, "/dev/md2", &space, nullptr, &hash, out, sizeof out), -1);
             TLIBCSzHashFree(hash);
         }},
        {"backends/backend_tarvschedule", false, "Invaild Argument (((void *)0) != pTask)=[0]", true,
         [] { EXPECT_EQ(tarvschedule_get_default(nullptr), -1); }},
        {"backends/backend_tarvautopower", false, "Invaild Argument (((void *)0) != pTask)=[0]", true,
         [] { EXPECT_EQ(tarvautopower_get_by_id(70340730, nullptr), -1); }},
    };
    for (const NamedSource &c : cases) {
        SCOPED_TRACE(c.source);
        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
        c.call();
        bool found = false;
        std::vector<std::string> messages = tarvtest::SyslogMessages();
        for (const std::string &m : messages)
            found = found || Carries(m, c.source, c.parenthesised, c.text);
        EXPECT_TRUE(found) << testing::PrintToString(messages);
        if (c.recordsError) {
            EXPECT_STREQ(TLIBCErrGetFile(), c.source);
        }
    }
}

// A file with a name of its own defines it before its includes; compiled in a batch, the
// name would reach the files after it. The build's compile commands list the batches and
// each file compiled alone.
TEST(SourceNames, FilesWithANameOfTheirOwnAreCompiledAlone)
{
    std::set<std::string> named;
    for (const char *tree : {"/lib", "/updater"}) {
        for (const auto &e : fs::recursive_directory_iterator(std::string(TARV_SOURCE_DIR) + tree)) {
            if (e.is_regular_file() && e.path().extension() == ".cpp" &&
                tarvtest::ReadFile(e.path()).find("#define TARV_SOURCE_NAME ") != std::string::npos)
                named.insert(e.path().string());
        }
    }
    EXPECT_FALSE(named.empty());

    const std::string commands = tarvtest::ReadFile(std::string(TARV_BINARY_DIR) + "/compile_commands.json");
    const std::string key = "\"file\": \"";
    std::set<std::string> compiled;
    for (size_t at = commands.find(key); at != std::string::npos; at = commands.find(key, at)) {
        at += key.size();
        compiled.insert(commands.substr(at, commands.find('"', at) - at));
    }
    for (const std::string &file : named)
        EXPECT_EQ(compiled.count(file), 1u) << file << " is compiled in a batch";
}
