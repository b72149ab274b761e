/* Stand-in for the platform's export library, placed at "/lib/libexportent.so" by the
 * tests. It reads an exports file in the syntax the exports writer prints: one entry per
 * client of each line, the path unescaped, the options the writer prints (and "secure",
 * "no_subtree_check"); options a client does not name take the NFS server's defaults
 * (root squash, secure, sync, sec=sys, anonymous ids 65534, no subtree check). */
#define _GNU_SOURCE
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../../../../../include/tarv/exportent.h"

/* Walks an NFS exports file and hands out one client at a time through three calls: open, fetch
   until NULL, close. The open call sets the file, and each fetch first looks for another client on
   the line in hand, reading a new line only when that one is used up. A client's host and defaults
   are filled in first, then its bracketed options are applied one by one. All state is static, so
   there is one walk at a time, and a fetched entry holds good only until the next fetch or the
   close. */
static const TARV_SEC_FLAVOR kFlavors[] = {
    {"sys", NFS_FLAVOR_SYS}, {"krb5", NFS_FLAVOR_KRB5}, {"krb5i", NFS_FLAVOR_KRB5I}, {"krb5p", NFS_FLAVOR_KRB5P}};

static FILE *g_fp;
static char *g_line;
static size_t g_cap;
static char *g_cursor; /* the clients not yet returned of the current line */
/* Kept apart from the entry because the entry is zeroed for each client, while the path serves the
   whole line. */
static char g_path[1025];
static TARV_EXPORT_ENTRY g_entry;
static char *g_host, *g_uuid, *g_mountpoint, *g_fsloc;
/* Each id range takes two slots, first and last, so 64 slots hold 32 ranges. */
static int32_t g_uids[64], g_gids[64];

void setexportent(const char *file, const char *mode)
{
    if (g_fp != NULL)
        fclose(g_fp);
    /* If the open fails, g_fp stays NULL and getexportent returns NULL at once, as for an empty
       file. */
    g_fp = fopen(file, mode);
    g_cursor = NULL;
}

static void Replace(char **slot, const char *text);

/* Everything it holds goes with the file: the library may be unloaded next. */
void endexportent(void)
{
    if (g_fp != NULL)
        fclose(g_fp);
    g_fp = NULL;
    g_cursor = NULL;
    free(g_line);
    /* The pointer and g_cap are reset together, so that a later getline allocates a new buffer
       instead of writing to the freed one. */
    g_line = NULL;
    g_cap = 0;
    Replace(&g_host, NULL);
    Replace(&g_uuid, NULL);
    Replace(&g_mountpoint, NULL);
    Replace(&g_fsloc, NULL);
}

static void Unescape(const char *in, size_t len, char *out, size_t size)
{
    size_t o = 0;
    /* The bound keeps one byte for the terminator, so longer text is cut to size - 1 characters. */
    for (size_t i = 0; i < len && o + 1 < size; ++i) {
        /* A backslash and three octal digits become one byte: "/a\040b" gives "/a b", since octal
           040 is 32, a space. The loop's own increment steps over the last digit. */
        if (in[i] == '\\' && i + 3 < len && isdigit((unsigned char)in[i + 1])) {
            out[o++] = (char)strtol((char[]){in[i + 1], in[i + 2], in[i + 3], 0}, NULL, 8);
            i += 3;
        } else {
            out[o++] = in[i];
        }
    }
    out[o] = '\0';
}

static void Replace(char **slot, const char *text)
{
    /* The old text goes first, so the new text must not point into the same slot. */
    free(*slot);
    *slot = text != NULL ? strdup(text) : NULL;
}

static void IdAppend(int32_t *ids, int32_t *pairs, const char *text)
{
    if (*pairs >= 32 || !isdigit((unsigned char)text[0]))
        return;
    int first = atoi(text), last = first;
    const char *dash = strchr(text, '-');
    if (dash != NULL)
        last = atoi(dash + 1);
    /* "100-200" is stored as 100, 200 and a lone "5" as 5, 5. The counter counts pairs, not ids. */
    ids[2 * *pairs] = first;
    ids[2 * *pairs + 1] = last;
    ++*pairs;
}

