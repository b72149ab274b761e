// The parameter table, its converters and comparators, and the task's conversion to and from
// the pairs of its stored section.
#include <syslog.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <algorithm>
#include <string>

#include "common/log.h"
#include "sched_enum_lists.h"
#include "sched_parm.h"
#include "tarv/encoding.h"
#include "tarv/error.h"

namespace tarv::sched {

namespace {

constexpr const char kEditDialog[] = "TARV.QMX.TaskScheduler.EditDialog";

// A number row over an int32 (signed) or a uint32 (unsigned) field.
constexpr TARV_SCHED_PARM Signed(const char *key, int32_t inHash, int32_t required,
                                 const char *def, size_t off)
{
    // The 0 and nullptr after the offset are the text size and the enum list, which number rows do
    // not use.
    return {key, inHash, required, def, off, 0, nullptr, SignedToHashStr, SignedFromHashStr,
            SignedCompare};
}
constexpr TARV_SCHED_PARM Unsigned(const char *key, int32_t required, const char *def, size_t off)
{
    // Unsigned rows are always part of the stored section, so inHash is fixed at 1 here.
    return {key, 1, required, def, off, 0, nullptr, UnsignedToHashStr, UnsignedFromHashStr,
            UnsignedCompare};
}
constexpr TARV_SCHED_PARM Text(const char *key, int32_t inHash, int32_t required, const char *def,
                               size_t off, int32_t cb)
{
    // The converters stay null: both conversions then treat the row as text and bound the copy by
    // cb.
    return {key, inHash, required, def, off, cb, nullptr, nullptr, nullptr, TextCompare};
}
constexpr TARV_SCHED_PARM Enum(const char *key, const char *def, size_t off,
                               const TARV_SCHED_ENUM *list)
{
    // A non-null list is tested before the converters, so these may stay null. The field itself is
    // an int32, so sorting by such a row follows the numbers and not the names. Required is 1: a
    // section without the key fails to load.
    return {key, 1, 1, def, off, 0, list, nullptr, nullptr, SignedCompare};
}

#define OFF(member) offsetof(TARV_SCHED_TASK, member)
// sizeof counts the whole array, so the size of a text row includes the byte for the NUL.
#define TEXT_FIELD(member) OFF(member), static_cast<int32_t>(sizeof(TARV_SCHED_TASK::member))

}  // namespace

// One row per field, walked by both conversions and by the list sort until the row whose key is
// null, which must stay last. SchedTaskListSortByParm also checks its row number against kRows, so
// adding or removing a row here means changing that count. Rows with inHash 0, "backend" and "next
// trigger time", are neither read from nor written to the section but can still be sorted by.
const TARV_SCHED_PARM parm_table[] = {
    Signed("id", 1, 1, "-1", OFF(id)),
    Signed("backend", 0, 0, "-1", OFF(backend)),
    Signed("can edit owner", 1, 0, "1", OFF(blCanEditOwner)),
    Signed("can edit name", 1, 0, "1", OFF(blCanEditName)),
    Signed("listable", 1, 0, "1", OFF(blListable)),
    Signed("can run from ui", 1, 0, "1", OFF(blCanRunFromUI)),
    Signed("can delete from ui", 1, 0, "1", OFF(blCanDeleteFromUI)),
    Signed("can edit from ui", 1, 0, "1", OFF(blCanEditFromUI)),
    Signed("can run app same time", 1, 0, "1", OFF(blCanRunAppSameTime)),
    Signed("can run task same time", 1, 0, "0", OFF(blCanRunTaskSameTime)),
    Signed("simple edit form", 1, 0, "0", OFF(blSimpleEditForm)),
    Unsigned("owner", 0, "0", OFF(owner)),
    Unsigned("start year", 0, "2012", OFF(startYear)),
    Unsigned("start month", 0, "1", OFF(startMonth)),
    Unsigned("start day", 0, "1", OFF(startDay)),
    Unsigned("run hour", 1, "0", OFF(runHour)),
    Unsigned("run min", 1, "0", OFF(runMin)),
    Unsigned("repeat hour", 0, "0", OFF(repeatHour)),
    Unsigned("last work hour", 0, "0", OFF(lastWorkHour)),
    Text("name", 1, 1, "", TEXT_FIELD(szName)),
    Text("edit form", 1, 0, "", TEXT_FIELD(szEditForm)),
    Text("edit dialog", 1, 0, kEditDialog, TEXT_FIELD(szEditDialog)),
    Text("app", 1, 1, "", TEXT_FIELD(szApp)),
    Text("app name", 1, 1, "", TEXT_FIELD(szAppName)),
    Text("app args", 1, 0, "", TEXT_FIELD(szAppArgs)),
    Text("action", 1, 1, "", TEXT_FIELD(szAction)),
    Text("week", 1, 0, "1111111", TEXT_FIELD(szWeek)),
    Text("cmd", 1, 1, "", TEXT_FIELD(szCmd)),
    Text("next trigger time", 0, 0, "", TEXT_FIELD(szNextTriggerTime)),
    Enum("state", "enabled", OFF(state), tarv_sched_state_enum),
    Enum("type", "daily", OFF(type), tarv_sched_type_enum),
    {nullptr, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

#undef TEXT_FIELD
#undef OFF

int SignedToHashStr(const void *private_data, char *str, size_t cbStr)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != private_data) || !TLIBC_CHECK_ARG(NULL != str))
        return -1;
    // The longest value, -2147483648, needs 12 bytes with its NUL; a smaller buffer would get a
    // cut number.
    snprintf(str, cbStr, "%d", static_cast<int>(*static_cast<const int32_t *>(private_data)));
    return 0;
}

