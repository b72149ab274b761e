// tarv-bench-appliance: lays the stored configuration of a full appliance at the real paths,
// for the configuration-upgrade benchmark and anyone timing an upgrade step at size. Run it
// inside the appliance sandbox only: it overwrites the system's own files.
//
//   tarv-bench-appliance [--scale F] [--version-file PATH]
//
// At scale 1: 1,000 shares in smb.conf (each with its folder under "/volume1", which the
// caller has mounted: bench/config_bench_inside.sh mounts an ext4 volume there), 10,000
// users, 2,000 groups, and 500 scheduled tasks: 250 in the task store (with their crontab
// lines), 150 old backup schedules in crontab across the four backup configurations (the
// sections "bkp1", "bkp2" ... one file after the other), 100 S.M.A.R.T. test lines in the
// test list with their old smartctl lines. Counts scale with F
// (0.1 is a tenth, 10 ten times). The version file names build 2500, so every step of the
// scheduler and share upgrades runs. The content depends on F alone, never on the time.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarv/encoding.h"

namespace {

bool g_failed = false;

void MakeDirs(const std::string &path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                fprintf(stderr, "mkdir %s: %s\n", part.c_str(), strerror(errno));
                g_failed = true;
            }
        }
    }
}

void Write(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    MakeDirs(path.substr(0, path.rfind('/')));
    FILE *fp = fopen(path.c_str(), "we");
    if (fp == nullptr || fwrite(text.data(), 1, text.size(), fp) != text.size() || fclose(fp) != 0 ||
        chmod(path.c_str(), mode) != 0 || chown(path.c_str(), 0, 0) != 0) {
        fprintf(stderr, "write %s: %s\n", path.c_str(), strerror(errno));
        g_failed = true;
    }
}

std::string Base64(const std::string &text)
{
    std::string out(text.size() * 2 + 16, '\0');
    TARVEncodingBase64Encode(reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()),
                             out.data(), static_cast<int>(out.size()), 0, 1);
    out.resize(strlen(out.c_str()));
    return out;
}

int Scaled(double scale, int count) { return static_cast<int>(std::lround(scale * count)); }

std::string Num(long n) { return std::to_string(n); }

// A stored task as the scheduler writes it, with a daily or weekly run time.
std::string StoredTask(int id)
{
    const bool weekly = id % 3 == 0;
    const std::string cmd = "/usr/tarv/bin/tarv_app_task --id=" + Num(id) + " --mode \"full\"";
    std::string s = "[" + Num(id) + "]\n";
    const char *const fixed[][2] = {
        {"backend", "0"}, {"can edit owner", "1"}, {"can edit name", "1"}, {"listable", "1"},
        {"can run from ui", "1"}, {"can delete from ui", "1"}, {"can edit from ui", "1"},
        {"can run app same time", "1"}, {"can run task same time", "0"}, {"simple edit form", "0"},
        {"owner", "0"}, {"start year", "2024"}, {"start month", "1"}, {"start day", "1"},
        {"repeat hour", "0"}, {"last work hour", "0"}, {"edit form", ""}, {"edit dialog", ""},
        {"app", "TARV.QMX.TaskScheduler.App"}, {"app name", "#sched:app#"}, {"app args", ""},
        {"action", "#sched:run#"}, {"next trigger time", ""}, {"state", "enabled"},
    };
    s += "id=" + Num(id) + "\n";
    for (const auto &kv : fixed)
        s += std::string(kv[0]) + "=" + kv[1] + "\n";
    s += "name=Task " + Num(id) + "\n";
    s += "run hour=" + Num(id % 24) + "\n";
    s += "run min=" + Num((id * 7) % 60) + "\n";
    s += std::string("week=") + (weekly ? "0100100" : "1111111") + "\n";
    s += std::string("type=") + (weekly ? "weekly" : "daily") + "\n";
    s += "cmd=" + Base64(cmd) + "\n";
    return s;
}

