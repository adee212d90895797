// image-measure RUNS COMMAND [ARGS...]: runs COMMAND RUNS times (stdout and stderr
// discarded) and prints the shortest wall time and the shortest processor time
// (user + system) in seconds and the largest peak resident memory in KiB, as
// "WALL CPU KIB". Exit 1 when any run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: image-measure RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    double best = 1e30;
    double bestCpu = 1e30;
    long peakKib = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp(argv[2], argv + 2);
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) {
            std::perror("image-measure");
            return 1;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "image-measure: %s failed\n", argv[2]);
            return 1;
        }
        best = std::min(best, seconds);
        auto toSeconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        bestCpu = std::min(bestCpu, toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime));
        peakKib = std::max(peakKib, usage.ru_maxrss);
    }
    std::printf("%.4f %.4f %ld\n", best, bestCpu, peakKib);
    return 0;
}
