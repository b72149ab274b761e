// Steps shared by the NFS rule functions.
#ifndef TARV_LIB_NFS_INTERNAL_H
#define TARV_LIB_NFS_INTERNAL_H

#include <string>

#include "tarv/nfs.h"

namespace tarv::nfs {

// Replaces the entries of target (a path, or the key of the exports map) in an exports
// file by the rule, or only removes them; 0 or -1.
int NFSExportsRuleSet(const char *file, const char *target, const TARVNFSEXTRULE *rule);
// NFSExportsRuleSet's result as 0 or -1.
int NFSExportsRuleWrite(const char *file, const char *target, const TARVNFSEXTRULE *rule);
// The rule into "/etc/exports_map" under the path's key; 0 or -1.
int NFSExportsMapSet(const char *path, const TARVNFSEXTRULE *rule);

// The exports syntax, appended to out.
void NFSPathEscape(std::string &out, const char *path);
void NFSExportEntryPrint(std::string &out, const TARV_EXPORT_ENTRY *entry);
void NFSExportRulePrint(std::string &out, const char *path, const TARVNFSEXTCLIENT *clients);

// A text that fits a field of size bytes whole; false with 0xC300 set otherwise.
bool FitsField(const char *text, size_t size);

}  // namespace tarv::nfs

#endif
