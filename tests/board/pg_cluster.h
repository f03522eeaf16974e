// A throwaway PostgreSQL server for the tests and the benchmarks: a cluster made with Debian's
// initdb in a temporary folder, listening only on a Unix socket in that folder, started once per
// process on first use and stopped and removed when the process ends, however it ends (a
// watchdog process stops it once the process that made it is gone). Run as root, the programs
// run as `nobody`, PostgreSQL refusing root. Each test takes a database of its own.
//
//     PgCluster* pg = PgCluster::get();        // null (see PgCluster::why()) without PostgreSQL
//     std::string url = pg->new_database();    // "postgresql:host=... dbname=..."
#pragma once
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class PgCluster {
public:
    enum class Disk { fast, durable };

    // The process's cluster, started on the first call (`disk` chooses whether it syncs to the
    // disk: a benchmark of writes wants it to); null when it cannot be had.
    static PgCluster* get(Disk disk = Disk::fast) {
        static std::mutex mutex;
        std::lock_guard<std::mutex> lock(mutex);
        static std::unique_ptr<PgCluster> cluster;
        static bool tried = false;
        if (!tried) {
            tried = true;
            std::unique_ptr<PgCluster> c(new PgCluster);
            if (c->start(disk)) cluster = std::move(c);
            else why_text() = c->error_;
        }
        return cluster.get();
    }
    // Why get() gave none, in one line.
    static const std::string& why() { return why_text(); }

    // A new, empty database, as the board's store URL.
    std::string new_database() {
        static std::atomic<int> count{0};
        const std::string name = "board_" + std::to_string(getpid()) + "_" + std::to_string(++count);
        PGconn* c = PQconnectdb(conninfo("postgres").c_str());
        std::string error;
        if (PQstatus(c) != CONNECTION_OK) {
            error = PQerrorMessage(c);
        } else {
            // A name of digits and letters of our own: nothing outside reaches this text.
            PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQresultErrorMessage(r);
            PQclear(r);
        }
        PQfinish(c);
        if (!error.empty()) throw std::runtime_error("cannot make a test database: " + error);
        return "postgresql:" + conninfo(name);
    }

    // libpq's key=value form for database `db`.
    std::string conninfo(const std::string& db) const {
        std::string host = "'";
        for (char c : folder_) {
            if (c == '\'' || c == '\\') host += '\\';
            host += c;
        }
        return "host=" + host + "' port=5432 user=zentrix dbname=" + db;
    }
    const std::string& folder() const { return folder_; }

    ~PgCluster() {
        if (watchdog_ > 0) {
            close(alive_);  // the watchdog stops the server and removes the folder
            int status = 0;
            waitpid(watchdog_, &status, 0);
        }
    }

private:
    PgCluster() = default;

    static std::string& why_text() {
        static std::string text;
        return text;
    }

    // The newest PostgreSQL's programs Debian installed, "" when none.
    static std::string find_bin() {
        glob_t g{};
        std::vector<std::string> found;
        if (::glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &g) == 0)
            for (size_t i = 0; i < g.gl_pathc; ++i) found.push_back(g.gl_pathv[i]);
        globfree(&g);
        std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
            return version_of(a) < version_of(b);
        });
        if (found.empty()) return "";
        const std::string bin = std::filesystem::path(found.back()).parent_path().string();
        return access((bin + "/initdb").c_str(), X_OK) == 0 ? bin : "";
    }
    static int version_of(const std::string& pg_ctl) {
        return std::atoi(pg_ctl.c_str() + std::string("/usr/lib/postgresql/").size());
    }

    // Runs a program (no shell) as the cluster's user, its output into `log`; its exit status.
    int run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string log = folder_ + "/commands.log";
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            exec_as_user(argv.data(), log.c_str());
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    // In a forked child: becomes the cluster's user and runs argv. Only calls that are safe
    // after a fork.
    void exec_as_user(char* const* argv, const char* log) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        if (as_other_) {
            if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
        }
        if (chdir(folder_.c_str()) != 0) _exit(126);
        execv(argv[0], argv);
        _exit(127);
    }

    bool start(Disk disk) {
        const std::string bin = find_bin();
        if (bin.empty()) {
            error_ = "no PostgreSQL programs in /usr/lib/postgresql/*/bin (apt-get install postgresql)";
            return false;
        }
        std::string t = (std::filesystem::temp_directory_path() / "zentrix_pg_XXXXXX").string();
        if (mkdtemp(t.data()) == nullptr) {
            error_ = "cannot make a folder for PostgreSQL in " + std::filesystem::temp_directory_path().string();
            return false;
        }
        folder_ = t;
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("nobody");
            const group* gr = getgrnam("nogroup");
            if (!pw) {
                error_ = "running as root, and there is no user nobody to run PostgreSQL as";
                remove_folder();
                return false;
            }
            as_other_ = true;
            uid_ = pw->pw_uid;
            gid_ = gr ? gr->gr_gid : pw->pw_gid;
            if (chown(folder_.c_str(), uid_, gid_) != 0) {
                error_ = "cannot give " + folder_ + " to nobody";
                remove_folder();
                return false;
            }
        }
        const std::string data = folder_ + "/data";
        if (run({bin + "/initdb", "-D", data, "-A", "trust", "-U", "zentrix", "-E", "UTF8", "--no-locale",
                 "--no-sync", "--no-instructions"}) != 0) {
            error_ = "initdb failed (" + folder_ + "/commands.log): " + last_log_line();
            remove_folder_now();
            return false;
        }
        {
            std::ofstream conf(data + "/postgresql.conf", std::ios::app);
            conf << "\nlisten_addresses = ''\n"
                 << "unix_socket_directories = '" << quoted_conf(folder_) << "'\n"
                 << "max_connections = 200\n"
                 << "shared_buffers = 128MB\n";
            if (disk == Disk::fast) conf << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
        }
        // The watchdog: waits until the process that made the cluster is gone (the pipe's
        // other end closes, whatever way it ended), then stops the server and removes the folder.
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
            error_ = "no pipe for the watchdog";
            remove_folder_now();
            return false;
        }
        std::vector<std::string> stop = {bin + "/pg_ctl", "-D", data, "-m", "immediate", "-s", "stop"};
        std::vector<std::string> remove = {"/bin/rm", "-rf", folder_};
        std::vector<char*> stop_argv, remove_argv;
        for (auto& a : stop) stop_argv.push_back(a.data());
        for (auto& a : remove) remove_argv.push_back(a.data());
        stop_argv.push_back(nullptr);
        remove_argv.push_back(nullptr);
        const std::string log = folder_ + "/commands.log";
        const pid_t dog = fork();
        if (dog < 0) {
            error_ = "cannot start the watchdog";
            remove_folder_now();
            return false;
        }
        if (dog == 0) {
            close(pipe_fds[1]);
            setsid();  // out of the test's process group, so that killing the group spares it
            signal(SIGINT, SIG_IGN);
            signal(SIGTERM, SIG_IGN);
            char byte;
            while (read(pipe_fds[0], &byte, 1) != 0 && errno == EINTR) {
            }
            pid_t p = fork();
            if (p == 0) exec_as_user(stop_argv.data(), log.c_str());
            if (p > 0) waitpid(p, nullptr, 0);
            p = fork();
            if (p == 0) {
                execv(remove_argv[0], remove_argv.data());
                _exit(127);
            }
            if (p > 0) waitpid(p, nullptr, 0);
            _exit(0);
        }
        close(pipe_fds[0]);
        alive_ = pipe_fds[1];
        watchdog_ = dog;
        if (run({bin + "/pg_ctl", "-D", data, "-l", folder_ + "/server.log", "-w", "-t", "60", "-s", "start"}) != 0) {
            error_ = "PostgreSQL did not start (" + folder_ + "/server.log): " + last_log_line();
            return false;  // the watchdog cleans up as this one goes
        }
        return true;
    }

    // A value between single quotes in postgresql.conf.
    static std::string quoted_conf(const std::string& s) {
        std::string q;
        for (char c : s) {
            if (c == '\'') q += '\'';
            q += c;
        }
        return q;
    }

    std::string last_log_line() const {
        std::ifstream in(folder_ + "/commands.log");
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        return last;
    }

    void remove_folder_now() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    void remove_folder() { remove_folder_now(); }

    std::string folder_;
    std::string error_;
    bool as_other_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    int alive_ = -1;
    pid_t watchdog_ = -1;
};
