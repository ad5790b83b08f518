/* run_measured OUT COMMAND [ARG...]: runs COMMAND (its output to this program's standard
 * output and error), and writes to OUT one line: wall time, peak resident memory in KiB, user
 * and system processor time, the times in seconds to the microsecond. /usr/bin/time prints
 * processor time in steps of 10 ms, as long as a small part's whole slicing takes.
 * Exits with the command's status (128 + the signal when a signal ended it). */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Seconds(const struct timeval* t) {
    return (double)t->tv_sec + (double)t->tv_usec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: run_measured OUT COMMAND [ARG...]\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) {
        fprintf(stderr, "run_measured: cannot write %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "run_measured: fork: %s\n", strerror(errno));
        return 2;
    }
    if (child == 0) {
        fclose(out);
        execvp(argv[2], argv + 2);
        fprintf(stderr, "run_measured: cannot run %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            fprintf(stderr, "run_measured: wait: %s\n", strerror(errno));
            return 2;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double wall = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    fprintf(out, "%.6f %ld %.6f %.6f\n", wall, usage.ru_maxrss, Seconds(&usage.ru_utime), Seconds(&usage.ru_stime));
    fclose(out);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}