static void Option(TARV_EXPORT_ENTRY *e, const char *o, int *squashList)
{
    const char *v = strchr(o, '=');
    v = v != NULL ? v + 1 : NULL;
    int32_t *f = &e->flags;
    /* The option list is split at commas, which also splits id lists: "squash_uids=0-99,500"
       arrives as "squash_uids=0-99" and then "500". squashList remembers which list a bare number
       continues (1 uids, 2 gids), and any other option ends it. */
    if (isdigit((unsigned char)o[0]) && *squashList != 0) {
        if (*squashList == 1)
            IdAppend(g_uids, &e->nSquashUids, o);
        else
            IdAppend(g_gids, &e->nSquashGids, o);
        return;
    }
    *squashList = 0;
    /* Opposite options set and clear the same bit, so the later one wins. Unknown options are
       ignored. */
    if (strcmp(o, "ro") == 0) *f |= NFSEXP_READONLY;
    else if (strcmp(o, "rw") == 0) *f &= ~NFSEXP_READONLY;
    else if (strcmp(o, "async") == 0) *f |= NFSEXP_ASYNC;
    else if (strcmp(o, "sync") == 0) *f &= ~NFSEXP_ASYNC;
    else if (strcmp(o, "nohide") == 0) *f |= NFSEXP_NOHIDE;
    else if (strcmp(o, "crossmnt") == 0) *f |= NFSEXP_CROSSMOUNT;
    else if (strcmp(o, "insecure") == 0) *f |= NFSEXP_INSECURE_PORT;
    else if (strcmp(o, "secure") == 0) *f &= ~NFSEXP_INSECURE_PORT;
    else if (strcmp(o, "root_squash") == 0) *f |= NFSEXP_ROOTSQUASH;
    else if (strcmp(o, "no_root_squash") == 0) *f &= ~NFSEXP_ROOTSQUASH;
    else if (strcmp(o, "all_squash") == 0) *f |= NFSEXP_ALLSQUASH;
    else if (strcmp(o, "subtree_check") == 0) *f &= ~NFSEXP_NOSUBTREECHECK;
    else if (strcmp(o, "no_subtree_check") == 0) *f |= NFSEXP_NOSUBTREECHECK;
    else if (strcmp(o, "insecure_locks") == 0) *f |= NFSEXP_NOAUTHNLM;
    else if (strcmp(o, "noacl") == 0) *f |= NFSEXP_NOACL;
    else if (strncmp(o, "fsid=", 5) == 0 && isdigit((unsigned char)v[0])) {
        *f |= NFSEXP_FSID;
        e->fsid = atoi(v);
    } else if (strncmp(o, "fsid=", 5) == 0) {
        Replace(&g_uuid, v);
        e->szUUID = g_uuid;
    } else if (strncmp(o, "mountpoint", 10) == 0) {
        Replace(&g_mountpoint, v != NULL ? v : "");
        e->szMountPoint = g_mountpoint;
    } else if (strncmp(o, "refer=", 6) == 0 || strncmp(o, "replicas=", 9) == 0) {
        e->fslocMethod = o[1] == 'e' ? NFS_FSLOC_REFER : NFS_FSLOC_REPLICAS;
        Replace(&g_fsloc, v);
        e->szFslocData = g_fsloc;
    } else if (strncmp(o, "sec=", 4) == 0) {
        /* A sec= option replaces the default sys rather than adding to it. The loop stops one
           short of the array's end, so a zeroed element always closes the list; "krb5:sys" fills
           elements 0 and 1 in that order, and unknown names take no element. */
        memset(e->sec, 0, sizeof(e->sec));
        int n = 0;
        /* strtok_r writes into its text, hence the copy, and a save pointer of its own leaves the
           caller's walk over the options undisturbed. The entry points into kFlavors, not into the
           copy. */
        char *copy = strdup(v), *save = NULL;
        for (char *t = strtok_r(copy, ":", &save); t != NULL && n + 1 < TARV_EXPORT_SEC_MAX;
             t = strtok_r(NULL, ":", &save)) {
            for (size_t i = 0; i < sizeof(kFlavors) / sizeof(kFlavors[0]); ++i)
                if (strcmp(t, kFlavors[i].szName) == 0)
                    e->sec[n++].pFlavor = &kFlavors[i];
        }
        free(copy);
    } else if (strncmp(o, "squash_uids=", 12) == 0) {
        e->pSquashUids = g_uids;
        IdAppend(g_uids, &e->nSquashUids, v);
        *squashList = 1;
    } else if (strncmp(o, "squash_gids=", 12) == 0) {
        e->pSquashGids = g_gids;
        IdAppend(g_gids, &e->nSquashGids, v);
        *squashList = 2;
    } else if (strncmp(o, "anonuid=", 8) == 0) e->anonUid = atoi(v);
    else if (strncmp(o, "anongid=", 8) == 0) e->anonGid = atoi(v);
}