std::string RunnerLine(int id)
{
    const bool weekly = id % 3 == 0;
    return Num((id * 7) % 60) + "\t" + Num(id % 24) + "\t*\t*\t" + (weekly ? "1,4" : "*") +
           "\troot\t/tmp/tarvschedtask --run id=" + Num(id) + "\n";
}

struct BackupConf {
    const char *path;
    const char *tool;
    const char *flag;
};
constexpr BackupConf kBackups[] = {
    {"/etc/tarvlocalbkp.conf", "/usr/tarv/bin/tarvlocalbkp", "-a"},
    {"/etc/tarvnetbkp.conf", "/usr/tarv/bin/tarvnetbkp", "-a"},
    {"/etc/tarvnetbkps3.conf", "/usr/tarv/bin/tarvnetbkps3", "--s3add"},
    {"/usr/tarv/etc/lunbkp/lunbkptask.conf", "/usr/tarv/bin/tarvlunbkp", "--eq"},
};

}  // namespace

int main(int argc, char **argv)
{
    double scale = 1.0;
    std::string versionFile = "/tmp/bench.version";
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = strtod(argv[++i], nullptr);
        } else if (strcmp(argv[i], "--version-file") == 0 && i + 1 < argc) {
            versionFile = argv[++i];
        } else {
            fprintf(stderr, "usage: tarv-bench-appliance [--scale F] [--version-file PATH]\n");
            return 2;
        }
    }
    if (!(scale > 0)) {
        fprintf(stderr, "tarv-bench-appliance: the scale must be above 0\n");
        return 2;
    }
    const int nShares = Scaled(scale, 1000), nUsers = Scaled(scale, 10000), nGroups = Scaled(scale, 2000);
    const int nStored = Scaled(scale, 250), nBackups = Scaled(scale, 150), nSmart = Scaled(scale, 100);

    Write(versionFile, "majorversion=\"4\"\nbuildnumber=\"2500\"\nsmallfixnumber=\"0\"\n");
    MakeDirs("/tmp/lock");
    chmod("/tmp/lock", 0755);

    // Accounts and groups.
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\nguest:x:65534:65534:guest:/tmp:/bin/false\n";
    std::string shadow = "root:!:19000:0:99999:7:::\nguest:!:19000:0:99999:7:::\n";
    for (int u = 0; u < nUsers; ++u) {
        const std::string name = "user" + Num(u);
        passwd += name + ":x:" + Num(1000 + u) + ":100::/share/homes/" + name + ":/bin/false\n";
        shadow += name + ":!:19000:0:99999:7:::\n";
    }
    std::string group = "administrators:x:0:root\neveryone:x:100:\nguest:x:65534:guest\n";
    for (int g = 0; g < nGroups; ++g) {
        std::string members;
        for (int m = 0; m < 5 && nUsers > 0; ++m) {
            if (m > 0)
                members += ',';
            members += "user" + Num((g * 5 + m) % nUsers);
        }
        group += "group" + Num(g) + ":x:" + Num(10000 + g) + ":" + members + "\n";
    }
    std::string smbpasswd, groupDesc;
    for (int u = 0; u < nUsers; ++u)
        smbpasswd += "user" + Num(u) + ":" + Num(1000 + u) +
                     ":0123456789ABCDEF0123456789ABCDEF:FEDCBA9876543210FEDCBA9876543210:[U          ]:LCT-5E000000:\n";
    for (int g = 0; g < nGroups; ++g)
        groupDesc += "group" + Num(g) + ":Group " + Num(g) + "\n";
    Write("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
    Write("/etc/passwd", passwd);
    Write("/etc/shadow", shadow, 0600);
    Write("/etc/group", group);
    Write("/etc/group_desc", groupDesc);
    Write("/etc/tarvuser.conf", "#$_@UID__INDEX@_$" + Num(1000 + nUsers) + "$\n");
    Write("/etc/tarvappprivilege.conf", "");
    Write("/usr/tarv/etc/private/smbpasswd", smbpasswd, 0600);
    Write("/usr/tarv/etc/private/ldap_user", "");
    Write("/usr/tarv/etc/private/ldap_group", "");

    // Shares, the old global recycle-bin switch on.
    std::string smb = "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n";
    for (int s = 0; s < nShares; ++s) {
        const std::string name = "share" + Num(s);
        smb += "[" + name + "]\n\tcomment=\n\tpath=/volume1/" + name + "\n\tbrowsable=yes\n\toplocks=yes\n";
        smb += "\tguest ok=no\n\twriteable=yes\n\tftp disable=no\n\trecursive=yes\n\tenable recycle bin=no\n";
        smb += "\tinvalid users=\"@group" + Num(s % (nGroups > 0 ? nGroups : 1)) + "\"\n";
        smb += "\tvalid users=\"@administrators\",\"user" + Num(nUsers > 0 ? s % nUsers : 0) + "\"\n";
        smb += "\tread list=\"@group" + Num((s + 1) % (nGroups > 0 ? nGroups : 1)) + "\"\n";
        smb += "\twrite list=\"@administrators\"\n";
        MakeDirs("/volume1/" + name);
    }
    Write("/usr/tarv/etc/smb.conf", smb);
    Write("/usr/tarv/etc.defaults/smb.conf", "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n");
    Write("/etc/tarvinfo.conf",
          "cifs_recycle_bin_enabled=\"yes\"\nsupportphoto=\"yes\"\nusb_disk_warning_percent=\"90\"\n"
          "sdcard_warning_percent=\"85\"\nesata_disk_warning_percent=\"95\"\nusb_partition_warning_percent=\"90\"\n"
          "sdcard_partition_warning_percent=\"85\"\nesata_partition_warning_percent=\"95\"\ntimezone=\"UTC\"\n"
          "run_ntpdate=\"no\"\nrun_ntpd=\"no\"\n");
    // The zone folder the time zone step takes its file from. UTC, the zone of the host's own
    // clock, so that the kernel's zone offset the step sets stays what it was.
    std::string utc;
    if (FILE *zone = fopen("/usr/share/zoneinfo/Etc/UTC", "re")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, zone)) > 0;)
            utc.append(buf, n);
        fclose(zone);
    }
    Write("/usr/share/zoneinfo/Timezone/UTC", utc);
    Write("/usr/share/zoneinfo/Timezone/tzlist", "UTC=\"UTC\"\n");
    Write("/etc/sysconfig/clock", "ZONE=Timezone/UTC\nUTC=false\nARC=false\n");
    // What else the steps of this build read on every appliance: the time service switches,
    // the mail package's files, the dynamic DNS list, the VPN client folder, the shell
    // profile's factory copy.
    for (const char *file : {"aliases", "main.cf", "master.cf", "dovecot.conf"})
        Write(std::string("/usr/tarv/postdeck/etc/") + file, std::string("# ") + file + "\n");
    Write("/etc/ddns.conf", "");
    MakeDirs("/usr/tarv/etc/tarvvpnclient/openvpn");
    Write("/etc.defaults/profile", "PATH=/sbin:/bin:/usr/sbin:/usr/bin\nexport PATH\n");
    Write("/usr/tarv/etc/tarvsms.conf",
          "[tarvsms]\n\tsms_enable=\"no\"\n\tserver=\"clickatell\"\n[Clickatell]\n\tuser=\"\"\n[Orange]\n\tuser=\"\"\n");
    Write("/etc.defaults/tarvinfo.conf",
          "supportphoto=\"yes\"\nusbportcfg=\"0\"\nmaxdisks=\"4\"\nmaxlanport=\"2\"\n");
    Write("/etc/sysconfig/network", "NETWORKING=yes\nHOSTNAME=NAS-BENCH\n");
    // The volume of the shares as the storage map names it: one RAID 1 space on "/dev/md2".
    // Its array is not there for the library to ask (no md driver), which it takes for a
    // space in normal state, as it does on an appliance whose array it cannot read.
    MakeDirs("/tmp/space");
    chmod("/tmp/space", 0755);
    Write("/tmp/space/space_mapping.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n\t<space path=\"/dev/md2\" reference=\"/volume1\" >\n"
          "\t\t<device>\n\t\t\t<raid path=\"/dev/md2\" uuid=\"u2\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n"
          "\t\t</device>\n\t\t<reference>\n\t\t</reference>\n\t</space>\n</spaces>\n");

    // The task store, its kept copy, and crontab: system lines, the stored tasks' lines, the
    // old backup schedules, the old smartctl lines.
    std::string store, runners;
    for (int id = 1; id <= nStored; ++id) {
        store += StoredTask(id);
        runners += RunnerLine(id);
    }
    Write("/tmp/scheduled_tasks", store);
    Write("/usr/tarv/etc/scheduled_tasks", store);

    std::string crontab = "SHELL=/bin/sh\nPATH=/sbin:/bin:/usr/sbin:/usr/bin\n# m h dom mon dow user command\n"
                          "0\t4\t*\t*\t*\troot\t/usr/sbin/logrotate /etc/logrotate.conf\n"
                          "30\t3\t*\t*\t*\troot\t/usr/tarv/bin/tarv_housekeep\n";
    // The backups as older releases hold them: "bkp1", "bkp2" ... one file after the other,
    // so that the sections of one file are four apart and a name begins others ("bkp3",
    // "bkp39"); the LUN ones with a numeric "dest_type".
    std::string confs[4];
    for (int n = 1; n <= nBackups; ++n) {
        const BackupConf &kind = kBackups[n % 4];
        const std::string name = "bkp" + Num(n);
        std::string &conf = confs[n % 4];
        conf += "[" + name + "]\n";
        if (n % 4 == 3) {
            conf += "\tlunname=\"lun" + Num(n) + "\"\n\tbkp_ip=\"10.0.0." + Num(n + 1) + "\"\n";
            conf += "\tdest_type=\"2\"\n\tdest_path=\"/volume1/lunbk\"\n";
        } else {
            conf += "\tsrc=\"share" + Num(nShares > 0 ? n % nShares : 0) + "/data\"\n";
            conf += "\tdst=\"backup/" + name + "\"\n\tincremental=\"yes\"\n\tkeep=\"7\"\n";
        }
        crontab += Num(n % 60) + "\t" + Num(n % 24) + "\t*\t*\t1,3,5\troot\t" + kind.tool + " " + kind.flag + " \"" +
                   name + "\"\n";
    }
    for (int i = 0; i < 4; ++i)
        Write(kBackups[i].path, confs[i]);

    std::string smart;
    for (int s = 0; s < nSmart; ++s) {
        const std::string disk = "sd" + std::string(1, static_cast<char>('a' + s % 26)) +
                                 (s >= 26 ? std::string(1, static_cast<char>('a' + (s / 26) % 26)) : "");
        const bool quick = s % 2 == 0;
        const unsigned mask = s % 3 == 0 ? 0x7f : 1u << (s % 7);
        char line[128];
        snprintf(line, sizeof line, "%s\t%s\t%x\t%d:%02d\n", disk.c_str(), quick ? "quick" : "extend", mask, s % 24,
                 (s * 13) % 60);
        smart += line;
        crontab += Num((s * 13) % 60) + "\t" + Num(s % 24) + "\t*\t*\t*\troot\t/usr/tarv/bin/smartctl -t " +
                   (quick ? "short" : "long") + " /dev/" + disk + "\n";
    }
    Write("/usr/tarv/etc/smarttasks.info", smart);
    crontab += runners;
    Write("/etc/crontab", crontab);

    return g_failed ? 1 : 0;
}
