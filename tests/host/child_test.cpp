// The module launcher: what a launch asks for is what the started program
// finds (descriptors, directory, process group, limits, environment), and
// a program that cannot be run is reported as not started, with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/child.h"

namespace {

// A temporary directory that lasts for one test. The destructor removes it with all its contents,
// also when a failed ASSERT leaves the test early. A copy would delete the same directory, so pass
// it by reference.
struct Scratch {
    std::string dir;
    Scratch() {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/zt_child.XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string write_script(const std::string& name, const std::string& body) const {
        std::string path = dir + "/" + name;
        // The unnamed stream closes at the end of this statement. The text is then on file and no
        // write descriptor stays open, which could make running the script fail as "text file
        // busy".
        std::ofstream(path) << body;
        chmod(path.c_str(), 0755);
        return path;
    }
    // A file that does not exist reads as empty text, so a probe that wrote nothing fails the
    // searches for its lines.
    std::string read(const std::string& name) const {
        std::ifstream in(dir + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns a result.
ChildResult wait_for(ModuleProcess& module) {
    ChildResult result;
    EXPECT_EQ(wait_module_program(module, 10000, result), 1);
    return result;
}

}  // namespace

TEST(ModuleLaunch, TheProgramFindsWhatTheLaunchAsksFor) {
    Scratch s;
    std::string work = s.dir + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    // The report goes to a file by its full path: the working directory and
    // standard output are part of what is checked.
    std::string report = s.dir + "/report";
    // The exec line turns the shell's own output to the report, whatever standard output the
    // launch gave it. Inside $(...) the $$ is still the script's shell, so the descriptors listed
    // are that shell's and not those of readlink or ls.
    std::string program = s.write_script("probe", "#!/bin/sh\n"
                                                  "exec >" + report + "\n"
                                                  "echo \"address=$1\"\n"
                                                  "echo \"pwd=$(pwd)\"\n"
                                                  "echo \"fd3=$(readlink /proc/$$/fd/3)\"\n"
                                                  "echo \"fd4=$(readlink /proc/$$/fd/4)\"\n"
                                                  "echo \"all=$(ls -l /proc/$$/fd)\"\n"
                                                  "echo \"files=$(ulimit -n)\"\n"
                                                  "echo \"core=$(ulimit -c)\"\n"
                                                  "echo \"group=$(ps -o pgid= -p $$ | tr -d ' ')\"\n"
                                                  "echo \"pid=$$\"\n"
                                                  "echo \"memory=$ZT_HOST_MEMORY_FD\"\n");
    // Both descriptors are close-on-exec, so the program has them only if the launcher passes them
    // on.
    int memory = memfd_create("zt-child-test", MFD_CLOEXEC);
    int notify = eventfd(0, EFD_CLOEXEC);
    std::string stray_path = s.write_script("stray", "");
    int stray = open(stray_path.c_str(), O_RDONLY);  // not close-on-exec, yet it must not reach the module
    ASSERT_GE(memory, 0);
    ASSERT_GE(notify, 0);

    ModuleLaunch launch;
    launch.program = program;
    launch.block_address = 4242;
    launch.memory_fd = memory;
    launch.notify_fd = notify;
    launch.directory = work;
    launch.death_signal = SIGKILL;
    launch.own_group = true;
    launch.quiet = true;
    launch.limits.open_files = 32;
    launch.limits.no_core_dumps = true;
    ModuleProcess module;
    std::string error;
    ASSERT_TRUE(start_module_program(launch, module, error)) << error;
    // Kept before the wait, which takes module by a reference it may write through; the group
    // check needs the number the program ran under.
    pid_t pid = module.pid;
    ChildResult result = wait_for(module);
    EXPECT_EQ(result.end, CHILD_EXITED);
    EXPECT_EQ(result.status, 0);

    std::string got = s.read("report");
    EXPECT_NE(got.find("address=4242\n"), std::string::npos) << got;
    EXPECT_NE(got.find("pwd=" + work + "\n"), std::string::npos) << got;
    // The link of a memfd shows its name and then a suffix, so this search leaves out the line
    // end.
    EXPECT_NE(got.find("fd3=/memfd:zt-child-test"), std::string::npos) << got;
    EXPECT_NE(got.find("fd4=anon_inode:[eventfd]\n"), std::string::npos) << got;
    // The "all=" listing shows the target of each open descriptor, so an inherited stray would
    // appear there by its path.
    EXPECT_EQ(got.find(stray_path), std::string::npos) << got;
    EXPECT_NE(got.find("files=32\n"), std::string::npos) << got;
    EXPECT_NE(got.find("core=0\n"), std::string::npos) << got;
    // The leader of a process group has a group number equal to its own pid: pid 5120 must report
    // group=5120.
    EXPECT_NE(got.find("group=" + std::to_string(pid) + "\n"), std::string::npos) << got;
    EXPECT_NE(got.find("memory=" + std::to_string(MODULE_MEMORY_FD) + "\n"), std::string::npos) << got;
    close(memory);
    close(notify);
    close(stray);
}

TEST(ModuleLaunch, AProgramThatCannotRunIsNotStarted) {
    Scratch s;
    int memory = memfd_create("zt-child-test", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    // Each case breaks one thing. The script with a missing interpreter exists, yet exec gives the
    // same reason as for a missing file; a directory cannot be executed; /bin/true could run, so
    // there only the working directory is at fault.
    struct Case {
        const char* what;
        std::string program;
        std::string directory;
        const char* reason;
    } cases[] = {
        {"missing program", s.dir + "/none", "", "No such file or directory"},
        {"missing interpreter", s.write_script("bad", "#!/no/such/interpreter\n"), "", "No such file or directory"},
        {"not executable", s.dir, "", "Permission denied"},
        {"missing directory", "/bin/true", s.dir + "/gone", "No such file or directory"},
    };
    for (const Case& c : cases) {
        ModuleLaunch launch;
        launch.program = c.program;
        launch.memory_fd = memory;
        launch.directory = c.directory;
        ModuleProcess module;
        std::string error;
        EXPECT_FALSE(start_module_program(launch, module, error)) << c.what;
        EXPECT_EQ(module.pid, -1) << c.what;
        // The message names the program even when the directory is what failed.
        EXPECT_NE(error.find("cannot run the module " + c.program), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    close(memory);
}
