// image-measure PAIRS A [ARGS...] -- B [ARGS...]: runs the commands A and B one
// after the other PAIRS times (A first in even pairs, B first in odd ones; stdout
// and stderr discarded) and prints, as
// "CPU_RATIO WALL_RATIO CPU_A CPU_B WALL_A WALL_B PEAK_KIB_A PEAK_KIB_B":
// the median over the pairs of A's time divided by B's, processor time (user +
// system, from getrusage of each child) and wall time; the median times of each in
// seconds; and the largest peak resident memory of each. Pairs taken in one go
// share the machine's state of the moment, which a shared machine changes from
// minute to minute. Exit 1 when any run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct Run {
    double wall = 0;
    double cpu = 0;
    long peakKib = 0;
};

bool RunOnce(char** argv, Run& run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) {
        std::perror("image-measure");
        return false;
    }
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "image-measure: %s failed\n", argv[0]);
        return false;
    }
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakKib = usage.ru_maxrss;
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
} // namespace

int main(int argc, char** argv) {
    int split = 0;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0)
            split = i;
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (pairs < 1 || split < 3 || split + 1 >= argc) {
        std::fprintf(stderr, "usage: image-measure PAIRS A [ARGS...] -- B [ARGS...]\n");
        return 2;
    }
    argv[split] = nullptr;
    char** a = argv + 2;
    char** b = argv + split + 1;
    std::vector<double> cpuRatio, wallRatio, cpuA, cpuB, wallA, wallB;
    long peakA = 0, peakB = 0;
    for (int i = 0; i < pairs; ++i) {
        Run ra, rb;
        const bool ok =
            i % 2 == 0 ? RunOnce(a, ra) && RunOnce(b, rb) : RunOnce(b, rb) && RunOnce(a, ra);
        if (!ok)
            return 1;
        cpuRatio.push_back(ra.cpu / std::max(rb.cpu, 1e-6));
        wallRatio.push_back(ra.wall / std::max(rb.wall, 1e-6));
        cpuA.push_back(ra.cpu);
        cpuB.push_back(rb.cpu);
        wallA.push_back(ra.wall);
        wallB.push_back(rb.wall);
        peakA = std::max(peakA, ra.peakKib);
        peakB = std::max(peakB, rb.peakKib);
    }
    std::printf("%.4f %.4f %.4f %.4f %.4f %.4f %ld %ld\n", Median(cpuRatio), Median(wallRatio),
                Median(cpuA), Median(cpuB), Median(wallA), Median(wallB), peakA, peakB);
    return 0;
}
