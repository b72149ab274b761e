// The built updater carries its own libraries: it runs from a patch directory on systems
// whose libraries are older or missing, so the only shared objects it may ask the loader
// for are the C library's and the 1.x B-tree library's.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

struct DynamicInfo {
    std::string error;                // why the file could not be read, else empty
    bool hasDynamic = false;          // a dynamic section: the C library is loaded shared
    std::vector<std::string> needed;  // DT_NEEDED entries in file order
};

template <typename T>
bool ReadAt(const std::string &data, uint64_t offset, T &out)
{
    if (offset > data.size() || data.size() - offset < sizeof(T))
        return false;
    memcpy(&out, data.data() + offset, sizeof(T));
    return true;
}

// The NEEDED entries of a 64-bit little-endian ELF file, read from its section headers:
// the dynamic section and the string table it links to.
DynamicInfo ReadDynamic(const std::string &path)
{
    DynamicInfo info;
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr eh;
    if (!ReadAt(data, 0, eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr)) {
        info.error = "not a 64-bit little-endian ELF file: " + path;
        return info;
    }
    auto section = [&](unsigned i, Elf64_Shdr &sh) {
        return i < eh.e_shnum && ReadAt(data, eh.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), sh);
    };
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr dyn, str;
        if (!section(i, dyn)) {
            info.error = "section header out of the file";
            return info;
        }
        if (dyn.sh_type != SHT_DYNAMIC)
            continue;
        info.hasDynamic = true;
        if (!section(dyn.sh_link, str) || str.sh_offset > data.size() || data.size() - str.sh_offset < str.sh_size) {
            info.error = "string table of the dynamic section out of the file";
            return info;
        }
        for (uint64_t off = dyn.sh_offset; off + sizeof(Elf64_Dyn) <= dyn.sh_offset + dyn.sh_size;
             off += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!ReadAt(data, off, entry)) {
                info.error = "dynamic section out of the file";
                return info;
            }
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag != DT_NEEDED)
                continue;
            if (entry.d_un.d_val >= str.sh_size) {
                info.error = "NEEDED name out of the string table";
                return info;
            }
            const char *name = data.data() + str.sh_offset + entry.d_un.d_val;
            info.needed.emplace_back(name, strnlen(name, str.sh_size - entry.d_un.d_val));
        }
    }
    return info;
}

}  // namespace

TEST(UpdaterLink, NeedsOnlyTheCLibraryAndTheBTreeLibrary)
{
    std::set<std::string> allowed = {
        "libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2",
        // Debian ships the 1.x B-tree library only as a shared object: libdb1.so.2, whose
        // soname (and so the entry the program names) is libdb.so.2.
        "libdb.so.2",
    };
#ifdef TARV_SANITIZED
    // The sanitizers' runtimes exist only as shared objects next to the compiler.
    // Their crypt_r wrapper needs the shared libcrypt (cmake/Dependencies.cmake).
    allowed.insert({"libasan.so.8", "libubsan.so.1", "libcrypt.so.1"});
#endif
    const DynamicInfo info = ReadDynamic(UPDATER_BIN);
    ASSERT_EQ(info.error, "");
    // glibc stays shared on purpose: its name resolution, account lookups and dlopen are
    // not reliable from a static copy.
    ASSERT_TRUE(info.hasDynamic) << "the updater must load the C library as a shared object";
    EXPECT_NE(std::find(info.needed.begin(), info.needed.end(), "libc.so.6"), info.needed.end());
    for (const std::string &name : info.needed)
        EXPECT_TRUE(allowed.count(name)) << "the updater needs the installed system's " << name
                                         << ": link it from its static archive (cmake/Dependencies.cmake)";
}