/* The next client of the current line into the entry; 0 when the line has no more. */
static int NextClient(void)
{
    while (*g_cursor != '\0' && isspace((unsigned char)*g_cursor))
        ++g_cursor;
    if (*g_cursor == '\0')
        return 0;
    char *start = g_cursor;
    while (*g_cursor != '\0' && !isspace((unsigned char)*g_cursor) && *g_cursor != '(')
        ++g_cursor;
    char *host = strndup(start, (size_t)(g_cursor - start));
    TARV_EXPORT_ENTRY *e = &g_entry;
    /* Clearing also resets the pair counts and string pointers, so no option of the previous
       client carries over. */
    memset(e, 0, sizeof(*e));
    memcpy(e->szPath, g_path, sizeof(e->szPath));
    Replace(&g_host, host);
    free(host);
    e->szHost = g_host;
    /* Secure and sync need no bit here: they are the absence of NFSEXP_INSECURE_PORT and
       NFSEXP_ASYNC. */
    e->flags = NFSEXP_ROOTSQUASH | NFSEXP_NOSUBTREECHECK;
    e->anonUid = e->anonGid = 65534;
    e->sec[0].pFlavor = &kFlavors[0];
    if (*g_cursor == '(') {
        char *close = strchr(g_cursor, ')');
        /* For "(rw,sync)" the closing bracket is at offset 8, so 7 characters are copied. Without
           a closing bracket the rest of the line is taken as options. */
        char *opts = strndup(g_cursor + 1, close != NULL ? (size_t)(close - g_cursor - 1) : strlen(g_cursor + 1));
        g_cursor = close != NULL ? close + 1 : g_cursor + strlen(g_cursor);
        int squashList = 0;
        char *save = NULL;
        for (char *o = strtok_r(opts, ",", &save); o != NULL; o = strtok_r(NULL, ",", &save))
            Option(e, o, &squashList);
        free(opts);
    }
    return 1;
}

TARV_EXPORT_ENTRY *getexportent(int fromKernel, int fromExports)
{
    (void)fromKernel;
    (void)fromExports;
    if (g_fp == NULL)
        return NULL;
    for (;;) {
        if (g_cursor != NULL && NextClient())
            return &g_entry;
        /* The cursor points into g_line, which getline may move or overwrite, so it is dropped
           before the read. */
        g_cursor = NULL;
        ssize_t n = getline(&g_line, &g_cap, g_fp);
        if (n < 0)
            return NULL;
        char *p = g_line;
        while (*p != '\0' && isspace((unsigned char)*p))
            ++p;
        if (*p == '\0' || *p == '#')
            continue;
        char *end = p;
        while (*end != '\0' && !isspace((unsigned char)*end))
            ++end;
        Unescape(p, (size_t)(end - p), g_path, sizeof(g_path));
        /* Clients start right after the path; a line with a path alone yields no entry and the
           loop reads on. */
        g_cursor = end;
    }
}