// As the 32-bit strtol the stored values were written for: out-of-range numbers clamp to
// the int32 limits instead of wrapping.
int SignedFromHashStr(void *private_data, const char *str)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != private_data) || !TLIBC_CHECK_ARG(NULL != str))
        return -1;
    // Parsing stops at the first character that is not a digit, so "7x" gives 7 and text without
    // digits gives 0, both with a return of 0.
    const long value = strtol(str, nullptr, 10);
    *static_cast<int32_t *>(private_data) =
        value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    return 0;
}

int UnsignedToHashStr(const void *private_data, char *str, size_t cbStr)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != private_data) || !TLIBC_CHECK_ARG(NULL != str))
        return -1;
    // The longest value, 4294967295, needs 11 bytes with its NUL.
    snprintf(str, cbStr, "%u",
             static_cast<unsigned>(*static_cast<const uint32_t *>(private_data)));
    return 0;
}

// As the 32-bit strtoul, except that a number beyond 32 bits is refused: cut to the field
// it would turn "owner=4294967296" into root.
int UnsignedFromHashStr(void *private_data, const char *str)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != private_data) || !TLIBC_CHECK_ARG(NULL != str))
        return -1;
    // Blanks and sign are taken off by hand so that the range check sees the bare magnitude.
    // strtoull would negate "-1" in its own wider type, and the result would then fail the check
    // against UINT32_MAX.
    const char *p = str;
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    uint32_t value = 0;
    // With end left at the start, "abc" is refused below after 0 has been stored, while an empty
    // text passes as 0.
    const char *end = str;  // no digits: nothing converted
    if (isdigit(static_cast<unsigned char>(*p))) {
        char *stop = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // refuse a good number.
        errno = 0;
        const unsigned long long magnitude = strtoull(p, &stop, 10);
        if (errno == ERANGE || magnitude > UINT32_MAX) {
            // Refused before the store below, so the field keeps its earlier value.
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        value = static_cast<uint32_t>(magnitude);
        // Negation is modulo 2^32, as strtoul does it: "-1" becomes 4294967295.
        if (negative)
            value = 0u - value;
        end = stop;
    }
    *static_cast<uint32_t *>(private_data) = value;
    // Anything after the digits is an error, but the number is already stored: "12x" leaves 12 in
    // the field and returns -1.
    if (*end != '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

// Compares instead of subtracting, since INT32_MIN - 1 would overflow and lose the order.
int SignedCompare(const void *a, const void *b)
{
    const int32_t x = *static_cast<const int32_t *>(a);
    const int32_t y = *static_cast<const int32_t *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// A subtraction would wrap here: 1 - 2 gives 4294967295, which is not below zero.
int UnsignedCompare(const void *a, const void *b)
{
    const uint32_t x = *static_cast<const uint32_t *>(a);
    const uint32_t y = *static_cast<const uint32_t *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Compares bytes, so "B" sorts before "a". strcmp reads up to the NUL, so both fields must be
// terminated.
int TextCompare(const void *a, const void *b)
{
    const int r = strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Walks the table and fills each stored field from the hash, using the row's default when an
// optional key is absent. It stops at the first failure with -1, leaving the rows before it
// already written. With blDecodeCmd false the "cmd" text is copied as it stands, cut to the field
// like other text; with true it is set aside and decoded after the loop.
int TaskFillFromHash(TARV_SCHED_TASK *pTask, TLIBSZHASH *pHash, bool blDecodeCmd)
{
    const char *cmdText = nullptr;
    for (int i = 0; parm_table[i].key != nullptr; ++i) {
        const TARV_SCHED_PARM &row = parm_table[i];
        // A row outside the section leaves its field untouched, so the backend has to be set by
        // the caller.
        if (row.blInHash != 1)
            continue;
        const char *text = TLIBCSzHashGetValue(pHash, row.key);
        if (text == nullptr) {
            // A required key has to be present; its default in the table is not used to fill the
            // gap.
            if (row.blRequired == 1) {
                TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
                TARV_LOG(LOG_ERR, "Get hash value failed. key:[%s]. " TLIBC_ERR_FMT,
                         row.key, TLIBC_ERR_ARGS);
                return -1;
            }
            text = row.szDefault;
        }

        if (row.enumList != nullptr) {
            const int32_t value = EnumValueFind(row.enumList, text);
            // A lookup that gives -1 leaves the field as it was and does not fail the load.
            if (value != -1)
                *static_cast<int32_t *>(Field(row, pTask)) = value;
        } else if (row.fnFromHashStr != nullptr) {
            if (row.fnFromHashStr(Field(row, pTask), text) < 0) {
                TARV_LOG(LOG_ERR, "parm_table[%d].fnFromHashStr failed.",
                         i);
                return -1;
            }
        } else if (blDecodeCmd && row.offField == offsetof(TARV_SCHED_TASK, szCmd)) {
            cmdText = text;  // decoded whole below, not from a copy cut to the field
        } else {
            char *field = static_cast<char *>(Field(row, pTask));
            // Takes at most one byte less than the field, which leaves room for the NUL: a 64-byte
            // field would keep 63 characters.
            const size_t len = strnlen(text, static_cast<size_t>(row.cbField) - 1);
            memcpy(field, text, len);
            field[len] = '\0';
        }
    }
    if (!blDecodeCmd || cmdText == nullptr)
        return 0;

    // A command that does not fit the field is refused rather than cut: a cut shell command
    // is a different command.
    const int cbText = static_cast<int>(strlen(cmdText));
    // The room offered is one byte short of the buffer, so the NUL written at szCmd[cbOut] fits
    // even after a full-length command.
    int cbOut = TARV_SCHED_CMD_SIZE - 1;
    if (TARVEncodingBase64Decode(cmdText, cbText, reinterpret_cast<unsigned char *>(pTask->szCmd),
                                 &cbOut) != 1) {
        // Terminated on failure as well, so szCmd can still be read as a string after the -1.
        pTask->szCmd[cbOut] = '\0';
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        TARV_LOG(LOG_ERR, "Base64 decoding failed. [%s] " TLIBC_ERR_FMT,
                 cmdText, TLIBC_ERR_ARGS);
        return -1;
    }
    pTask->szCmd[cbOut] = '\0';
    return 0;
}

}  // namespace tarv::sched

using namespace tarv::sched;

int TARVSchedTaskFromHash(TARV_SCHED_TASK *pTask, TLIBSZHASH *pHash)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pHash) || !TLIBC_CHECK_ARG(NULL != pTask))
        return -1;
    // The stored section holds the command in Base64, the form TARVSchedTaskToHash writes, so
    // decoding is asked for.
    return TaskFillFromHash(pTask, pHash, true);
}

namespace {

// Builds the section in three steps whose order matters. The fields are first written as plain
// text, then "cmd" is replaced by its Base64 form, and only then are newlines turned into blanks.
// Blanking first would join the lines of a multi-line command, which would then load as a
// different command.
int TaskToHash(TLIBSZHASH **ppHash, const TARV_SCHED_TASK *pTask)
{
    // Without this, keys left from an earlier task would be stored with this one, for example
    // where an enum value without a name is skipped below.
    TLIBCSzHashClear(*ppHash);
    char number[4095];
    std::string field;
    for (int i = 0; parm_table[i].key != nullptr; ++i) {
        const TARV_SCHED_PARM &row = parm_table[i];
        if (row.blInHash != 1)
            continue;
        const char *text;
        if (row.enumList != nullptr) {
            text = TARVSchedEnumValueToName(row.enumList,
                                            *static_cast<const int32_t *>(Field(row, pTask)));
            if (text == nullptr)
                continue;  // a value without a name is not stored
        } else if (row.ToHashStr != nullptr) {
            if (row.ToHashStr(Field(row, pTask), number, sizeof(number)) < 0) {
                TARV_LOG(LOG_ERR, "parm_table[%d].ToHashStr failed.",
                         i);
                return -1;
            }
            text = number;
        } else {
            // Never past the field, even when it was filled without its NUL.
            const char *begin = static_cast<const char *>(Field(row, pTask));
            field.assign(begin, strnlen(begin, static_cast<size_t>(row.cbField)));
            text = field.c_str();
        }
        if (TLIBCSzHashSetValue(ppHash, row.key, text) < 0) {
            TARV_LOG(LOG_ERR, "Set hash value failed. key:[%s], val:[%s]. " TLIBC_ERR_FMT,
                     row.key, text, TLIBC_ERR_ARGS);
            return -1;
        }
    }

    // Read back from the hash and not from pTask, because the text there was already bounded to
    // the field and has its NUL.
    const char *cmd = TLIBCSzHashGetValue(*ppHash, "cmd");
    if (cmd == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        TARV_LOG(LOG_ERR, "Failed to get cmd in hash");
        return -1;
    }
    // Sized to the encoded command (never more than the 32 KB the stored form allows) and
    // kept from task to task: the encoder clears what it is given.
    static thread_local std::string encoded;
    const size_t cbCmd = strlen(cmd);
    // Base64 turns each 3 bytes, or a last part of 3, into 4 characters, and one more byte holds
    // the NUL. A 10-byte command needs (10 + 2) / 3 * 4 + 1 = 17.
    encoded.resize(std::min<size_t>(32768, (cbCmd + 2) / 3 * 4 + 1));
    TARVEncodingBase64Encode(reinterpret_cast<const unsigned char *>(cmd),
                             static_cast<int>(cbCmd), encoded.data(),
                             static_cast<int>(encoded.size()), 0, 1);
    if (TLIBCSzHashSetValue(ppHash, "cmd", encoded.c_str()) < 0) {
        TARV_LOG(LOG_ERR, "set hash failed. key:[cmd], val:[%s] " TLIBC_ERR_FMT,
                 encoded.c_str(), TLIBC_ERR_ARGS);
        return -1;
    }

    // Each value must stay on its line of the task store.
    for (int i = 0; parm_table[i].key != nullptr; ++i) {
        // The text is changed in place inside the hash. Rows that were not stored give null here
        // and are passed over.
        char *value = TLIBCSzHashGetValue(*ppHash, parm_table[i].key);
        for (; value != nullptr && *value != '\0'; ++value) {
            if (*value == '\n')
                *value = ' ';
        }
    }
    return 0;
}

}  // namespace

// *ppHash must already be a hash made by the caller. After -1 it may hold only part of the task
// and should not be stored.
int TARVSchedTaskToHash(TLIBSZHASH **ppHash, TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != ppHash) || !TLIBC_CHECK_ARG(((void *)0) != *ppHash) ||
        !TLIBC_CHECK_ARG(NULL != pTask))
        return -1;
    // The string buffers can throw when they grow; the exception is turned into the -1 and error
    // record that callers of this interface check for.
    try {
        return TaskToHash(ppHash, pTask);
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Out of memory converting task [%d]",
                 static_cast<int>(pTask->id));
        return -1;
    }
}
